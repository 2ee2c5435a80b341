#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>

#include "Support/AccessTokens.h"
#include "Support/DesktopSessionWait.h"
#include "Support/RunningProgram.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/Json.h"

#if defined(__SANITIZE_ADDRESS__)
// The desktop session's list of what the leak checker is to leave alone.
extern "C" const char* __lsan_default_suppressions();
#endif

namespace tarvo::testing {

// A computer of its own for the companion and its control commands, with nothing on its search
// path but what a test puts into `bin`.
class CompanionHome {
protected:
    // Under the temporary folder, or under `parent`.
    explicit CompanionHome(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
        : home(parent) {
        for (const char* folder : {"config/tarvo", "data/com.tarvo.companion", "run", "bin"}) {
            std::filesystem::create_directories(home / folder);
        }
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        std::filesystem::permissions(home / "data/com.tarvo.companion", std::filesystem::perms::owner_all);
    }

    // Points the companion at the service at `url`; paired (a device id and a token pair
    // stored) when `paired`.
    void useService(const std::string& url, bool paired = true, const Json& more = Json::object()) const {
        Json settings{{"TarvoApiURL", url}, {"TarvoBaseURL", url}};
        if (paired) settings["TarvoDeviceId"] = "device-1";
        settings.update(more);
        std::ofstream(settingsFile()) << settings.dump();
        if (!paired) return;
        const std::filesystem::path secrets = home / "data/com.tarvo.companion/secrets.json";
        std::ofstream(secrets) << Json{{"accessToken", accessTokenExpiringAt(4'000'000'000.0)},
                                       {"refreshToken", "refresh-1"}}
                                      .dump();
        std::filesystem::permissions(secrets, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    std::filesystem::path settingsFile() const { return home / "config/tarvo/settings.json"; }

    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> variables{
            {"HOME", home.path().string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            // Named, though it is where HOME puts it, so that a desktop's cache folder, or the
            // developer's, is not the program's.
            {"XDG_CACHE_HOME", (home / ".cache").string()},
            {"XDG_RUNTIME_DIR", (home / "run").string()},
            {"PATH", (home / "bin").string()},
        };
        variables.insert(moreEnvironment.begin(), moreEnvironment.end());
        return variables;
    }

    // As `uid` when one is given, through setpriv.
    std::unique_ptr<RunningProgram> start(const std::vector<std::string>& arguments,
                                          std::optional<uid_t> uid = std::nullopt) const {
        std::string executable = TARVO_COMPANION_EXECUTABLE;
        std::vector<std::string> words = arguments;
        if (uid) {
            const std::string id = std::to_string(*uid);
            words.insert(words.begin(), {"--reuid=" + id, "--regid=" + id, "--clear-groups", executable});
            executable = "/usr/bin/setpriv";
        }
        return std::make_unique<RunningProgram>(executable, words, environment());
    }

    struct Ran {
        int status;
        std::string output;
    };
    Ran run(const std::vector<std::string>& arguments, std::optional<uid_t> uid = std::nullopt) const {
        const auto command = start(arguments, uid);
        const int status = command->exitStatus();
        return {status, command->output()};
    }

    // Asks again and again until the answer holds `text`; the last answer.
    Ran runUntil(const std::vector<std::string>& arguments, const std::string& text) const {
        Ran ran;
        eventually([&] {
            ran = run(arguments);
            return ran.output.find(text) != std::string::npos;
        });
        return ran;
    }

    Json settings() const {
        std::ifstream file(settingsFile());
        std::stringstream text;
        text << file.rdbuf();
        return Json::parse(text.str());
    }

    // A companion that draws on the desktop goes through the libraries whose lasting caches the
    // desktop tests' leak checker is told of; the program's checker is told the same.
    void leaveTheDesktopsCachesToTheLeakChecker() {
#if defined(__SANITIZE_ADDRESS__)
        std::ofstream(home / "leaks.supp") << __lsan_default_suppressions();
        moreEnvironment["LSAN_OPTIONS"] = "suppressions=" + (home / "leaks.supp").string();
#endif
    }

    TemporaryFolder home;
    std::map<std::string, std::string> moreEnvironment;
};

} // namespace tarvo::testing
