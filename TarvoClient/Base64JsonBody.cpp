#include "TarvoClient/Base64JsonBody.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "TarvoBase/Base64.h"
#include "TarvoBase/Json.h"

namespace tarvo {
namespace {

constexpr std::string_view closing = "\"}";

} // namespace

Base64JsonBody::Base64JsonBody(const std::string& member, std::shared_ptr<BodyStream> bytes)
    : opening_("{" + Json(member).dump() + ":\""), bytes_(std::move(bytes)),
      length_(opening_.size() + (bytes_->length() + 2) / 3 * 4 + closing.size()) {}

std::size_t Base64JsonBody::take(char* into, std::size_t most) {
    std::size_t given = 0;
    while (given < most) {
        if (readyAt_ == ready_.size() && !refill()) break;
        const std::size_t count = std::min(most - given, ready_.size() - readyAt_);
        std::copy_n(ready_.data() + readyAt_, count, into + given);
        readyAt_ += count;
        given += count;
    }
    return given;
}

// Makes the next text ready; false when none is ready yet, or the body has ended.
bool Base64JsonBody::refill() {
    ready_.clear();
    readyAt_ = 0;
    if (!opened_) {
        opened_ = true;
        ready_ = opening_;
        return true;
    }
    if (bytesTaken_ < bytes_->length()) {
        const std::size_t held = unencoded_.size();
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, bytes_->length() - bytesTaken_));
        unencoded_.resize(held + wanted);
        const std::size_t got = bytes_->take(unencoded_.data() + held, wanted);
        unencoded_.resize(held + got);
        if (got == 0) return false;
        bytesTaken_ += got;
        const bool last = bytesTaken_ == bytes_->length();
        const std::size_t whole = last ? unencoded_.size() : unencoded_.size() / 3 * 3;
        ready_ = Base64::encode(std::string_view(unencoded_).substr(0, whole));
        unencoded_.erase(0, whole);
        return true;
    }
    if (!closed_) {
        closed_ = true;
        ready_ = closing;
        return true;
    }
    return false;
}

} // namespace tarvo
