#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "Support/DesktopSession.h"

namespace tarvo::testing {

// A test fixture with a `DesktopSession` up for each test. Where the desktop cannot start the
// test skips, naming the package to install; on CI it fails. A fixture that needs another
// desktop overrides `desktopOptions`.
// Every test on a desktop also holds the desktop to its own folders: a desktop whose programs
// used the user's runtime or cache folder would leave their accessibility bus's sockets where
// every later test, clone and run of the computer finds them. So each test fails unless, up to
// its end, the desktop's folders were the ones named, they went with the desktop, and the user's
// cache folder gained no accessibility socket.
class DesktopSessionTest : public ::testing::Test {
protected:
    virtual DesktopSession::Options desktopOptions() const { return {}; }
    virtual std::vector<std::string> serverArguments() const { return {}; }

    // After the fixture's own members went: what runs on the desktop has ended by then.
    ~DesktopSessionTest() override {
        if (desktop_) endDesktopKeptToItsFolders();
    }

    void SetUp() override {
        socketsBefore_ = usersAccessibilitySockets();
        std::string why;
        desktop_ = DesktopSession::start(desktopOptions(), why, serverArguments());
        if (desktop_) return;
        if (DesktopSession::mustRun()) FAIL() << why;
        GTEST_SKIP() << why;
    }

    DesktopSession& desktop() const { return *desktop_; }
    bool hasDesktop() const { return desktop_ != nullptr; }

private:
    // What of the accessibility bus's is in the user's cache folder, where it and the apps on it
    // keep their sockets when no runtime folder is named: "at-spi/bus_<display>" and
    // "at-spi2-socket-<process>".
    std::set<std::filesystem::path> usersAccessibilitySockets() const {
        std::set<std::filesystem::path> found;
        if (!usersCache_) return found;
        std::error_code unread;
        for (const auto& entry : std::filesystem::directory_iterator(*usersCache_, unread)) {
            if (entry.path().filename().string().starts_with("at-spi2-socket-")) found.insert(entry.path());
        }
        for (const auto& entry : std::filesystem::directory_iterator(*usersCache_ / "at-spi", unread)) {
            found.insert(entry.path());
        }
        return found;
    }

    static void expectNamed(const char* variable, const std::filesystem::path& folder) {
        const char* named = std::getenv(variable);
        EXPECT_EQ(named ? std::optional<std::string>(named) : std::nullopt, folder.string())
            << variable << " does not name the desktop's own folder";
    }

    void endDesktopKeptToItsFolders() {
        const std::filesystem::path runtime = desktop_->runtimeFolder();
        const std::filesystem::path cache = desktop_->cacheFolder();
        expectNamed("XDG_RUNTIME_DIR", runtime);
        expectNamed("XDG_CACHE_HOME", cache);
        EXPECT_TRUE(std::filesystem::is_directory(runtime)) << runtime;
        EXPECT_TRUE(std::filesystem::is_directory(cache)) << cache;
        desktop_.reset();
        EXPECT_FALSE(std::filesystem::exists(runtime)) << runtime << " outlived the desktop";
        EXPECT_FALSE(std::filesystem::exists(cache)) << cache << " outlived the desktop";
        for (const std::filesystem::path& socket : usersAccessibilitySockets()) {
            EXPECT_TRUE(socketsBefore_.contains(socket)) << socket << " was left in the user's own cache folder";
        }
    }

    const std::optional<std::filesystem::path> usersCache_ = DesktopSession::usersCacheFolder();
    std::set<std::filesystem::path> socketsBefore_;
    std::unique_ptr<DesktopSession> desktop_;
};

} // namespace tarvo::testing
