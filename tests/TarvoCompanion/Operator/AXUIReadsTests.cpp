/*
 * Tests AXUIReads's choice of front window, its search for a dialog and the dialog's words, and a
 * control's shown text, plus MacActor::wheel. MemorySource answers the same questions an
 * accessibility source does, by attribute name over a map of numbered nodes. Each test builds a
 * small tree, calls a read, and then changes one attribute and calls the read again.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoCompanion/Operator/AXUIReads.h"
#include "TarvoCompanion/Operator/MacActor.h"

namespace tarvo {
namespace {

// Elements held in memory, named by numbers; attributes as the accessibility names them.
struct MemorySource {
    // A node's single-valued string and element attributes, its children in order, and its window
    // list.
    struct Node {
        std::map<std::string, std::string, std::less<>> strings;
        std::map<std::string, int, std::less<>> elements;
        std::vector<int> children;
        std::vector<int> windows;
    };
    // Every lookup goes through operator[], so a number never set up becomes an empty node that
    // answers nothing, rather than failing.
    std::map<int, Node> nodes;

    // An unset attribute gives nullopt, which the reads tell apart from a value set to "".
    std::optional<std::string> string(std::string_view attribute, int element) {
        const auto& strings = nodes[element].strings;
        const auto found = strings.find(attribute);
        return found == strings.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::vector<int> children(int element) { return nodes[element].children; }
    std::optional<int> element(std::string_view attribute, int of) {
        const auto& elements = nodes[of].elements;
        const auto found = elements.find(attribute);
        return found == elements.end() ? std::nullopt : std::optional<int>(found->second);
    }
    std::vector<int> elements(std::string_view attribute, int of) {
        // AXWindows is the only list-valued attribute this source answers; any other name gives an
        // empty list.
        return attribute == "AXWindows" ? nodes[of].windows : std::vector<int>{};
    }

    // A chain 1 → 2 → … → `length`, each the parent of the next, the last one `leaf`.
    void chain(int length) {
        // For example, chain(3) gives node 1 the child 2, node 2 the parent 1 and the child 3, and
        // node 3 the parent 2 and no children.
        for (int i = 1; i <= length; ++i) {
            if (i > 1) nodes[i].elements["AXParent"] = i - 1;
            if (i < length) nodes[i].children = {i + 1};
        }
    }
};

// The order of preference is AXFocusedWindow, then AXMainWindow, then the first of AXWindows; node
// 1 has none of these, so the answer is nullopt.
TEST(AXUIReadsTests, TheFrontWindowIsTheFocusedOneElseTheMainOneElseTheFirst) {
    MemorySource source;
    source.nodes[0].windows = {30, 31};
    EXPECT_EQ(AXUIReads::frontWindow(source, 0), 30);
    source.nodes[0].elements["AXMainWindow"] = 20;
    EXPECT_EQ(AXUIReads::frontWindow(source, 0), 20);
    source.nodes[0].elements["AXFocusedWindow"] = 10;
    EXPECT_EQ(AXUIReads::frontWindow(source, 0), 10);
    source.nodes[1] = {};
    EXPECT_EQ(AXUIReads::frontWindow(source, 1), std::nullopt);
}

// With leaf 20, eleven levels up marks node 9 as the dialog and it is found; twelve levels up
// marks node 8 and it is not.
TEST(AXUIReadsTests, TheDialogIsFoundWithinTwelveElementsOfTheWayUp) {
    struct Case {
        const char* what;
        int levelsUp;
        bool found;
    };
    for (const Case& c : {Case{"the element itself", 0, true}, Case{"eleven levels up", 11, true},
                          Case{"twelve levels up", 12, false}}) {
        MemorySource source;
        const int leaf = 20;
        source.chain(leaf);
        // When the leaf is itself the dialog (zero levels up), its own static text "Sure?" is the
        // dialog's words.
        source.nodes[leaf].strings = {{"AXRole", "AXStaticText"}, {"AXValue", "Sure?"}};
        source.nodes[leaf - c.levelsUp].strings["AXSubrole"] = "AXDialog";
        EXPECT_EQ(AXUIReads::dialogText(source, leaf), c.found ? std::optional<std::string>("Sure?") : std::nullopt)
            << c.what;
    }
}

TEST(AXUIReadsTests, ASheetOrASystemDialogCountsAndAPlainWindowHasNoDialogText) {
    MemorySource source;
    source.chain(3);
    source.nodes[3].strings = {{"AXRole", "AXButton"}};
    EXPECT_EQ(AXUIReads::dialogText(source, 3), std::nullopt);
    source.nodes[1].strings["AXRole"] = "AXSheet";
    // A sheet with no static text under it gives "" rather than nullopt: a dialog with no words is
    // still a dialog.
    EXPECT_EQ(AXUIReads::dialogText(source, 3), "");
    // Node 2 is now the nearest dialog above node 3, so its child 4 supplies the words.
    source.nodes[2].strings["AXSubrole"] = "AXSystemDialog";
    source.nodes[2].children = {3, 4};
    source.nodes[4].strings = {{"AXRole", "AXStaticText"}, {"AXValue", "Quit now?"}};
    EXPECT_EQ(AXUIReads::dialogText(source, 3), "Quit now?");
}

// Breadth first, all thirty t-texts come before any "deep" text. Skipping t2 (a button) and t3
// (empty), the first twenty are t1 and t4 to t22, joined by single spaces.
TEST(AXUIReadsTests, DialogWordsAreTheFirstTwentyStaticTextsBreadthFirstCutToSixHundredCharacters) {
    MemorySource source;
    source.nodes[0].strings["AXSubrole"] = "AXDialog";
    // Two levels: the dialog's own texts come before their children's.
    for (int i = 1; i <= 30; ++i) {
        source.nodes[0].children.push_back(i);
        source.nodes[i].strings = {{"AXRole", "AXStaticText"}, {"AXValue", "t" + std::to_string(i)}};
        source.nodes[i].children = {100 + i};
        source.nodes[100 + i].strings = {{"AXRole", "AXStaticText"}, {"AXValue", "deep"}};
    }
    // A text that is no static text, and an empty one, are passed over.
    source.nodes[2].strings["AXRole"] = "AXButton";
    source.nodes[3].strings["AXValue"] = "";
    std::string expected;
    for (int i = 1; i <= 22; ++i) {
        if (i == 2 || i == 3) continue;
        expected += (expected.empty() ? "t" : " t") + std::to_string(i);
    }
    EXPECT_EQ(AXUIReads::dialogText(source, 0), expected);

    MemorySource wordy;
    wordy.nodes[0].strings["AXSubrole"] = "AXDialog";
    wordy.nodes[0].children = {1, 2};
    wordy.nodes[1].strings = {{"AXRole", "AXStaticText"}, {"AXValue", std::string(590, 'a')}};
    wordy.nodes[2].strings = {{"AXRole", "AXStaticText"}, {"AXValue", "ééééééééééééééé"}};
    // Here 590 + 1 space + 9 é makes 600 characters. The cut counts characters, not bytes, since
    // each é is two UTF-8 bytes.
    EXPECT_EQ(AXUIReads::dialogText(wordy, 0), std::string(590, 'a') + " ééééééééé");
}

TEST(AXUIReadsTests, AControlShowsTheTextItDrawsElseItsLabels) {
    MemorySource source;
    source.nodes[1].strings = {{"AXRole", "AXButton"}, {"AXTitle", "Continue"}};
    // A title alone is not shown text, so a button with no text of its own and no labels gives
    // nullopt.
    EXPECT_EQ(AXUIReads::shownText(source, 1), std::nullopt) << "a control that shows nothing of its own";
    // Labels below it, an icon and a text inside a box, breadth first.
    source.nodes[1].children = {2, 3};
    source.nodes[2].strings = {{"AXRole", "AXImage"}};
    source.nodes[3].strings = {{"AXRole", "AXGroup"}};
    source.nodes[3].children = {4, 5};
    source.nodes[4].strings = {{"AXRole", "AXStaticText"}, {"AXValue", "Send"}};
    source.nodes[5].strings = {{"AXRole", "AXStaticText"}, {"AXValue", "$500"}};
    // The image gives nothing; the group's two static texts are read breadth first and joined with
    // a space.
    EXPECT_EQ(AXUIReads::shownText(source, 1), "Send $500");
    // The text it draws itself comes first, cut as a dialog's words are.
    source.nodes[1].strings["AXShownText"] = std::string(700, 'x');
    EXPECT_EQ(AXUIReads::shownText(source, 1), std::string(AXUIReads::dialogCharacters, 'x'));
    source.nodes[1].strings["AXShownText"] = "";
    // An empty AXShownText falls back to the labels below the control.
    EXPECT_EQ(AXUIReads::shownText(source, 1), "Send $500") << "an empty text is none";
}

// The walk starts at dialog node 1, and its two hundred visits end at node 200, so node 201's text
// is never reached.
TEST(AXUIReadsTests, TheDialogWalkVisitsTwoHundredElementsAtMost) {
    MemorySource source;
    source.chain(300);
    source.nodes[1].strings["AXSubrole"] = "AXDialog";
    source.nodes[200].strings = {{"AXRole", "AXStaticText"}, {"AXValue", "in reach"}};
    source.nodes[201].strings = {{"AXRole", "AXStaticText"}, {"AXValue", "beyond"}};
    EXPECT_EQ(AXUIReads::dialogWords(source, 1), "in reach");
}

// Direction codes are up 4, down 5, left 6 and right 7. Any other string, including "Up" in
// another case, gives 7. The amount is clamped to 1 to 10 and then multiplied by ten: 0 becomes
// 10, -4 becomes 10 and 25 becomes 100.
TEST(MacActorWheelTests, AmountsCountFromOneToTenAndEveryDirectionButThreeTurnsRight) {
    struct Case {
        const char* direction;
        std::int64_t amount;
        MacActor::Wheel wheel;
    };
    for (const Case& c : {Case{"up", 1, {4, 10}}, Case{"down", 3, {5, 30}}, Case{"left", 10, {6, 100}},
                          Case{"right", 2, {7, 20}}, Case{"down", 0, {5, 10}}, Case{"up", -4, {4, 10}},
                          Case{"down", 25, {5, 100}}, Case{"sideways", 1, {7, 10}}, Case{"Up", 1, {7, 10}}}) {
        EXPECT_EQ(MacActor::wheel(c.direction, c.amount), c.wheel) << c.direction << " " << c.amount;
    }
}

} // namespace
} // namespace tarvo
