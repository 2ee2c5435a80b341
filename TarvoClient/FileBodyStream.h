#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "TarvoBase/FileDescriptor.h"
#include "TarvoClient/BodyStream.h"

namespace tarvo {

// The bytes of a file held open, read ahead on a thread of its own a few pieces at a time: a slow
// or hung disk holds neither the transport nor the loop, and no more than the pieces ahead is
// held. The file must keep the length it had when it was opened: one that ends early or goes on
// past that length fails the body, so no torn file goes out as whole.
class FileBodyStream final : public BodyStream {
public:
    static constexpr std::size_t pieceSize = std::size_t{256} * 1024;
    static constexpr std::size_t piecesAhead = 4;

    // Reads `length` bytes from the file's start. `whileReading` is kept by the reading thread
    // until it ends, however long a read holds it in the kernel.
    FileBodyStream(std::shared_ptr<const FileDescriptor> file, std::uint64_t length,
                   std::shared_ptr<const void> whileReading = {});
    // Tells the reading thread to stop; it ends once its read in progress, if any, comes back.
    ~FileBodyStream() override;

    FileBodyStream(const FileBodyStream&) = delete;
    FileBodyStream& operator=(const FileBodyStream&) = delete;

    std::uint64_t length() const override { return length_; }
    std::size_t take(char* into, std::size_t most) override;

private:
    struct Shared;

    const std::uint64_t length_;
    const std::shared_ptr<Shared> shared_;
    std::string piece_;
    std::size_t pieceAt_ = 0;
};

} // namespace tarvo
