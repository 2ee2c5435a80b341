/*
 * Tests how an accessibility tree is walked from a fake application and written out as numbered
 * lines for a reader. FakeElement trees stand in for the application, and TextOnlySource and
 * FakeSource serve them to AXWalk while logging every attribute read, so tests can check exactly
 * what was read. AXWalk::buildKeeping returns the node tree, the kept element handles and whether
 * the node limit dropped anything. AXSnapshot::serialize turns that tree into text, offered
 * elements and an id-to-ref map. AXSnapshot::resolve maps an id back to its number only within one
 * generation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Accessibility/AXElementSource.h"
#include "TarvoCore/Operator/Accessibility/AXNode.h"
#include "TarvoCore/Operator/Accessibility/AXSnapshot.h"
#include "TarvoCore/Operator/Accessibility/AXWalk.h"

using tarvo::AXNode;
using tarvo::AXSnapshot;
using tarvo::AXWalk;
using tarvo::MacElementInfo;
using tarvo::Text;

namespace {

// One element of a fake application's tree: its text attributes by accessibility name.
struct FakeElement {
    // The transparent comparator lets the sources look attributes up with a string_view without
    // building a std::string.
    std::map<std::string, std::string, std::less<>> strings;
    // Empty means the element has no yes-or-no value; FakeSource returns this for whichever
    // boolean attribute it is asked.
    std::optional<bool> enabled;
    // Children are held by value, so the Element pointers the sources hand out point into this
    // vector and stay valid only while the owning element is neither moved nor changed; the tests
    // keep each window const for this.
    std::vector<FakeElement> children;
};

using Element = const FakeElement*;

// Takes children before enabled, unlike the struct's member order, so that most calls can leave
// enabled out.
FakeElement element(std::map<std::string, std::string, std::less<>> strings, std::vector<FakeElement> children = {},
                    std::optional<bool> enabled = std::nullopt) {
    return FakeElement{std::move(strings), enabled, std::move(children)};
}

// A source that cannot read yes-or-no attributes, and counts what it is asked.
class TextOnlySource : public tarvo::AXElementSource<Element> {
public:
    // Every request is logged, whether or not the attribute exists, so a test can assert what was
    // read and in what order; a missing attribute gives nullopt.
    std::optional<std::string> string(std::string_view attribute, const Element& element) override {
        reads.emplace_back(element, std::string(attribute));
        const auto found = element->strings.find(attribute);
        if (found == element->strings.end()) return std::nullopt;
        return found->second;
    }
    // Logged as "children", so one entry stands for each node whose children the walk listed; the
    // pointers come back in the element's own order.
    std::vector<Element> children(const Element& element) override {
        reads.emplace_back(element, "children");
        std::vector<Element> out;
        for (const FakeElement& child : element->children) out.push_back(&child);
        return out;
    }

    // Keeps the reads of one element in the order they happened, so comparing it to a vector also
    // checks the walk's read order.
    std::vector<std::string> readsOf(Element element) const {
        std::vector<std::string> out;
        for (const auto& [of, what] : reads) {
            if (of == element) out.push_back(what);
        }
        return out;
    }
    // Counts "children" entries over all elements, which is the number of nodes the walk expanded.
    std::size_t childReads() const {
        return std::ranges::count_if(reads, [](const auto& read) { return read.second == "children"; });
    }

    // Shared by the string, children and boolean overrides, so the log shows all kinds of read
    // interleaved.
    std::vector<std::pair<Element, std::string>> reads;
};

// Only this source answers yes-or-no attributes; with TextOnlySource the tests expect enabled to
// stay unknown.
class FakeSource : public TextOnlySource {
public:
    // Returns the element's enabled value whatever attribute is named; the walk's reads show it
    // asks for "AXEnabled".
    std::optional<bool> boolean(std::string_view attribute, const Element& element) override {
        reads.emplace_back(element, std::string(attribute));
        return element->enabled;
    }
};

// Builds a node directly so serialization can be tested apart from the walk; members not passed
// keep their defaults.
AXNode node(std::string role, std::optional<std::string> title = std::nullopt, std::vector<AXNode> children = {}) {
    AXNode made;
    made.role = std::move(role);
    made.title = std::move(title);
    made.children = std::move(children);
    return made;
}

// Fixes the app name and generation 7, so every id in these tests reads "7.n".
AXSnapshot serialize(const AXNode& root, std::size_t budget = AXSnapshot::budget) {
    return AXSnapshot::serialize(root, "Mail", 7, budget);
}

// Empty text gives no lines rather than one empty line, so a snapshot with no lines matches an
// elementCount of zero; otherwise n line feeds give n+1 pieces.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

} // namespace

// Ids number printed lines only: the group has no words and no action, so it is not printed, yet
// its depth still indents its children by two levels.
TEST(AXSnapshot, WalksAWindowIntoLinesWithElementIds) {
    const FakeElement window = element(
        {{"AXRole", "AXWindow"}, {"AXTitle", "Mail"}},
        {
            element({{"AXRole", "AXGroup"}},
                    {
                        element({{"AXRole", "AXButton"}, {"AXTitle", "Send"}}, {}, true),
                        element({{"AXRole", "AXTextField"}, {"AXSubrole", "AXSecureTextField"},
                                 {"AXTitle", "Password"}, {"AXValue", "hunter2"}},
                                {element({{"AXRole", "AXStaticText"}, {"AXValue", "child of a secret"}})}, true),
                        element({{"AXRole", "AXStaticText"}, {"AXDescription", "Subject"}, {"AXValue", " Subject\t"}}),
                    }),
            element({{"AXRole", "AXTextField"}, {"AXTitle", "  "}, {"AXDescription", "To"},
                     {"AXValue", "ann@example.com"}},
                    {}, false),
            element({{"AXRole", "AXButton"}}),
            element({{"AXRole", "AXImage"}, {"AXSubrole", "AXDecoration"}}),
            element({{"AXTitle", "no role"}}),
        });
    FakeSource source;
    // Depth 14 and 2000 nodes are far above this window's size, so nothing is left out; the
    // password field's child is never read at all.
    const auto kept = AXWalk::buildKeeping<Element>(source, &window, 14, 2000);
    const AXSnapshot snapshot = AXSnapshot::serialize(kept.tree, "Mail", 4, AXSnapshot::budget);

    // Trace: the group is skipped, the password field shows only its role, the static text shows
    // "Subject" once because the value trims to the same word, the blank title falls back to the
    // description, the wordless button is still printed for its action, the decoration is dropped,
    // and a missing role reads AXUnknown.
    EXPECT_EQ(snapshot.text,
              "[4.1] AXWindow Mail\n"
              "    [4.2] AXButton Send\n"
              "    [4.3] AXSecureTextField\n"
              "    [4.4] AXStaticText Subject\n"
              "  [4.5] AXTextField To — ann@example.com\n"
              "  [4.6] AXButton\n"
              "  [4.7] AXUnknown no role");
    EXPECT_FALSE(snapshot.truncated);
    EXPECT_EQ(snapshot.elementCount, 7u);
    // Only actionable, non-secure nodes are offered; enabled comes from the walk, and a button
    // with no words is offered with an empty label.
    EXPECT_EQ(snapshot.elements, (std::vector<MacElementInfo>{
                                     {"4.2", "AXButton", "Send", true},
                                     {"4.5", "AXTextField", "To", false},
                                     {"4.6", "AXButton", "", std::nullopt},
                                 }));
    // The password field is kept for its id, so that a step naming it is refused for what it is,
    // but never offered.
    EXPECT_EQ(snapshot.elementRefs,
              (std::map<std::string, std::size_t>{{"4.2", 0}, {"4.3", 1}, {"4.5", 2}, {"4.6", 3}}));
    // Refs index kept.elements in walk order: send button 0, password field 1, "To" field 2,
    // wordless button 3.
    const FakeElement& group = window.children[0];
    EXPECT_EQ(kept.elements, (std::vector<Element>{&group.children[0], &group.children[1], &window.children[1],
                                                   &window.children[2]}));
    EXPECT_FALSE(kept.nodeLimitLeftOut);

    // Enabled is read for actionable nodes only.
    EXPECT_EQ(source.readsOf(&window), (std::vector<std::string>{"AXRole", "AXSubrole", "AXTitle", "AXDescription",
                                                                 "AXValue", "children"}));
    // An actionable element has AXEnabled read after its words and before its children.
    EXPECT_EQ(source.readsOf(&window.children[2]),
              (std::vector<std::string>{"AXRole", "AXSubrole", "AXTitle", "AXDescription", "AXValue", "AXEnabled",
                                        "children"}));
    // The decoration stays in the walked tree though it is never printed, with no enabled value
    // and no ref because it is not actionable.
    EXPECT_EQ(kept.tree.children[3].enabled, std::nullopt);
    EXPECT_EQ(kept.tree.children[3].ref, std::nullopt);
}

// Runs twice, once for a field whose role is the secure role and once for one secure only by its
// subrole.
TEST(AXSnapshot, ReadsNothingOfAPasswordFieldButItsRole) {
    for (const auto& [role, subrole] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"AXSecureTextField", std::nullopt},
             {"AXTextField", "AXSecureTextField"},
         }) {
        std::map<std::string, std::string, std::less<>> strings{
            {"AXRole", role}, {"AXTitle", "Password"}, {"AXDescription", "secret label"}, {"AXValue", "hunter2"}};
        // The subrole is added only in the second case, so the first case tests the role alone.
        if (subrole) strings.emplace("AXSubrole", *subrole);
        const FakeElement secret = element(strings, {element({{"AXRole", "AXStaticText"}, {"AXTitle", "hint"}})}, true);
        // The window holds a copy of secret, so the pointers checked below are into
        // window.children, not into secret.
        const FakeElement window = element({{"AXRole", "AXWindow"}}, {secret});
        FakeSource source;
        const auto kept = AXWalk::buildKeeping<Element>(source, &window, 14, 2000);

        // Only role and subrole are read, and no "children": the walk stops at the field before
        // reading words or listing what lies under it.
        EXPECT_EQ(source.readsOf(&window.children[0]), (std::vector<std::string>{"AXRole", "AXSubrole"})) << role;
        EXPECT_TRUE(source.readsOf(&window.children[0].children[0]).empty());
        // The walk writes the secure role even for an AXTextField role, keeps the subrole, drops
        // the child and the enabled value the element had, and gives ref 0 as the first kept
        // element.
        AXNode bare;
        bare.role = "AXSecureTextField";
        bare.subrole = subrole;
        bare.ref = 0;
        EXPECT_EQ(kept.tree.children, std::vector<AXNode>{bare});
        EXPECT_EQ(kept.elements, std::vector<Element>{&window.children[0]});
        const AXSnapshot read = serialize(kept.tree);
        EXPECT_EQ(read.text, "  [7.1] AXSecureTextField");
        EXPECT_TRUE(read.elements.empty());
        // The id still maps to its ref, so a step naming 7.1 can be matched to the field, but the
        // field is not offered.
        EXPECT_EQ(read.elementRefs, (std::map<std::string, std::size_t>{{"7.1", 0}}));
    }

    // Even a node that claims words and a ref shows none of them when it is secure.
    AXNode forged = node("AXTextField", "Password");
    // AXTextField plus the secure subrole, with a title, a value and a ref: serialization itself
    // prints only the secure role and offers nothing, whatever the walk did.
    forged.subrole = "AXSecureTextField";
    forged.value = "hunter2";
    forged.ref = 0;
    const AXSnapshot snapshot = serialize(node("AXWindow", std::nullopt, {forged}));
    EXPECT_EQ(snapshot.text, "  [7.1] AXSecureTextField");
    EXPECT_TRUE(snapshot.elements.empty());
}

// The window has 10 nodes: the root, three groups and six leaves.
TEST(AXSnapshot, LimitsTheWalkAndSaysWhenTheNodeLimitLeftNodesOut) {
    const auto leaf = [](std::string title) { return element({{"AXRole", "AXStaticText"}, {"AXTitle", title}}); };
    const FakeElement window = element({{"AXRole", "AXWindow"}}, {
                                                                     element({{"AXRole", "AXGroup"}}, {leaf("a"), leaf("b")}),
                                                                     element({{"AXRole", "AXGroup"}}, {leaf("c"), leaf("d")}),
                                                                     element({{"AXRole", "AXGroup"}}, {leaf("e"), leaf("f")}),
                                                                 });
    // The inner lambda takes itself as a parameter because a lambda cannot name itself to recurse.
    const auto count = [](const AXNode& tree) {
        const auto counting = [](const auto& self, const AXNode& n) -> std::size_t {
            std::size_t total = 1;
            for (const AXNode& child : n.children) total += self(self, child);
            return total;
        };
        return counting(counting, tree);
    };
    struct Case {
        int maxDepth;
        int maxNodes;
        std::size_t nodes;
        bool leftOut;
        std::size_t childReads;
    };
    // Traces: a limit of 9 keeps 9 nodes and reports a leaf left out; a limit of 0 or 1 still
    // keeps the root; depth 1 keeps the root and its three groups but lists only the root's
    // children, and a depth cut is not reported as left out; depth 0 or below lists nothing.
    for (const Case& c : std::vector<Case>{
             {14, 2000, 10, false, 10},
             {14, 10, 10, false, 10},
             {14, 9, 9, true, 9},
             {14, 4, 4, true, 4},
             {14, 1, 1, true, 1},
             {14, 0, 1, true, 1},
             {1, 2000, 4, false, 1},
             {0, 2000, 1, false, 0},
             {-1, 2000, 1, false, 0},
         }) {
        TextOnlySource source;
        const auto kept = AXWalk::buildKeeping<Element>(source, &window, c.maxDepth, c.maxNodes);
        EXPECT_EQ(count(kept.tree), c.nodes) << c.maxDepth << " / " << c.maxNodes;
        EXPECT_EQ(kept.nodeLimitLeftOut, c.leftOut) << c.maxDepth << " / " << c.maxNodes;
        EXPECT_EQ(source.childReads(), c.childReads) << c.maxDepth << " / " << c.maxNodes;
        // build yields the same tree as buildKeeping for every case.
        EXPECT_EQ(AXWalk::build<Element>(source, &window, c.maxDepth, c.maxNodes), kept.tree);
    }
    // A childless root reaches the limit of 1 but loses nothing, so nothing is reported left out.
    const FakeElement alone = element({{"AXRole", "AXButton"}}, {}, true);
    TextOnlySource source;
    const auto kept = AXWalk::buildKeeping<Element>(source, &alone, 14, 1);
    EXPECT_FALSE(kept.nodeLimitLeftOut) << "a root with no children left nothing out";
    EXPECT_EQ(kept.tree.ref, 0u);
    EXPECT_EQ(kept.tree.enabled, std::nullopt) << "a source that cannot read Booleans leaves enabled unknown";
}

// Two spaces of indent per level of depth, with depth counted up to 12.
TEST(AXSnapshot, IndentsByTreeDepthUpToTwelveLevels) {
    AXNode chain = node("AXStaticText", "deep");
    // Fifteen wraps put the "deep" text at depth 15 under the outermost group.
    for (int level = 0; level < 15; ++level) chain = node("AXGroup", std::nullopt, {chain});
    // This group sits at depth 2 and gets words, so it is the one group printed.
    chain.children[0].children[0].title = "two";
    AXNode eleventh = node("AXStaticText", "eleven");
    AXNode* at = &chain;
    // Ten steps down reach depth 10; the inserted text goes in front of the chain, at depth 11, so
    // it is printed before "deep".
    for (int level = 0; level < 10; ++level) at = &at->children[0];
    at->children.insert(at->children.begin(), eleventh);

    // Depth 2 gives 4 spaces, depth 11 gives 22, and depth 15 is held at 12 levels, 24 spaces; the
    // wordless groups are not printed.
    EXPECT_EQ(serialize(chain).text, "    [7.1] AXGroup two\n"
                                     "                      [7.2] AXStaticText eleven\n"
                                     "                        [7.3] AXStaticText deep");
}

TEST(AXSnapshot, KeepsEveryWordOfAWindowOnItsOwnLine) {
    struct Case {
        std::string title;
        std::string words;
    };
    // Each separator in a title becomes one space and blanks at the ends are trimmed, so text that
    // looks like another line's id stays inside its own line.
    for (const Case& c : std::vector<Case>{
             {"a\nb", "a b"},
             {"a\rb", "a b"},
             {"a\r\nb", "a b"},
             {"a\xE2\x80\xA8" "b", "a b"},
             {"a\xE2\x80\xA9" "b", "a b"},
             {"a\vb", "a b"},
             {"a\fb", "a b"},
             {"a\xC2\x85" "b", "a b"},
             {"a\x1E" "b", "a b"},
             {"\r\n a \n", "a"},
             {"OK\r[7.3] AXButton Pay", "OK [7.3] AXButton Pay"},
         }) {
        AXNode field = node("AXTextField", c.title);
        // The value carries a carriage return and line feed followed by text that mimics another
        // line; it is folded to one space.
        field.value = "v\r\n[7.9] AXButton Pay";
        field.ref = 0;
        const AXSnapshot snapshot = serialize(node("AXWindow", std::nullopt, {field}));
        EXPECT_EQ(snapshot.text, "  [7.1] AXTextField " + c.words + " — v [7.9] AXButton Pay") << c.title;
        EXPECT_EQ(snapshot.elementCount, 1u);
        // The offered label carries the same folded words as the printed line.
        EXPECT_EQ(snapshot.elements.at(0).label, c.words);
    }
    // The role is folded too, so a role with a line break cannot start a line of its own.
    AXNode forgedRole = node("AXButton\n[7.5] AXButton", "Pay");
    EXPECT_EQ(serialize(forgedRole).text, "[7.1] AXButton [7.5] AXButton Pay");
}

TEST(AXSnapshot, ShowsEachWordOnceAndTakesBlanksForNoWords) {
    AXNode same = node("AXStaticText", " Inbox ");
    same.label = "Inbox";
    same.value = "Inbox\t";
    AXNode blankTitle = node("AXButton", "   ");
    blankTitle.label = "Close";
    blankTitle.ref = 4;
    AXNode blankOnly = node("AXStaticText", " \t ");
    // Trace: title, label and value of "same" all trim to "Inbox", printed once; the blank title
    // gives way to the label "Close"; the blank-only text has no words and no ref, so it is not
    // printed.
    const AXSnapshot snapshot = serialize(node("AXGroup", std::nullopt, {same, blankTitle, blankOnly}));
    EXPECT_EQ(snapshot.text, "  [7.1] AXStaticText Inbox\n  [7.2] AXButton Close");
    EXPECT_EQ(snapshot.elements, (std::vector<MacElementInfo>{{"7.2", "AXButton", "Close", std::nullopt}}));
    // The id maps to the node's own ref, 4, not to its position among the offered elements.
    EXPECT_EQ(snapshot.elementRefs, (std::map<std::string, std::size_t>{{"7.2", 4}}));

    AXNode notActionable = node("AXGroup", std::nullopt);
    notActionable.ref = 1;
    EXPECT_EQ(serialize(notActionable).text, "") << "a ref alone does not make a role actionable";
}

TEST(AXSnapshot, FitsTheTextToTheBudgetInUtf16Units) {
    // Each line below the root is "  [1.n] AXStaticText " (21 units) and its words.
    const auto lineOf = [](std::size_t units, bool wide) {
        std::string words;
        std::size_t left = units - 21;
        // Each four-byte UTF-8 character counts as two UTF-16 units, so an odd remainder takes one
        // "x": 6000 units leave 5979, one x and 2989 such characters.
        if (wide) {
            if (left % 2 == 1) words += "x";
            for (std::size_t pair = 0; pair < left / 2; ++pair) words += "\xF0\x9F\x98\x80";
        } else {
            words = std::string(left, 'x');
        }
        return node("AXStaticText", words);
    };
    struct Case {
        std::vector<std::size_t> lines;
        bool wide;
        std::size_t fitting;
    };
    // One line of 6000 units fits and 6001 does not; in 3000, 3000, 30 the second line needs 3001
    // units with its line feed and is cut, and the 30-unit line after it is dropped too, though it
    // would fit; 2999 + 1 + 3000 fills exactly 6000.
    for (const Case& c : std::vector<Case>{
             {{6000}, false, 1},
             {{6000}, true, 1},
             {{6001}, false, 0},
             {{6001}, true, 0},
             {{3000, 3000, 30}, false, 1},
             {{2999, 3000}, false, 2},
             {{2999, 3000}, true, 2},
         }) {
        // The wordless root is not printed, so each child is a depth-1 line "[1.n]", which keeps
        // the 21-unit prefix right for up to nine lines.
        AXNode root = node("AXGroup");
        for (const std::size_t units : c.lines) root.children.push_back(lineOf(units, c.wide));
        const AXSnapshot snapshot = AXSnapshot::serialize(root, "Mail", 1, AXSnapshot::budget);
        EXPECT_EQ(snapshot.elementCount, c.fitting) << c.lines.size() << " lines, first " << c.lines[0];
        EXPECT_EQ(snapshot.truncated, c.fitting < c.lines.size());
        std::size_t expected = 0;
        // Expected length is the lines kept plus one line feed between each pair.
        for (std::size_t line = 0; line < c.fitting; ++line) expected += c.lines[line] + (line > 0 ? 1 : 0);
        EXPECT_EQ(Text::utf16Length(snapshot.text), expected);
    }
}

TEST(AXSnapshot, ListsTwoHundredElementsAndWritesTheRest) {
    AXNode root = node("AXWindow");
    for (std::size_t index = 0; index < 201; ++index) {
        AXNode button = node("AXButton", "b" + std::to_string(index));
        button.ref = index;
        root.children.push_back(button);
    }
    // The wordless window is not printed, so b0 is 7.1 and b200 is 7.201.
    const AXSnapshot snapshot = serialize(root);
    EXPECT_EQ(snapshot.elementCount, 201u);
    EXPECT_EQ(snapshot.elements.size(), 200u);
    EXPECT_EQ(snapshot.elementRefs.size(), 200u);
    EXPECT_EQ(snapshot.elements.back().id, "7.200");
    EXPECT_FALSE(snapshot.elementRefs.contains("7.201"));
    // The 201st button is still written as a line though it is neither offered nor given a ref.
    EXPECT_TRUE(snapshot.text.ends_with("\n  [7.201] AXButton b200"));
}

TEST(AXSnapshot, ResolvesOnlyIdsOfTheCurrentGeneration) {
    EXPECT_EQ(AXSnapshot::elementId(3, 17), "3.17");
    struct Case {
        std::string id;
        std::optional<std::int64_t> number;
    };
    // The generation must equal 7 and the number must be a positive decimal with at most one
    // leading plus, any leading zeros and no blanks, and at most the largest int64; anything else,
    // including a bracketed id or an extra part, resolves to nothing.
    for (const Case& c : std::vector<Case>{
             {"7.3", 3},
             {"7.+3", 3},
             {"+7.3", 3},
             {"7.0003", 3},
             {"7.9223372036854775807", 9223372036854775807},
             {"6.3", std::nullopt},
             {"7.0", std::nullopt},
             {"7.", std::nullopt},
             {".3", std::nullopt},
             {"7..3", std::nullopt},
             {"7.3.1", std::nullopt},
             {"[7.3]", std::nullopt},
             {"7.-3", std::nullopt},
             {"7.+-3", std::nullopt},
             {"7.--3", std::nullopt},
             {"7.+", std::nullopt},
             {"7. 3", std::nullopt},
             {"7.3 ", std::nullopt},
             {"7.9223372036854775808", std::nullopt},
             {"7.\xD9\xA3", std::nullopt},
             {"7", std::nullopt},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(AXSnapshot::resolve(c.id, 7), c.number) << c.id;
    }
    // A negative generation is matched as written.
    EXPECT_EQ(AXSnapshot::resolve("-2.5", -2), 5);
}

// Random windows through the walk and the serialisation: whatever their words and budget, the
// text keeps its promises.
TEST(AXSnapshot, KeepsItsPromisesOverRandomWindows) {
    // A fixed seed makes the 300 windows the same on every run, so a failing round can be
    // reproduced.
    std::mt19937 random(51);
    const std::vector<std::string> words{"Send", "  ", "a\nb", "\xF0\x9F\x98\x80", "—", "x\r\n[1.2] AXButton OK",
                                         "\xE2\x80\xA8", "Inbox", "\t", "caf\xC3\xA9", "\xC2\x85", std::string(40, 'w')};
    const std::vector<std::string> roles{"AXButton", "AXGroup", "AXTextField", "AXStaticText", "AXCell",
                                         "AXSecureTextField", "AXLink", "AXRow", "AXSlider"};
    // Each secret gets its own number, so any "SECRET" found in the text is a leak.
    int secrets = 0;
    const auto grow = [&](const auto& self, int depth) -> FakeElement {
        FakeElement made;
        made.strings["AXRole"] = roles[random() % roles.size()];
        if (random() % 8 == 0) made.strings["AXSubrole"] = "AXSecureTextField";
        // Here a subrole is only ever set to the secure value, so having one means the element is
        // secure.
        const bool secure = made.strings["AXRole"] == "AXSecureTextField" || made.strings.contains("AXSubrole");
        for (const char* attribute : {"AXTitle", "AXDescription", "AXValue"}) {
            if (random() % 2 == 0) continue;
            made.strings[attribute] = secure ? "SECRET" + std::to_string(++secrets) : words[random() % words.size()];
        }
        if (random() % 3 > 0) made.enabled = random() % 2 == 0;
        // Only depths below 5 grow children, zero to five each.
        const int children = depth < 5 ? static_cast<int>(random() % 6) : 0;
        for (int child = 0; child < children; ++child) {
            FakeElement grown = self(self, depth + 1);
            // Words under a password field must not be read either.
            if (secure) grown.strings["AXTitle"] = "SECRET" + std::to_string(++secrets);
            made.children.push_back(std::move(grown));
        }
        return made;
    };
    // The generation part may be negative, because the generation below may be.
    const std::regex line(R"( *\[(-?\d+)\.(\d+)\] .*)");
    for (int round = 0; round < 300; ++round) {
        const FakeElement window = grow(grow, 0);
        FakeSource source;
        const auto kept = AXWalk::buildKeeping<Element>(source, &window, static_cast<int>(random() % 8),
                                                        static_cast<int>(random() % 300));
        // About a third of rounds use the full budget; the rest use 0 to 1999 units, so the text
        // is often cut, down to empty.
        const std::size_t budget = random() % 3 == 0 ? AXSnapshot::budget : random() % 2000;
        // The generation spans -50 to 99949, so negative ids are exercised.
        const std::int64_t generation = static_cast<std::int64_t>(random() % 100000) - 50;
        const AXSnapshot snapshot = AXSnapshot::serialize(kept.tree, "App", generation, budget);

        ASSERT_LE(Text::utf16Length(snapshot.text), budget);
        const std::vector<std::string> lines = linesOf(snapshot.text);
        // elementCount must equal the number of printed lines.
        ASSERT_EQ(snapshot.elementCount, lines.size());
        for (std::size_t index = 0; index < lines.size(); ++index) {
            std::smatch parts;
            ASSERT_TRUE(std::regex_match(lines[index], parts, line)) << lines[index];
            for (const char* lineBreak : {"\r", "\v", "\f", "\x1E", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
                EXPECT_EQ(lines[index].find(lineBreak), std::string::npos) << lines[index];
            }
            EXPECT_EQ(parts[1].str(), std::to_string(generation));
            // Ids run 1, 2, 3 in line order, so id n sits at line n-1, which the checks below rely
            // on.
            EXPECT_EQ(parts[2].str(), std::to_string(index + 1));
        }
        EXPECT_EQ(snapshot.text.find("SECRET"), std::string::npos);
        ASSERT_LE(snapshot.elements.size(), MacElementInfo::limit);
        // Every id kept is an element offered or a password field's, which is never offered.
        for (const auto& [id, ref] : snapshot.elementRefs) {
            const bool offered = std::ranges::any_of(snapshot.elements, [&](const MacElementInfo& e) { return e.id == id; });
            const std::optional<std::int64_t> number = AXSnapshot::resolve(id, generation);
            ASSERT_TRUE(number) << id;
            // A password field's line ends right after the secure role, with no words after it.
            const bool secret =
                lines.at(static_cast<std::size_t>(*number - 1)).ends_with("[" + id + "] " + std::string(AXSnapshot::secureRole));
            // An id with a ref is either offered or a password field's, never both and never
            // neither.
            EXPECT_TRUE(offered != secret) << id;
            ASSERT_LT(ref, kept.elements.size());
        }
        for (const MacElementInfo& info : snapshot.elements) {
            ASSERT_TRUE(snapshot.elementRefs.contains(info.id));
            const std::optional<std::int64_t> number = AXSnapshot::resolve(info.id, generation);
            ASSERT_TRUE(number) << info.id;
            EXPECT_TRUE(lines.at(static_cast<std::size_t>(*number - 1)).find("[" + info.id + "] " + info.role) !=
                        std::string::npos);
            const std::size_t ref = snapshot.elementRefs.at(info.id);
            ASSERT_LT(ref, kept.elements.size());
            // The ref leads back to the element whose role was offered.
            EXPECT_EQ(kept.elements[ref]->strings.at("AXRole"), info.role);
        }
    }
}
