/*
 * Copies a shared in-memory string out front to back; each take resumes where the previous one
 * stopped and returns zero once everything is taken.
 */
#include "TarvoClient/BytesBodyStream.h"

#include <algorithm>
#include <utility>

namespace tarvo {

BytesBodyStream::BytesBodyStream(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

std::size_t BytesBodyStream::take(char* into, std::size_t most) {
    const std::size_t count = std::min(most, bytes_->size() - taken_);
    std::copy_n(bytes_->data() + taken_, count, into);
    taken_ += count;
    return count;
}

} // namespace tarvo
