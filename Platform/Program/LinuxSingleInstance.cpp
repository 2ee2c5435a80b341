#include "Platform/Program/LinuxSingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "Platform/Program/SocketWords.h"
#include "TarvoBase/BundleIdentifier.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/PrivateFolder.h"
#include "TarvoBase/XdgBaseFolder.h"

namespace tarvo {
namespace {

constexpr std::size_t messageLimit = SingleInstance::messageLimit;
constexpr char receipt = 'k';
// How long either side waits on the other once connected.
constexpr timeval connectedPatience{2, 0};
// How long a connection has, from its acceptance, to send its whole message: a client that
// trickles or idles is dropped then, and keeps nobody else waiting meanwhile.
constexpr std::chrono::seconds requestPatience{2};
// The most connections held at once, being read or waiting for their answers: a flood of idle
// clients costs this many descriptors and no more, and leaves the rest of the table to the
// service's connections.
constexpr std::size_t connectionLimit = 64;
// How long accepting rests when the descriptor table is full: the socket stays readable then, and
// trying again at once would only spin.
constexpr std::chrono::milliseconds acceptRest{250};

std::system_error systemFailure(const std::string& what) {
    return std::system_error(errno, std::generic_category(), what);
}

std::optional<sockaddr_un> socketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

FileDescriptor unixSocket() {
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen()) throw systemFailure("could not make a socket");
    return socket;
}

void bePatient(const FileDescriptor& socket, timeval reading = connectedPatience) {
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &reading, sizeof reading);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &connectedPatience, sizeof connectedPatience);
}

bool writeAll(const FileDescriptor& to, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(to.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Everything the other side sends until it shuts its end; nothing when it stalls or sends more
// than a message can be.
std::optional<std::string> readAll(const FileDescriptor& from, std::size_t limit) {
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::recv(from.get(), chunk, sizeof chunk, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(count));
        if (bytes.size() > limit) return std::nullopt;
    }
}

void setBlocking(const FileDescriptor& socket, bool blocking) {
    const int flags = ::fcntl(socket.get(), F_GETFL);
    if (flags >= 0) ::fcntl(socket.get(), F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// Asked of either end: a server hears only this user's copies, and a copy talks only to a server
// of this user's.
bool fromThisUser(const FileDescriptor& connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

} // namespace

LinuxSingleInstance::LinuxSingleInstance(std::filesystem::path folder, RunLoop& loop)
    : folder_(std::move(folder)), socketPath_(folder_ / "instance.socket"), loop_(loop) {}

LinuxSingleInstance::~LinuxSingleInstance() {
    if (server_.joinable()) {
        quitWrite_.reset();
        server_.join();
    }
    // Removed while the lock is still held, so that it is never a newer first copy's socket.
    if (socket_.isOpen()) ::unlink(socketPath_.c_str());
}

std::optional<std::filesystem::path> LinuxSingleInstance::defaultFolder(const char* runtimeFolder,
                                                                        const char* dataHome, const char* home) {
    if (runtimeFolder && std::filesystem::path(runtimeFolder).is_absolute()) {
        return std::filesystem::path(runtimeFolder) / bundleIdentifier;
    }
    return XdgBaseFolder::programData(dataHome, home);
}

// The folder and its lock decide which copy runs and hears every link and question: another
// user's folder or lock, or a link, would hand them to whoever made it, so each throws
// `PrivateFolder::Unsafe`.
void LinuxSingleInstance::openLock() {
    const FileDescriptor folder = PrivateFolder::open(folder_);
    lock_ = PrivateFolder::ownFile(folder, "instance.lock", folder_ / "instance.lock", O_RDWR);
}

SingleInstance::Claim LinuxSingleInstance::claim(const std::vector<std::string>& message, bool waitForRelease) {
    openLock();

    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (bool waitNoted = false;;) {
        if (tryLock()) {
            startListening();
            return Claim::first;
        }
        const bool late = std::chrono::steady_clock::now() >= deadline;
        // The first copy may still be setting up its socket: try again until it listens.
        if ((!waitForRelease || late) && handOver(message)) return Claim::handedOver;
        if (late) return Claim::unreachable;
        // Said once, so that a slow hand-over between the two copies shows in the log.
        if (waitForRelease && !waitNoted) {
            PlainLog::write("tarvo: waiting for the copy of Tarvo that relaunched this one to end");
            waitNoted = true;
        }
        std::this_thread::sleep_for(retryInterval);
    }
}

bool LinuxSingleInstance::tryLock() {
    for (;;) {
        if (::flock(lock_.get(), LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EWOULDBLOCK) return false;
        if (errno != EINTR) throw systemFailure("could not lock " + (folder_ / "instance.lock").string());
    }
}

SingleInstance::Asked LinuxSingleInstance::ask(const std::vector<std::string>& question) {
    openLock();
    // Holding the lock for a moment proves that no copy runs; it is let go at once.
    if (tryLock()) {
        lock_.reset();
        return {Asked::Outcome::notRunning, {}};
    }
    std::vector<std::string> words{std::string(SingleInstance::question)};
    words.insert(words.end(), question.begin(), question.end());
    auto answer = exchange(words, answerPatience);
    if (!answer) return {Asked::Outcome::unreachable, {}};
    return {Asked::Outcome::answered, std::move(*answer)};
}

bool LinuxSingleInstance::handOver(const std::vector<std::string>& message) const {
    const auto answer = exchange(message, std::chrono::seconds(connectedPatience.tv_sec));
    return answer && answer->empty();
}

std::optional<std::string> LinuxSingleInstance::exchange(const std::vector<std::string>& words,
                                                         std::chrono::seconds patience) const {
    const auto address = socketAddress(socketPath_);
    if (!address) return std::nullopt;
    const FileDescriptor connection = unixSocket();
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return std::nullopt;
    }
    if (!fromThisUser(connection)) {
        throw AnotherUsersCopy(socketPath_.string() + " is answered by another user's program");
    }
    bePatient(connection, timeval{static_cast<time_t>(patience.count()), 0});
    if (!writeAll(connection, SocketWords::encoded(words)) || ::shutdown(connection.get(), SHUT_WR) != 0) return std::nullopt;
    auto answer = readAll(connection, messageLimit);
    if (!answer || !answer->starts_with(receipt)) return std::nullopt;
    return answer->substr(1);
}

void LinuxSingleInstance::startListening() {
    const auto address = socketAddress(socketPath_);
    if (!address) {
        PlainLog::error("tarvo: " + socketPath_.string() + " is too long a path for a socket — later copies of " +
                        "Tarvo cannot reach this one");
        return;
    }
    ::unlink(socketPath_.c_str());
    FileDescriptor socket = unixSocket();
    // A connection that goes between the poll and the accept must not hold the server.
    setBlocking(socket, false);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(socket.get(), SOMAXCONN) != 0) {
        PlainLog::error("tarvo: could not listen on " + socketPath_.string() + " (" + std::strerror(errno) +
                        ") — later copies of Tarvo cannot reach this one");
        return;
    }
    socket_ = std::move(socket);
}

void LinuxSingleInstance::listen(Listener listener, Answerer answerer) {
    if (!socket_.isOpen() || server_.joinable()) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw systemFailure("could not make a pipe");
    quitRead_ = FileDescriptor(ends[0]);
    quitWrite_ = FileDescriptor(ends[1]);
    auto heard = std::make_shared<Heard>(Heard{std::move(listener), std::move(answerer)});
    server_ = std::thread([this, heard] { serve(heard); });
}

// Every connection is read side by side, as its bytes come, so that one that trickles or idles
// delays no other; each has `requestPatience` for its whole message.
void LinuxSingleInstance::serve(const std::shared_ptr<Heard>& heard) {
    std::vector<Pending> pending;
    std::optional<std::chrono::steady_clock::time_point> restingUntil;
    for (;;) {
        if (restingUntil && std::chrono::steady_clock::now() >= *restingUntil) restingUntil.reset();
        // A negative descriptor is left out of the poll, so a resting socket is not watched.
        std::vector<pollfd> watched{{restingUntil ? -1 : socket_.get(), POLLIN, 0}, {quitRead_.get(), POLLIN, 0}};
        for (const Pending& one : pending) watched.push_back({one.connection.get(), POLLIN, 0});
        if (::poll(watched.data(), watched.size(), pollTimeout(pending, restingUntil)) < 0) {
            if (errno == EINTR) continue;
            PlainLog::error(std::string("tarvo: stopped hearing later copies of Tarvo: ") + std::strerror(errno));
            return;
        }
        if (watched[1].revents != 0) return;
        const auto now = std::chrono::steady_clock::now();
        std::vector<Pending> waiting;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            Pending& one = pending[i];
            if (watched[i + 2].revents != 0) {
                const Read read = readMore(one);
                if (read == Read::whole) answer(std::move(one.connection), one.bytes, heard);
                if (read != Read::partial) continue;
            }
            // Past its time the connection is closed unanswered.
            if (now < one.due) waiting.push_back(std::move(one));
        }
        pending = std::move(waiting);
        if ((watched[0].revents & POLLIN) != 0 && !accept(pending, now)) restingUntil = now + acceptRest;
    }
}

int LinuxSingleInstance::pollTimeout(const std::vector<Pending>& pending,
                                     const std::optional<std::chrono::steady_clock::time_point>& restingUntil) {
    if (pending.empty() && !restingUntil) return -1;
    auto first = restingUntil.value_or(std::chrono::steady_clock::time_point::max());
    for (const Pending& one : pending) first = std::min(first, one.due);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

// False when the descriptor table is full and accepting must rest.
bool LinuxSingleInstance::accept(std::vector<Pending>& pending, std::chrono::steady_clock::time_point now) {
    FileDescriptor connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection.isOpen()) {
        const bool full = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
        if (full && !tableFullSaid_) {
            PlainLog::error(std::string("tarvo: later copies of Tarvo must wait: ") + std::strerror(errno));
        }
        tableFullSaid_ = tableFullSaid_ || full;
        return !full;
    }
    tableFullSaid_ = false;
    if (!fromThisUser(connection)) return true;
    // At the limit the connection that has waited longest gives way: a client that has sent
    // nothing all that while is the likelier idler, and a new question is answered at once.
    if (pending.size() + *answering_ >= connectionLimit) {
        if (pending.empty()) return true;
        pending.erase(pending.begin());
    }
    pending.push_back({std::move(connection), {}, now + requestPatience});
    return true;
}

LinuxSingleInstance::Read LinuxSingleInstance::readMore(Pending& pending) {
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::recv(pending.connection.get(), chunk, sizeof chunk, MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Read::partial : Read::broken;
        if (count == 0) return Read::whole;
        pending.bytes.append(chunk, static_cast<std::size_t>(count));
        if (pending.bytes.size() > messageLimit) return Read::broken;
    }
}

void LinuxSingleInstance::answer(FileDescriptor connection, const std::string& message,
                                 const std::shared_ptr<Heard>& heard) {
    // The answer is written whole, from the main loop, within the usual patience.
    setBlocking(connection, true);
    bePatient(connection);
    std::vector<std::string> words = SocketWords::decoded(message);
    if (words.empty() || words.front() != SingleInstance::question) {
        // The receipt comes before the message is acted on: the later copy ends either way.
        writeAll(connection, std::string(1, receipt));
        loop_.post([heard, words = std::move(words)]() mutable { heard->listener(std::move(words)); });
        return;
    }
    words.erase(words.begin());
    // The connection waits for the answer, which the main loop gives when it has it; the server
    // goes on hearing other copies meanwhile.
    auto asker = std::make_shared<Asker>(std::move(connection), answering_);
    Reply reply = [asker](std::string answer) {
        if (!asker->connection.isOpen()) return;
        writeAll(asker->connection, std::string(1, receipt) + answer);
        asker->connection.reset();
    };
    loop_.post([heard, words = std::move(words), reply = std::move(reply)]() mutable {
        if (heard->answerer) {
            heard->answerer(std::move(words), std::move(reply));
        } else {
            reply("");
        }
    });
}

} // namespace tarvo
