// The fixture chat app served as a WhatsApp page of its own, for tools/try.sh:
//
//   tarvo-chat-app --page FILE --state FILE --record FILE [--port N]
//
// It prints the address it serves at (on 127.0.0.1) as the first line of its standard output,
// starts the page from the state file (see ChatAppServer.h) with a phone's scan already given,
// writes each thing the page saw into the record as one JSON line, and runs until SIGINT or
// SIGTERM, then exits 0.

#include <csignal>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>


#include "Support/ChatAppServer.h"
#include "Support/HelperProgram.h"

namespace {

std::optional<std::map<std::string, std::string>> options(int argc, char** argv) {
    std::map<std::string, std::string> chosen;
    for (int i = 1; i + 1 < argc; i += 2) chosen[argv[i]] = argv[i + 1];
    if (argc % 2 == 0 || !chosen.contains("--page") || !chosen.contains("--state") || !chosen.contains("--record")) {
        return std::nullopt;
    }
    return chosen;
}

} // namespace

int main(int argc, char** argv) {
    const auto chosen = options(argc, argv);
    if (!chosen) {
        std::cerr << "usage: tarvo-chat-app --page FILE --state FILE --record FILE [--port N]\n";
        return 2;
    }
    const sigset_t stops = tarvo::testing::blockedStopSignals();
    try {
        const int port = chosen->contains("--port") ? std::stoi(chosen->at("--port")) : 0;
        tarvo::testing::ChatAppServer server(chosen->at("--page"),
                                            tarvo::testing::jsonFile(chosen->at("--state"), "state"), port);
        server.scan();
        std::ofstream record(chosen->at("--record"), std::ios::trunc);
        std::cout << server.address() << std::endl;
        std::size_t written = 0;
        const timespec step{0, 200'000'000};
        for (;;) {
            const std::vector<tarvo::Json> seen = server.record();
            for (; written < seen.size(); ++written) record << seen[written].dump() << '\n' << std::flush;
            if (sigtimedwait(&stops, nullptr, &step) > 0) break;
        }
    } catch (const std::exception& failure) {
        std::cerr << "tarvo-chat-app: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
