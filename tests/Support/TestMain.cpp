#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

// A test program run from a developer's terminal starts with the desktop session's display, its
// buses and its runtime folder named. Nothing a test runs, in its own process or as a child, is to
// reach them: each test program starts without them, as it does on CI, and a test that wants a
// desktop starts one of its own, which names itself.
int main(int argc, char** argv) {
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
        ::unsetenv(name);
    }
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
