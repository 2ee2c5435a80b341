#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace tarvo::testing {

// A fresh folder under the system's temporary folder, or under `parent`, removed with everything
// in it when this goes away (even after a test took its permissions away).
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        std::random_device random;
        path_ = parent / ("tarvo-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }

    // A parent whose folders another user may pass through, for what a test runs as that user:
    // the temporary folder where every folder on the way lets others pass, else /tmp (a TMPDIR
    // of one's own, such as libpam-tmpdir gives each login, is closed to everyone else).
    static std::filesystem::path reachableByAnyone() {
        const std::filesystem::path temporary = std::filesystem::temp_directory_path();
        for (std::filesystem::path at = temporary;; at = at.parent_path()) {
            std::error_code unreadable;
            const auto permissions = std::filesystem::status(at, unreadable).permissions();
            if (unreadable || (permissions & std::filesystem::perms::others_exec) == std::filesystem::perms::none) {
                return "/tmp";
            }
            if (at == at.parent_path()) return temporary;
        }
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points the process's temporary folder (TMPDIR) at `folder` for as long as it lives.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("TMPDIR")) previous_ = old;
        std::filesystem::create_directories(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderOverride() {
        if (previous_.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", previous_.c_str(), 1);
    }
    TemporaryFolderOverride(const TemporaryFolderOverride&) = delete;
    TemporaryFolderOverride& operator=(const TemporaryFolderOverride&) = delete;

private:
    std::string previous_;
};

} // namespace tarvo::testing
