#include <memory>
#include <utility>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Platform/Gtk/GtkColourScheme.h"
#include "Platform/Gtk/GtkLoop.h"
#include "Support/DesktopSessionTest.h"

namespace tarvo {
namespace {

class GtkColourSchemeDesktop : public testing::DesktopSessionTest {};

bool toolkitPrefersDark() {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark == TRUE;
}

// The scheme its maker hands it is the only one the toolkit follows: its answer at the start, then
// each change its watch tells, for as long as the scheme lives and no longer.
TEST_F(GtkColourSchemeDesktop, TheToolkitTakesTheHandedSchemeAtOnceFollowsItsChangesAndLetsItsWatchGo) {
    RunLoop loop;
    const auto gtk = GtkLoop::open(loop, UserEnvironment::read());
    ASSERT_TRUE(gtk);
    ColourScheme::OnChange tell;
    std::weak_ptr<void> watch;
    const ColourScheme handed{
        .prefersDark = [] { return true; },
        .follow =
            [&](ColourScheme::OnChange onChange) {
                tell = std::move(onChange);
                auto held = std::make_shared<int>(0);
                watch = held;
                return std::shared_ptr<void>(held);
            },
    };
    auto scheme = std::make_unique<GtkColourScheme>(gtk, handed);
    EXPECT_TRUE(toolkitPrefersDark());
    ASSERT_TRUE(tell);
    tell(false);
    EXPECT_FALSE(toolkitPrefersDark());
    tell(true);
    EXPECT_TRUE(toolkitPrefersDark());
    EXPECT_FALSE(watch.expired());
    scheme.reset();
    EXPECT_TRUE(watch.expired());
    gtk->close();
}

} // namespace
} // namespace tarvo
