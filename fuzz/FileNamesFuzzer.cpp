#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "FuzzCheck.h"
#include "TarvoCore/Panel/PanelDownloads.h"

// A file name a page suggests for a download (the first byte is how many files of that name the
// folder holds already, up to three), saved in the Downloads folder.
//
// The name chosen is one entry of that folder, never a folder above or below it: no "/", no NUL,
// not "." or ".." and not hidden, no control character; at most 255 bytes, well-formed UTF-8 when the suggestion was,
// and the name of nothing that exists.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    using fuzz::require;
    if (size == 0) return 0;
    const std::filesystem::path& folder = fuzz::workFolder();
    fuzz::clearWorkFolder();
    const std::string suggested(fuzz::text(data + 1, size - 1));
    for (int taken = 0; taken < data[0] % 4; ++taken) {
        const std::filesystem::path path = PanelDownloads::freePath(folder, suggested);
        require(std::filesystem::path(path).parent_path() == folder);
        std::FILE* made = std::fopen(path.c_str(), "wx");
        require(made != nullptr);
        std::fclose(made);
    }
    const std::filesystem::path chosen = PanelDownloads::freePath(folder, suggested);
    require(chosen.parent_path() == folder);
    const std::string name = chosen.filename().string();
    require(!name.empty() && name != "." && name != ".." && !name.starts_with('.'));
    for (const char c : name) require(c != '/' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    require(name.size() <= 255);
    if (fuzz::wellFormedUtf8(suggested)) require(fuzz::wellFormedUtf8(name));
    require(!std::filesystem::exists(std::filesystem::symlink_status(chosen)));
    return 0;
}
