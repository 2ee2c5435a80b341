/*
 * Sends a file to the service in chunks through a `FileUploadTransport`. First the whole file, up
 * to `most` bytes, is digested on a worker, which fixes the size and SHA-256 sent with every
 * chunk. Then it asks the service how much it holds, reads the next chunk on a worker and sends
 * it. This repeats until the service reports the upload complete. Answers that set no new high for
 * the received count are counted as stalls and end the upload once there are enough of them.
 */
#include "TarvoCore/Operator/Files/FileUploader.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include <fcntl.h>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/HexString.h"
#include "TarvoBase/OnWorker.h"
#include "TarvoBase/Sha256.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

namespace tarvo {
namespace {

constexpr std::string_view disagreeSentence = "Tarvo and the Mac disagree about how much of the file arrived.";
constexpr std::string_view stalledSentence = "The file stopped arriving at Tarvo, so it was not brought back.";

// A zero or negative chunk size becomes one byte; a larger one than `chunkMax` becomes `chunkMax`.
std::int64_t chunkSize(std::int64_t chunk) { return std::clamp<std::int64_t>(chunk, 1, FileUploader::chunkMax); }

// Exactly `length` bytes at `offset`, or a failure when the file ends first.
std::string readChunk(const FileDescriptor& file, std::int64_t offset, std::int64_t length) {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    // A short read means the file now ends before the digested size, so the bytes could no longer
    // match the digest.
    if (FileCalls::readAllAt(file.get(), bytes.data(), bytes.size(), offset) < bytes.size()) {
        throw std::runtime_error("the file became shorter while it was being sent");
    }
    return bytes;
}

struct OpenedFile {
    std::shared_ptr<const FileDescriptor> file;
    std::int64_t bytes = 0;
};

} // namespace

FileUploader::Digest FileUploader::digest(const FileDescriptor& file, std::int64_t most, std::int64_t chunk) {
    // The block is never larger than `most`, and holds at least one byte, so an empty file still
    // gets a valid buffer.
    std::vector<std::byte> block(static_cast<std::size_t>(std::min(chunkSize(chunk), std::max<std::int64_t>(most, 1))));
    Sha256 sha;
    std::int64_t done = 0;
    while (done < most) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(most - done, std::ssize(block)));
        const std::size_t got = FileCalls::readAt(file.get(), block.data(), wanted, done);
        // A read of nothing is the end of the file. `done` is then the size actually digested,
        // which may be less than `most`.
        if (got == 0) break;
        sha.update(std::span<const std::byte>(block.data(), got));
        done += static_cast<std::int64_t>(got);
    }
    return {hexString(sha.finish()), done};
}

FileUploader::Digest FileUploader::digest(const std::filesystem::path& of, std::int64_t chunk) {
    const FileDescriptor file = FileCalls::open(of, O_RDONLY | O_NOCTTY);
    // No byte limit, so the whole file as it reads now is digested.
    return digest(file, std::numeric_limits<std::int64_t>::max(), chunk);
}

Task<FileUploader::Result> FileUploader::upload(std::shared_ptr<const FileDescriptor> file, std::int64_t most,
                                                std::string stepId, std::shared_ptr<FileUploadTransport> transport,
                                                std::int64_t chunk, int stalls) {
    chunk = chunkSize(chunk);
    auto digesting = [file, most, chunk] { return digest(*file, most, chunk); };
    const Digest whole = co_await onWorker(digesting);

    MacUploadState state = co_await transport->uploadState(stepId);
    // `highest` starts from the service's first answer, so only progress beyond what it already
    // held counts.
    std::int64_t highest = state.received;
    int stalled = 0;
    while (!state.complete) {
        const std::int64_t offset = state.received;
        // The service's offset must lie within the digested bytes. An offset equal to the size
        // with no completion sends an empty final chunk.
        if (offset < 0 || offset > whole.bytes) throw OperatorPortFailure(std::string(disagreeSentence));
        // For example, 10,000,000 bytes in 4,194,304-byte chunks from offset 8,388,608 gives a
        // last chunk of 1,611,392 bytes.
        const std::int64_t length = std::min(chunk, whole.bytes - offset);
        auto reading = [file, offset, length] { return readChunk(*file, offset, length); };
        std::string bytes = co_await onWorker(reading);

        MacUploadState next = co_await transport->uploadChunk(stepId, offset, whole.bytes, whole.sha256, std::move(bytes));
        // Progress is a new high of this call: a service whose count swings back and forth
        // would otherwise be sent the same bytes without end.
        if (!next.complete && next.received <= highest) {
            // With `stalls` at 1 or less, the first stalled answer ends the upload.
            if (++stalled >= stalls) throw OperatorPortFailure(next.sentence.value_or(std::string(stalledSentence)));
        } else {
            stalled = 0;
        }
        highest = std::max(highest, next.received);
        state = std::move(next);
    }
    co_return Result{whole.bytes, whole.sha256, std::move(state)};
}

Task<FileUploader::Result> FileUploader::upload(CheckedFile file, std::string stepId,
                                                std::shared_ptr<FileUploadTransport> transport, std::int64_t chunk,
                                                int stalls) {
    // The checked size caps the bytes read, so growth after the check is not sent.
    co_return co_await upload(file.descriptor(), file.bytes(), std::move(stepId), std::move(transport), chunk, stalls);
}

Task<FileUploader::Result> FileUploader::upload(std::filesystem::path url, std::string stepId,
                                                std::shared_ptr<FileUploadTransport> transport, std::int64_t chunk,
                                                int stalls) {
    auto opening = [url] {
        // The size is taken from the open descriptor, so it is the size of the file that was
        // opened, even if the path is replaced later.
        auto file = std::make_shared<const FileDescriptor>(FileCalls::open(url, O_RDONLY | O_NOCTTY));
        return OpenedFile{file, static_cast<std::int64_t>(FileCalls::status(*file).st_size)};
    };
    const OpenedFile opened = co_await onWorker(opening);
    co_return co_await upload(opened.file, opened.bytes, std::move(stepId), std::move(transport), chunk, stalls);
}

} // namespace tarvo
