/*
 * Routes GLib's log into the program's plain log and checks what comes out. Each message becomes
 * one line, prefixed with the program name and the domain. The same text at the same level
 * repeated back to back is written once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glib.h>

#include "Platform/GLib/GLibMessages.h"
#include "Support/CapturedPlainLog.h"

namespace tarvo {
namespace {

TEST(GLibMessages, EachCauseIsOneOfTheProgramsLinesOnce) {
    GLibMessages::intoPlainLog();
    // Routing a second time adds no second handler. If it did, every expected line below would
    // show up twice.
    GLibMessages::intoPlainLog();
    testing::CapturedPlainLog log;
    for (int second = 0; second < 5; ++second) {
        g_log("test-library", G_LOG_LEVEL_WARNING, "Couldn't connect to the bus: %s", "no such file");
    }
    // Different text after the repeats is a new cause, so it gets its own line.
    g_log("test-library", G_LOG_LEVEL_WARNING, "Couldn't connect to the bus: %s", "refused");
    // The same text at message level is written again, because it does not count as the warning
    // just seen.
    g_log("test-library", G_LOG_LEVEL_MESSAGE, "Couldn't connect to the bus: %s", "refused");
    // A null domain is written as "GLib". The outer newlines are dropped and the inner one is
    // written as a backslash and n, so the message stays one line.
    g_log(nullptr, G_LOG_LEVEL_WARNING, "\nmultiple\nlines\n");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "tarvo: test-library: Couldn't connect to the bus: no such file",
                               "tarvo: test-library: Couldn't connect to the bus: refused",
                               "tarvo: test-library: Couldn't connect to the bus: refused",
                               "tarvo: GLib: multiple\\nlines",
                           }));
}

} // namespace
} // namespace tarvo
