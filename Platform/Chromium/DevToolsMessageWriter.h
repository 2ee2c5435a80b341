#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "TarvoBase/Json.h"

namespace tarvo {

// Writes the JSON text of DevTools messages in bounded pieces, so that a message carrying a file
// of many megabytes is never held a second time as one text. The text is what `Json::dump` makes
// of the same value, and a value `dump` refuses throws the same `Json::type_error`, possibly after
// some pieces have gone. What `take` throws reaches the writer's caller.
class DevToolsMessageWriter final : private std::streambuf {
public:
    using Take = std::function<void(std::string_view piece)>;
    static constexpr std::size_t pieceSize = 256 * 1024;

    explicit DevToolsMessageWriter(Take take);

    DevToolsMessageWriter(const DevToolsMessageWriter&) = delete;
    DevToolsMessageWriter& operator=(const DevToolsMessageWriter&) = delete;

    void write(const Json& value);
    // As it is, not as a JSON string.
    void writeText(std::string_view text);
    // Hands on what is held back.
    void finish();

private:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    void handOn();

    Take take_;
    std::string piece_;
    std::ostream out_;
};

} // namespace tarvo
