/*
 * Times an upload of one file, done two ways, and reads this process's resident memory around it,
 * against a loopback service whose handler reads each body and drops it. measureAttachmentUpload
 * writes the file, starts the acceptor with discardAndAnswer and builds one BrainClient over curl.
 * measure then runs an upload coroutine `rounds` times on one RunLoop and reads VmRSS and VmHWM
 * from /proc/self/status before and after. The streamed upload must run first, so its base holds
 * nothing the whole-file upload leaves behind.
 */
#include "AttachmentUpload.h"

#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "Platform/Curl/CurlHttpTransport.h"
#include "Support/LoopbackAcceptor.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/Base64.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoClient/BrainClient.h"
#include "TarvoClient/FileBodyStream.h"
#include "TarvoCore/Messages/ChatDatabase/ChatDatabase.h"

namespace tarvo::bench {
namespace {

namespace fs = std::filesystem;

// Takes the number after "Field:" in kB and divides it by 1024: "VmRSS:   20480 kB" gives 20.
// std::stod skips the spaces and stops at " kB". A field that is not there gives 0.
double statusMebibytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024;
    }
    return 0;
}

// Takes each request's body in 64 KiB at a time and keeps none of it.
void discardAndAnswer(int connection) {
    auto head = testing::LoopbackAcceptor::readHead(connection);
    if (!head) return;
    const auto at = head->head.find("Content-Length: ");
    // 16 is the length of "Content-Length: ". With no such header, no body is read. Body bytes
    // that came in with the head are taken off the count; std::min keeps `left` from wrapping
    // below zero.
    std::size_t left = at == std::string::npos ? 0 : std::stoull(head->head.substr(at + 16));
    left -= std::min(left, head->bodyStart.size());
    char buffer[65536];
    while (left > 0) {
        // Never asks for more than is left of the body. A closed or failed connection ends the
        // handler with no answer sent.
        const ssize_t got = ::recv(connection, buffer, std::min(left, sizeof buffer), 0);
        if (got <= 0) return;
        left -= static_cast<std::size_t>(got);
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    // MSG_NOSIGNAL stops a peer that has already closed from raising SIGPIPE. The result of the
    // send is ignored.
    static_cast<void>(::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL));
}

// What the capture did before: the file read whole, copied, Base64, a JSON value and its text.
Task<void> uploadWhole(std::shared_ptr<BrainClient> client, fs::path file) {
    // 26214400 bytes is 25 MiB, plus one byte. The bytes then exist as a string, a vector, a
    // second string, Base64 text and a JSON value at once, which is what the peak records.
    const std::string read = RegularFile::read(file, std::size_t{26214400} + 1);
    const std::vector<std::uint8_t> bytes(read.begin(), read.end());
    Json body{{"dataBase64", Base64::encode(std::string(bytes.begin(), bytes.end()))}};
    co_await client->post<BrainClient::EmptyResponse>("/v1/ingest/attachments/a-1/bytes", std::move(body));
}

Task<void> uploadStreamed(std::shared_ptr<BrainClient> client, fs::path file) {
    const auto opened = ChatDatabase::attachmentFile(file.string(), 26214400);
    // The lambda holds its own copy of the opened file and makes a new FileBodyStream each time it
    // is called.
    BodySource bytes = [opened = *opened]() -> std::shared_ptr<BodyStream> {
        return std::make_shared<FileBodyStream>(opened.file, opened.length);
    };
    co_await client->uploadInboundAttachment("a-1", std::move(bytes));
}

template <class Upload>
void measure(const char* name, RunLoop& loop, const std::shared_ptr<BrainClient>& client, const fs::path& file,
             int rounds, Upload upload) {
    // Writing "5" to clear_refs sets VmHWM back to the present RSS, so each method's peak is its
    // own.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double base = statusMebibytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) runUntilDone(loop, upload(client, file));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
    const double peak = statusMebibytes("VmHWM");
    const double after = statusMebibytes("VmRSS");
    fmt::print("| {} | {:.2f} s | {:.1f} MiB | {:.1f} MiB ({:+.1f}) | {:.1f} MiB ({:+.1f}) |\n", name, seconds, base,
               peak, peak - base, after, after - base);
}

} // namespace

void measureAttachmentUpload(int mebibytes, int rounds) {
    testing::TemporaryFolder folder;
    const fs::path file = folder / "clip.mov";
    {
        std::ofstream out(file, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int i = 0; i < mebibytes; ++i) {
            // Gives each byte (at * 131 + i) >> 3, cut to a char, so the file is not all zeros: at
            // = 8 in MiB 0 gives 1048 >> 3 = 131.
            for (std::size_t at = 0; at < block.size(); ++at) block[at] = static_cast<char>((at * 131 + i) >> 3);
            out << block;
        }
    }
    testing::LoopbackAcceptor service(discardAndAnswer);
    RunLoop loop;
    auto client = std::make_shared<BrainClient>(service.baseURL(), ClientIdentity{"linux", 1, "0", "bench", std::nullopt},
                                                BrainClient::Credentials{"access", "refresh", "device"},
                                                std::make_shared<CurlHttpTransport>());
    fmt::print("\n| upload of a {} MiB file, {} rounds | time each | base | peak | after |\n|---|---|---|---|---|\n",
               mebibytes, rounds);
    // Sent as the capture sends it now first, so that the other's memory left behind is not in its base.
    measure("streamed in pieces (now)", loop, client, file, rounds, uploadStreamed);
    measure("read whole, sent as one JSON text (before)", loop, client, file, rounds, uploadWhole);
}

} // namespace tarvo::bench
