#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "Platform/Process/ChildProcess.h"
#include "TarvoBase/FileDescriptor.h"
#include "TarvoCore/Ports/Clipboard.h"

namespace tarvo {

// The X desktop's clipboard selection, through xclip: the text on xclip's input, which it serves
// to other programs until another takes the selection, the next text replaces it, or this goes,
// so that no xclip outlives the program that copied. The selection is the X server's only while
// someone serves it: after the program has quit, the copied text is gone, as it is with every X
// program.
class XclipClipboard final : public Clipboard {
public:
    // How long xclip may take to read the text and go to the background.
    static constexpr std::chrono::seconds patience{5};

    // `xclip`: the program, nothing when it is not installed; `display`: the X display named by
    // DISPLAY, nothing without one.
    XclipClipboard(std::optional<std::string> xclip, std::optional<std::string> display);
    // xclip from the search path, the display from DISPLAY.
    static XclipClipboard current(const char* searchPath, const char* display);

    bool exists() const override { return xclip_ && display_; }
    void put(const std::string& text) override;

private:
    std::optional<std::string> xclip_;
    std::optional<std::string> display_;
    // The xclip serving the last text, and where it says what it does.
    std::optional<ChildProcess> serving_;
    FileDescriptor said_;
};

} // namespace tarvo
