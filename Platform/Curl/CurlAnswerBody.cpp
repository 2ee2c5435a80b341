/*
 * Holds an answer's body in anonymous private mappings of pieceSize bytes each. append copies into
 * the last piece and maps a new one only when that piece is full. take joins the pieces and unmaps
 * each one as soon as it is copied, and release unmaps them all. The shared held_ count rises and
 * falls with size_.
 */
#include "Platform/Curl/CurlAnswerBody.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace tarvo {

void CurlAnswerBody::Unmap::operator()(char* piece) const { munmap(piece, pieceSize); }

void CurlAnswerBody::append(const char* data, std::size_t length) {
    while (length > 0) {
        const std::size_t used = size_ % pieceSize;
        // A piece is mapped only when the last one is full: at size_ of 1 MiB, used is 0 and size_
        // / pieceSize is 1, which equals one piece held, so a second piece is mapped.
        if (used == 0 && size_ / pieceSize == pieces_.size()) {
            void* mapped = mmap(nullptr, pieceSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED) throw std::bad_alloc();
            pieces_.emplace_back(static_cast<char*>(mapped));
        }
        const std::size_t part = std::min(length, pieceSize - used);
        std::memcpy(pieces_.back().get() + used, data, part);
        data += part;
        length -= part;
        size_ += part;
        held_ += part;
    }
}

std::string CurlAnswerBody::take() {
    std::string whole;
    whole.reserve(size_);
    std::size_t left = size_;
    for (Piece& piece : pieces_) {
        const std::size_t part = std::min(left, pieceSize);
        whole.append(piece.get(), part);
        piece.reset();
        left -= part;
        held_ -= part;
    }
    pieces_.clear();
    size_ = 0;
    return whole;
}

void CurlAnswerBody::release() {
    if (pieces_.empty()) return;
    pieces_.clear();
    held_ -= size_;
    size_ = 0;
}

} // namespace tarvo
