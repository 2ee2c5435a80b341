#pragma once

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Support/DesktopSession.h"
#include "Support/RunningProgram.h"

namespace tarvo::bench {

// A desktop of the bench's own; when it cannot start, the bench ends (exit 1) saying why.
inline std::unique_ptr<testing::DesktopSession> desktopOrExit(const testing::DesktopSession::Options& options = {}) {
    std::string why;
    auto desktop = testing::DesktopSession::start(options, why);
    if (desktop) return desktop;
    std::cerr << "no desktop: " << why << "\n";
    std::exit(1);
}

// The test application on `desktop`, ready; when it does not start, the desktop is ended and so
// is the bench (exit 1), with what the application wrote.
inline std::unique_ptr<testing::RunningProgram> testAppOrExit(std::unique_ptr<testing::DesktopSession>& desktop,
                                                              const std::string& program,
                                                              const std::vector<std::string>& arguments = {}) {
    auto app = std::make_unique<testing::RunningProgram>(program, arguments, std::map<std::string, std::string>{});
    if (app->waitFor("ready ")) return app;
    std::cerr << "the test application did not start:\n" << app->output();
    app.reset();
    desktop.reset();
    std::exit(1);
}

} // namespace tarvo::bench
