#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzCheck.h"
#include "TarvoCore/Panel/PanelDownloads.h"
#include "TarvoCore/Relay/OutgoingFiles.h"

// A file name chosen elsewhere, as the first byte picks: a page's suggestion for a download (how
// many files of that name the folder holds already, up to three, in its two lowest bits), or a
// relay job's attachment staged for the Messages app (its third bit).
//
// A download's name is one entry of the Downloads folder, never a folder above or below it: no
// "/", no NUL, not "." or ".." and not hidden, no control character; at most 255 bytes, well-formed
// UTF-8 when the suggestion was, and the name of nothing that exists. A staged file lies in a
// folder of its own in the staging folder, under one name of at most 255 bytes that is neither "."
// nor "..", well-formed UTF-8 when the name given was, and reads back whole.
namespace {

using namespace tarvo;
using fuzz::require;
namespace fs = std::filesystem;

void download(const std::string& suggested, int alreadyThere) {
    const fs::path& folder = fuzz::workFolder();
    for (int taken = 0; taken < alreadyThere; ++taken) {
        const fs::path path = PanelDownloads::freePath(folder, suggested);
        require(fs::path(path).parent_path() == folder);
        std::FILE* made = std::fopen(path.c_str(), "wx");
        require(made != nullptr);
        std::fclose(made);
    }
    const fs::path chosen = PanelDownloads::freePath(folder, suggested);
    require(chosen.parent_path() == folder);
    const std::string name = chosen.filename().string();
    require(!name.empty() && name != "." && name != ".." && !name.starts_with('.'));
    for (const char c : name) require(c != '/' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    require(name.size() <= 255);
    if (fuzz::wellFormedUtf8(suggested)) require(fuzz::wellFormedUtf8(name));
    require(!fs::exists(fs::symlink_status(chosen)));
}

void staged(const std::string& given) {
    const OutgoingFiles files(fuzz::workFolder() / "user");
    const fs::path path = files.stage("job", 1, given, given);
    require(path.parent_path().parent_path() == files.directory());
    const std::string name = path.filename().string();
    require(!name.empty() && name != "." && name != ".." && name.size() <= 255);
    require(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
    if (fuzz::wellFormedUtf8(given)) require(fuzz::wellFormedUtf8(name));
    std::ifstream in(path, std::ios::binary);
    require(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == given);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::clearWorkFolder();
    const std::string given(fuzz::text(data + 1, size - 1));
    if (data[0] & 4) {
        staged(given);
    } else {
        download(given, data[0] % 4);
    }
    return 0;
}
