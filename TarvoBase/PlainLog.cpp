/*
 * Formats and sends the process's log lines. Each call goes through writeAt, which reads the
 * verbosity without the lock, makes the text one line and then, under the mutex, hands it to the
 * current destination's sink or to standard error. Destinations form a stack through previous_:
 * making one pushes it and sets the verbosity, ending one pops it and restores the verbosity of
 * the one below. verbosityOf turns a TARVO_LOG value into a verbosity.
 */
#include "TarvoBase/PlainLog.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "TarvoBase/LogText.h"

namespace tarvo {
namespace {

// The break is added to a copy so that one fwrite call carries the line and its break together.
void writeToStandardError(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Guards the destination's change against a line being written to it from another thread.
std::mutex& destinationMutex() {
    static std::mutex mutex;
    return mutex;
}

const PlainLog::Destination*& currentDestination() {
    static const PlainLog::Destination* destination = nullptr;
    return destination;
}

// Read without the lock by the many lines that are not written.
std::atomic<PlainLog::Verbosity>& currentVerbosity() {
    static std::atomic<PlainLog::Verbosity> verbosity{PlainLog::Verbosity::info};
    return verbosity;
}

} // namespace

// An empty sink falls back to standard error, so a destination made only to set the verbosity
// still writes somewhere.
PlainLog::Destination::Destination(Verbosity verbosity, Sink sink)
    : verbosity_(verbosity), sink_(sink ? std::move(sink) : Sink(writeToStandardError)) {
    const std::lock_guard lock(destinationMutex());
    previous_ = currentDestination();
    currentDestination() = this;
    currentVerbosity() = verbosity_;
}

PlainLog::Destination::~Destination() {
    const std::lock_guard lock(destinationMutex());
    currentDestination() = previous_;
    // With no earlier destination, the verbosity returns to info, the level lines are written at
    // when there is none.
    currentVerbosity() = previous_ ? previous_->verbosity_ : Verbosity::info;
}

void PlainLog::writeAt(Verbosity level, std::string_view line) {
    // Filtered lines stop here, before formatting or locking, so a debug line that is not written
    // costs one atomic load.
    if (!writes(level)) return;
    const std::string oneLine = LogText::oneLine(line);
    const std::lock_guard lock(destinationMutex());
    // The lock is held while the sink runs, so its destination cannot end mid-call. A sink must
    // not write through PlainLog itself, because the mutex is not recursive.
    if (const Destination* destination = currentDestination()) destination->sink_(oneLine);
    else writeToStandardError(oneLine);
}

void PlainLog::write(std::string_view line) { writeAt(Verbosity::info, line); }

void PlainLog::error(std::string_view line) { writeAt(Verbosity::error, line); }

void PlainLog::debug(std::string_view line) { writeAt(Verbosity::debug, line); }

// Relies on the enum order error < info < debug. At info, error and info lines are written and
// debug lines are not.
bool PlainLog::writes(Verbosity level) { return level <= currentVerbosity().load(); }

std::optional<PlainLog::Verbosity> PlainLog::verbosityNamed(std::string_view name) {
    if (name == "error") return Verbosity::error;
    if (name == "info") return Verbosity::info;
    if (name == "debug") return Verbosity::debug;
    return std::nullopt;
}

PlainLog::Verbosity PlainLog::verbosityOf(std::string_view value) {
    if (value.empty()) return Verbosity::info;
    if (const auto named = verbosityNamed(value)) return *named;
    // Sent at error level, which every verbosity writes, so the bad value is always reported.
    error("tarvo: TARVO_LOG is \"" + std::string(value) + "\", not error, info or debug — logging at info");
    return Verbosity::info;
}

} // namespace tarvo
