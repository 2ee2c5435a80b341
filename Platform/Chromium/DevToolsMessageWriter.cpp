/*
 * The writer is a stream buffer with no put area of its own, so every character the ostream writes
 * goes through xsputn. xsputn fills piece_ and hands it to take_ each time it reaches pieceSize,
 * and finish hands on the rest.
 */
#include "Platform/Chromium/DevToolsMessageWriter.h"

#include <algorithm>
#include <utility>

namespace tarvo {

DevToolsMessageWriter::DevToolsMessageWriter(Take take) : take_(std::move(take)), out_(this) {
    // So that what `take` throws reaches the caller as it was thrown, not as a failed stream.
    out_.exceptions(std::ios::badbit);
}

void DevToolsMessageWriter::write(const Json& value) { out_ << value; }

void DevToolsMessageWriter::writeText(std::string_view text) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void DevToolsMessageWriter::finish() {
    if (!piece_.empty()) handOn();
}

DevToolsMessageWriter::int_type DevToolsMessageWriter::overflow(int_type c) {
    // End of file is no character: it is answered as success and nothing is written.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    xsputn(&one, 1);
    return c;
}

std::streamsize DevToolsMessageWriter::xsputn(const char* text, std::streamsize count) {
    std::string_view rest(text, static_cast<std::size_t>(count));
    while (!rest.empty()) {
        // With pieceSize at 256 KiB, 300 KiB of text hands on one full piece and holds 44 KiB
        // back.
        const std::size_t room = pieceSize - piece_.size();
        piece_.append(rest.substr(0, room));
        rest.remove_prefix(std::min(room, rest.size()));
        if (piece_.size() == pieceSize) handOn();
    }
    return count;
}

void DevToolsMessageWriter::handOn() {
    take_(piece_);
    piece_.clear();
}

} // namespace tarvo
