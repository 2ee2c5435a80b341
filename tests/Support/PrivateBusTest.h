#pragma once

#include <gtest/gtest.h>

#include "Support/DesktopSession.h"
#include "Support/PrivateBus.h"

namespace tarvo::testing {

// For a test that needs a private bus: without the daemon the test skips, naming the package to
// install; on CI, which installs every package, it fails. The caller returns when the test
// skipped or failed.
inline void needPrivateBus() {
    if (PrivateBus::available()) return;
    if (DesktopSession::mustRun()) FAIL() << PrivateBus::program << " is missing (Debian's package dbus-daemon)";
    GTEST_SKIP() << PrivateBus::program << " is missing: install Debian's package dbus-daemon";
}

} // namespace tarvo::testing
