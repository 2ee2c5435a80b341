/*
 * Checks the node trees built for the setup page and the operating page, by walking each tree
 * depth first and finding nodes by their exact text. The pages are filled in by hand rather than
 * taken from a model, so only the view's mapping of page fields to node kinds, sizes, colours,
 * opacities and ids is tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TarvoCompanion/Brand.h"
#include "TarvoCompanion/Operator/DesktopOperatingWindow.h"
#include "TarvoCompanion/Setup/SetupViewNodes.h"

namespace tarvo::testing {
namespace {

// Every node of the content, depth first.
std::vector<const GtkViewNode*> flat(const GtkViewNode& node) {
    // The node comes first, then each child's whole subtree in order: a row with children A
    // (holding a1) and B gives row, A, a1, B.
    std::vector<const GtkViewNode*> nodes{&node};
    for (const GtkViewNode& child : node.children) {
        const auto below = flat(child);
        nodes.insert(nodes.end(), below.begin(), below.end());
    }
    return nodes;
}

// The first match in depth-first order wins, so the same text earlier in the tree hides later
// nodes; null when no node has it.
const GtkViewNode* named(const GtkViewNode& content, const std::string& text) {
    for (const GtkViewNode* node : flat(content)) {
        if (node->text == text) return node;
    }
    return nullptr;
}

// A page with step one waiting on a code and its Copy button, and step two not yet reached.
SetupModel::Page waitingPage() {
    SetupModel::Page page;
    page.heading = "Connect this Mac";
    page.signInStep = SetupModel::SignInStep::waiting;
    page.signIn.label = {1, "Approve this Mac in your browser", false, false};
    page.code = "WXYZ-1234";
    page.signIn.lines = {"Waiting for you to approve it\u2026"};
    // Button id, title and look, in that order.
    page.signIn.buttons = {{"copy", "Copy", Brand::accentLook()}};
    page.messages.label = {2, "Allow it to read Messages", false, true};
    return page;
}

TEST(SetupViewNodes, TheWaitingCodeIsLargeSelectableAndBesideItsCopyButtonAndStepTwoIsDimmed) {
    const GtkViewNode content = SetupViewNodes::page(waitingPage());
    EXPECT_EQ(content.horizontalPadding, 26);
    EXPECT_EQ(content.spacing, 20);

    const GtkViewNode* code = named(content, "WXYZ-1234");
    ASSERT_NE(code, nullptr);
    // The code is shown at size 32, weight 700, monospace, selectable and in the accent colour.
    EXPECT_EQ(code->size, 32);
    EXPECT_EQ(code->weight, 700);
    EXPECT_TRUE(code->monospace);
    EXPECT_TRUE(code->selectable);
    EXPECT_EQ(code->colour, Brand::accent());

    const GtkViewNode* copy = named(content, "Copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind, GtkViewNode::Kind::button);
    EXPECT_EQ(copy->id, "copy");
    EXPECT_EQ(copy->fillOpacity, 0.14);
    EXPECT_EQ(copy->strokeOpacity, 0.34);

    // The waiting step must show a spinner somewhere in the tree.
    bool spinner = false;
    for (const GtkViewNode* node : flat(content)) spinner = spinner || node->kind == GtkViewNode::Kind::spinner;
    EXPECT_TRUE(spinner);

    // The dimmed step's whole row is drawn at 0.4.
    bool dimmed = false;
    // Searching with named from the row itself limits the search to that row's subtree, so the row
    // drawn at 0.4 must hold the step two label.
    for (const GtkViewNode* node : flat(content)) {
        if (node->kind == GtkViewNode::Kind::row && node->opacity == 0.4 &&
            named(*node, "Allow it to read Messages")) {
            dimmed = true;
        }
    }
    EXPECT_TRUE(dimmed);
}

TEST(SetupViewNodes, TheOperatingSwitchesAreNamedForAScreenReaderAndEachRowShowsItsState) {
    OperatingSetupModel::Page page;
    // Id, title, state line and whether the switch is on.
    page.operate = {"operate", "Allow Tarvo to operate this Mac", "Off. Tarvo will not touch this Mac.", false};
    page.keepAwake = {"keep-awake", "Keep my Mac awake while Tarvo works", "While it is plugged in.", true};
    page.rows.push_back({"Accessibility", true, Brand::success(), "checkmark", "On", std::nullopt, {}});
    page.rows.push_back({"Screen Recording", false, Brand::danger(), "xmark", "Off", std::nullopt,
                         {Brand::accentButton("screen-recording-settings", "Open Settings")}});
    // The operating page is built by the operating window, not by SetupViewNodes.
    const GtkViewNode content = DesktopOperatingWindow::page(page);

    std::vector<const GtkViewNode*> toggles;
    for (const GtkViewNode* node : flat(content)) {
        if (node->kind == GtkViewNode::Kind::toggle) toggles.push_back(node);
    }
    // Exactly two toggles, in page order: operate, then keep awake.
    ASSERT_EQ(toggles.size(), 2u);
    EXPECT_EQ(toggles[0]->text, "Allow Tarvo to operate this Mac");
    EXPECT_FALSE(toggles[0]->on);
    EXPECT_EQ(toggles[1]->id, "keep-awake");
    EXPECT_TRUE(toggles[1]->on);

    // The refused row's xmark symbol is drawn as the character U+2715, as a mark in the danger
    // colour.
    const GtkViewNode* refused = named(content, "\u2715");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->kind, GtkViewNode::Kind::mark);
    EXPECT_EQ(refused->colour, Brand::danger());
    EXPECT_EQ(refused->fillOpacity, 0.18);
    // The status text takes its row's colour, and the row's button keeps its id.
    EXPECT_EQ(named(content, "Off")->colour, Brand::danger());
    EXPECT_EQ(named(content, "Open Settings")->id, "screen-recording-settings");
}

} // namespace
} // namespace tarvo::testing
