/*
 * Streams a file's bytes through a detached reader thread and a bounded queue shared with the
 * taker. The reader reads fixed-size pieces at rising offsets and waits while piecesAhead pieces
 * are queued; take drains pieces under the mutex and wakes the reader each time it removes one.
 * The thread holds Shared by its own pointer, so the destructor only sets abandoned and wakes it.
 * A short read, a file longer than length, or a read error becomes failure text that take throws.
 */
#include "TarvoClient/FileBodyStream.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "TarvoBase/FileCalls.h"

namespace tarvo {

// The state both threads touch, only under mutex: the queued pieces, the reader's failure text,
// and whether the stream's owner has gone.
struct FileBodyStream::Shared {
    std::mutex mutex;
    std::condition_variable roomOrEnd;
    std::deque<std::string> pieces;
    std::optional<std::string> failure;
    bool abandoned = false;
};

FileBodyStream::FileBodyStream(std::shared_ptr<const FileDescriptor> file, std::uint64_t length,
                               std::shared_ptr<const void> whileReading)
    : length_(length), shared_(std::make_shared<Shared>()) {
    std::thread([shared = shared_, file = std::move(file), length, whileReading = std::move(whileReading)]() mutable {
        std::optional<std::string> failure;
        std::string last;
        try {
            for (std::uint64_t offset = 0; offset < length;) {
                {
                    std::unique_lock hold(shared->mutex);
                    // Caps memory at piecesAhead pieces: with 4 queued, the reader sleeps until
                    // take removes one or the destructor abandons the stream.
                    shared->roomOrEnd.wait(hold, [&] { return shared->abandoned || shared->pieces.size() < piecesAhead; });
                    if (shared->abandoned) return;
                }
                std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, length - offset)), '\0');
                const std::size_t got =
                    FileCalls::readAllAt(file->get(), piece.data(), piece.size(), static_cast<std::int64_t>(offset));
                offset += got;
                if (got < piece.size()) {
                    failure = fmt::format("the file ended after {} of its {} bytes while it was sent", offset, length);
                    break;
                }
                // The final piece is kept out of the queue until the grow check, so a file that
                // grew past length fails instead of ending as if whole.
                if (offset == length) {
                    char beyond = 0;
                    if (FileCalls::readAt(file->get(), &beyond, 1, static_cast<std::int64_t>(length)) > 0) {
                        failure = fmt::format("the file grew past its {} bytes while it was sent", length);
                    }
                    last = std::move(piece);
                    break;
                }
                const std::lock_guard hold(shared->mutex);
                shared->pieces.push_back(std::move(piece));
            }
        } catch (const std::system_error& error) {
            failure = "the file could not be read: " + error.code().message();
        }
        // Let go before the taker can see the end, so that whoever counts the reads running sees
        // this one ended by the time the body has been sent.
        whileReading.reset();
        const std::lock_guard hold(shared->mutex);
        // A failure takes the place of the last piece; take throws it at its next call for a new
        // piece, even while earlier pieces are still queued.
        if (failure) shared->failure = std::move(failure);
        else if (!last.empty()) shared->pieces.push_back(std::move(last));
    }).detach();
}

FileBodyStream::~FileBodyStream() {
    {
        const std::lock_guard hold(shared_->mutex);
        shared_->abandoned = true;
    }
    shared_->roomOrEnd.notify_all();
}

std::size_t FileBodyStream::take(char* into, std::size_t most) {
    std::size_t given = 0;
    while (given < most) {
        if (pieceAt_ == piece_.size()) {
            {
                const std::lock_guard hold(shared_->mutex);
                if (shared_->failure) throw Failure(*shared_->failure);
                // An empty queue and no failure means the reader is behind or done; take returns
                // what it has copied so far, possibly zero.
                if (shared_->pieces.empty()) break;
                piece_ = std::move(shared_->pieces.front());
                shared_->pieces.pop_front();
            }
            pieceAt_ = 0;
            shared_->roomOrEnd.notify_all();
        }
        const std::size_t count = std::min(most - given, piece_.size() - pieceAt_);
        std::copy_n(piece_.data() + pieceAt_, count, into + given);
        pieceAt_ += count;
        given += count;
    }
    return given;
}

} // namespace tarvo
