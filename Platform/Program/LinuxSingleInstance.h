#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <thread>

#include "TarvoBase/FileDescriptor.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoCore/Ports/SingleInstance.h"

namespace tarvo {

// One copy per user, by an exclusive flock on a lock file that the first copy holds until it
// ends (the kernel lets go of it however the copy ends), and a Unix socket beside it on which
// the first copy hears later ones. A later copy that finds the lock taken hands its message over
// the socket and waits for the first copy's receipt. Because the lock decides and not a listing
// of running programs, two copies started at the same moment never both give way.
class LinuxSingleInstance final : public SingleInstance {
public:
    // How long a later copy keeps trying to reach the first one, or to get the lock when it
    // waits for its release.
    static constexpr std::chrono::seconds patience{10};
    static constexpr std::chrono::milliseconds retryInterval{20};
    // How long a later copy waits for the answer to its question.
    static constexpr std::chrono::seconds answerPatience{30};

    // Thrown when the socket is answered by a program of another user: nothing is handed to it.
    class AnotherUsersCopy : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // `folder` holds the lock file and the socket and is made, for the user alone, when missing;
    // claiming and asking throw `PrivateFolder::Unsafe` when it or the lock file in it is a link or
    // is not this user's.
    // Messages heard are handed to `loop`.
    LinuxSingleInstance(std::filesystem::path folder, RunLoop& loop);
    ~LinuxSingleInstance() override;

    LinuxSingleInstance(const LinuxSingleInstance&) = delete;
    LinuxSingleInstance& operator=(const LinuxSingleInstance&) = delete;

    // The runtime folder when XDG_RUNTIME_DIR names one, else the XDG data folder, each with a
    // folder of the application's own; nothing when none is absolute.
    static std::optional<std::filesystem::path> defaultFolder(const char* runtimeFolder, const char* dataHome,
                                                              const char* home);

    Claim claim(const std::vector<std::string>& message, bool waitForRelease) override;
    Asked ask(const std::vector<std::string>& question) override;
    void listen(Listener listener, Answerer answerer) override;

private:
    struct Heard {
        Listener listener;
        Answerer answerer;
    };

    void openLock();
    bool tryLock();
    bool handOver(const std::vector<std::string>& message) const;
    // The running copy's answer, after its receipt; nothing when it gave none.
    std::optional<std::string> exchange(const std::vector<std::string>& words, std::chrono::seconds patience) const;
    void startListening();
    // A connection still sending its message, dropped at `due`.
    struct Pending {
        FileDescriptor connection;
        std::string bytes;
        std::chrono::steady_clock::time_point due;
    };
    enum class Read { partial, whole, broken };

    // A connection waiting for the main loop's answer, counted while it is held.
    struct Asker {
        Asker(FileDescriptor held, std::shared_ptr<std::atomic<std::size_t>> count)
            : connection(std::move(held)), answering(std::move(count)) {
            ++*answering;
        }
        ~Asker() { --*answering; }
        Asker(const Asker&) = delete;
        Asker& operator=(const Asker&) = delete;

        FileDescriptor connection;
        std::shared_ptr<std::atomic<std::size_t>> answering;
    };

    void serve(const std::shared_ptr<Heard>& heard);
    static int pollTimeout(const std::vector<Pending>& pending,
                           const std::optional<std::chrono::steady_clock::time_point>& restingUntil);
    bool accept(std::vector<Pending>& pending, std::chrono::steady_clock::time_point now);
    static Read readMore(Pending& pending);
    void answer(FileDescriptor connection, const std::string& message, const std::shared_ptr<Heard>& heard);

    std::filesystem::path folder_;
    std::filesystem::path socketPath_;
    RunLoop& loop_;
    FileDescriptor lock_;
    FileDescriptor socket_;
    FileDescriptor quitRead_;
    FileDescriptor quitWrite_;
    std::shared_ptr<std::atomic<std::size_t>> answering_ = std::make_shared<std::atomic<std::size_t>>(0);
    // Said once for each time the descriptor table fills, on the server's thread.
    bool tableFullSaid_ = false;
    std::thread server_;
};

} // namespace tarvo
