#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

// An answer's body as it arrives, held in pieces mapped from the system one at a time: growing
// it never copies what came before, and each piece goes back to the system the moment the body
// is released or taken, so a refused answer leaves nothing behind. Every byte held is also
// counted in `held`, the count the transport keeps for all the answers under way.
class CurlAnswerBody {
public:
    static constexpr std::size_t pieceSize = std::size_t{1} << 20;

    explicit CurlAnswerBody(std::atomic<std::size_t>& held) : held_(held) {}
    ~CurlAnswerBody() { release(); }

    CurlAnswerBody(const CurlAnswerBody&) = delete;
    CurlAnswerBody& operator=(const CurlAnswerBody&) = delete;

    std::size_t size() const { return size_; }
    std::size_t heldByAll() const { return held_; }
    void append(const char* data, std::size_t length);
    // The body as one string; the pieces go back while it is filled, so at most one piece more
    // than the body is held at any moment.
    std::string take();
    void release();

private:
    struct Unmap {
        void operator()(char* piece) const;
    };
    using Piece = std::unique_ptr<char, Unmap>;

    std::atomic<std::size_t>& held_;
    std::vector<Piece> pieces_;
    std::size_t size_ = 0;
};

} // namespace tarvo
