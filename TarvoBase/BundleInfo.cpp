/*
 * Reads the build's JSON file beside the running executable once, through a function-local static,
 * and answers string lookups from it; failing to locate, read or parse the file yields an empty
 * object, so each lookup then finds nothing.
 */
#include "TarvoBase/BundleInfo.h"

#include <system_error>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoBase/JsonReader.h"

namespace tarvo {

const BundleInfo& BundleInfo::main() {
    static const BundleInfo info = [] {
        try {
            // The /proc/self/exe link names the running executable, so the file is looked for in
            // that executable's folder.
            return read(FileCalls::readLink("/proc/self/exe").parent_path() / fileName);
        } catch (const std::system_error&) {
            return BundleInfo();
        }
    }();
    return info;
}

BundleInfo BundleInfo::read(const std::filesystem::path& file) {
    std::string text;
    try {
        text = RegularFile::read(file, readLimit);
    } catch (const std::exception&) {
        return BundleInfo();
    }
    std::optional<Json> values = JsonReader::parse(text);
    if (!values || !values->is_object()) return BundleInfo();
    return BundleInfo(std::move(*values));
}

std::optional<std::string> BundleInfo::string(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

} // namespace tarvo
