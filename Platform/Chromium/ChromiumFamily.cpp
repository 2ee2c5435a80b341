/*
 * Finds which of four Chromium-based browsers have a config folder under a given directory, tells
 * from a profile's preference files whether an extension is on, and takes an extension id from a
 * native messaging manifest. extensionOn reads each file through the size-limited reader and the
 * JSON parser, walks extensions.settings.<id>, and hands the entry to switchedOn. A read the file
 * reader refuses is logged, and other system errors are dropped quietly.
 */
#include "Platform/Chromium/ChromiumFamily.h"

#include <system_error>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoBase/JsonReader.h"

namespace tarvo {

namespace {

constexpr std::string_view extensionScheme = "chrome-extension://";

std::optional<Json> preferences(const std::filesystem::path& file) {
    try {
        return JsonReader::parse(RegularFile::read(file, ChromiumFamily::preferencesLimit));
    } catch (const RegularFile::Refused& refused) {
        PlainLog::error("tarvo: did not read the browser's " + file.string() + " — " + refused.what());
        return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// An extension the browser keeps is on unless a reason to keep it off is recorded: older
// browsers say "state" 0, newer ones only list "disable_reasons".
bool switchedOn(const Json& entry) {
    // Example: {"state": 0} gives false even when disable_reasons is empty, and a state that is
    // not a number is ignored.
    if (const auto state = entry.find("state"); state != entry.end() && state->is_number() && *state == 0) return false;
    const auto reasons = entry.find("disable_reasons");
    if (reasons == entry.end()) return true;
    // An array counts as on only when it is empty, a number counts as off when it is nonzero, and
    // any other type counts as on.
    if (reasons->is_array()) return reasons->empty();
    return !(reasons->is_number() && *reasons != 0);
}

} // namespace

const std::array<ChromiumFamily::Browser, 4>& ChromiumFamily::browsers() {
    static const std::array<Browser, 4> family{{
        {"Chromium", "org.chromium.Chromium", "chromium"},
        {"Chrome", "com.google.Chrome", "google-chrome"},
        {"Edge", "com.microsoft.edgemac", "microsoft-edge"},
        {"Brave", "com.brave.Browser", "BraveSoftware/Brave-Browser"},
    }};
    return family;
}

std::vector<ChromiumFamily::Browser> ChromiumFamily::usedUnder(const std::filesystem::path& config) {
    std::vector<Browser> used;
    for (const Browser& browser : browsers()) {
        std::error_code failed;
        // An error while checking counts as not used, because is_directory returns false in that
        // case.
        if (std::filesystem::is_directory(config / browser.configFolder, failed)) used.push_back(browser);
    }
    return used;
}

std::optional<bool> ChromiumFamily::extensionOn(const std::filesystem::path& browserFolder,
                                                std::string_view extensionId) {
    bool read = false;
    // The browser keeps an extension's settings in one file or the other, by version.
    for (const char* name : {"Secure Preferences", "Preferences"}) {
        const std::optional<Json> kept = preferences(browserFolder / "Default" / name);
        if (!kept || !kept->is_object()) continue;
        read = true;
        const Json* entry = &*kept;
        const std::array<std::string, 3> path{"extensions", "settings", std::string(extensionId)};
        for (const std::string& key : path) {
            // A key that is missing, or a value that is not an object along the way, ends the walk
            // with no entry.
            const auto found = entry->is_object() ? entry->find(key) : entry->end();
            if (found == entry->end()) {
                entry = nullptr;
                break;
            }
            entry = &*found;
        }
        if (entry && entry->is_object()) return switchedOn(*entry);
    }
    // nullopt means neither file read as a JSON object, while false means one was read but held no
    // object entry for the extension.
    if (!read) return std::nullopt;
    return false;
}

std::optional<std::string> ChromiumFamily::extensionIdOf(std::string_view manifest) {
    const std::optional<Json> parsed = JsonReader::parse(manifest);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto origins = parsed->find("allowed_origins");
    if (origins == parsed->end() || !origins->is_array() || origins->empty() || !origins->front().is_string()) {
        return std::nullopt;
    }
    std::string_view origin = origins->front().get_ref<const std::string&>();
    if (!origin.starts_with(extensionScheme)) return std::nullopt;
    origin.remove_prefix(extensionScheme.size());
    if (origin.ends_with('/')) origin.remove_suffix(1);
    if (origin.empty() || origin.find('/') != std::string_view::npos) return std::nullopt;
    return std::string(origin);
}

} // namespace tarvo
