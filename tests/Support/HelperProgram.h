#pragma once

// What the helper programs beside the tests share: their script or state file, and how they
// wait for the signal that ends them.

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "TarvoBase/Json.h"
#include "TarvoBase/JsonReader.h"

#include <pthread.h>

namespace tarvo::testing {

// The JSON in `file`, which a helper program was given as its `what`; throws when it cannot be
// read or is not JSON.
inline Json jsonFile(const std::string& file, const std::string& what) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = JsonReader::parse(text.str());
    if (!in || !parsed) throw std::runtime_error("the " + what + " " + file + " is not readable JSON");
    return std::move(*parsed);
}

// SIGINT and SIGTERM, blocked on the calling thread and every thread it starts after, so that
// only a `sigwait` on the set that this answers takes them. Called before a helper program starts
// its threads.
inline sigset_t blockedStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    return stops;
}

} // namespace tarvo::testing
