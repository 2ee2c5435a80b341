/*
 * Keeps the process-wide sink in a function-local static behind one mutex; a `Destination` swaps
 * its sink in and restores the one before it when destroyed.
 */
#include "TarvoBase/Logger.h"

#include <mutex>
#include <utility>

#include "TarvoBase/StandardErrorLogSink.h"

namespace tarvo {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<LogSink>& currentSink() {
    // Starts as standard error, so logging works before any destination is made.
    static std::shared_ptr<LogSink> sink = std::make_shared<StandardErrorLogSink>();
    return sink;
}

} // namespace

Logger::Destination::Destination(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(sinkMutex());
    previous_ = std::exchange(currentSink(), std::move(sink));
}

Logger::Destination::~Destination() {
    std::lock_guard lock(sinkMutex());
    currentSink() = std::move(previous_);
}

std::shared_ptr<LogSink> Logger::sink() {
    std::lock_guard lock(sinkMutex());
    // A copy of the shared pointer is returned, so a sink swapped out during a write stays alive
    // until that write ends.
    return currentSink();
}

} // namespace tarvo
