#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Platform/Gtk/GtkLoop.h"
#include "Support/DesktopSessionTest.h"
#include "Support/DesktopSessionWait.h"

namespace tarvo {
namespace {

using testing::waitOnLoop;

class GtkLoopDesktop : public testing::DesktopSessionTest {};

// The toolkit goes on with what it was doing between the server's end and the loop's next turn,
// which tells the windows: here it retitles a window again and again, each title a request
// carrying a thousand bytes, as a frame being drawn carries its glyphs. Nothing ends; the window
// hears of the loss once, and a window asked for once a new server is there opens on it.
TEST_F(GtkLoopDesktop, CallsOnALostDisplayBeforeTheLoopHearsOfItEndNothing) {
    RunLoop loop;
    const auto gtk = GtkLoop::open(loop, UserEnvironment::read());
    ASSERT_TRUE(gtk);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    int lost = 0;
    int back = 0;
    gtk->watchDisplay({.lost =
                           [&] {
                               ++lost;
                               if (window) gtk_widget_destroy(window);
                               window = nullptr;
                           },
                       .back = [&] { ++back; }});
    gtk_widget_show(window);
    gtk->nudge();
    ASSERT_TRUE(waitOnLoop(loop, [&] { return gtk_widget_get_mapped(window) == TRUE; }));

    desktop().stopXServer();
    for (int title = 0; title < 200; ++title) {
        gtk_window_set_title(GTK_WINDOW(window), std::string(1000, static_cast<char>('a' + title % 26)).c_str());
    }
    gtk->nudge();
    ASSERT_TRUE(waitOnLoop(loop, [&] { return lost > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(gtk->displayOpen());

    ASSERT_TRUE(desktop().startXServerAgain());
    ASSERT_TRUE(gtk->displayOpen());
    EXPECT_EQ(back, 1);
    gtk->close();
}

} // namespace
} // namespace tarvo
