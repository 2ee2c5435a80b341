#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TarvoBase/LogSink.h"

namespace tarvo {

// One (subsystem, category) of the named log. Every logger writes to the process's one sink.
class Logger {
public:
    Logger(std::string subsystem, std::string category)
        : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    bool isEnabled(LogLevel level) const { return sink()->isEnabled(subsystem_, category_, level); }

    // `makeArguments` runs only when the level is on, so a disabled line builds nothing.
    template <typename MakeArguments>
    void log(LogLevel level, std::string_view format, MakeArguments makeArguments) const {
        const std::shared_ptr<LogSink> current = sink();
        if (!current->isEnabled(subsystem_, category_, level)) return;
        current->write(LogEntry{subsystem_, category_, level, std::string(format), makeArguments()});
    }

    void log(LogLevel level, std::string_view format) const {
        log(level, format, [] { return std::vector<LogArgument>{}; });
    }

    // Where every logger writes: standard error, unless a destination is made.
    static std::shared_ptr<LogSink> sink();

    // Every logger writes to `sink` for as long as this lives; when it goes, the sink before it
    // holds again. Made and ended in order on one thread, as scopes are.
    class Destination {
    public:
        explicit Destination(std::shared_ptr<LogSink> sink);
        ~Destination();
        Destination(const Destination&) = delete;
        Destination& operator=(const Destination&) = delete;

    private:
        std::shared_ptr<LogSink> previous_;
    };

private:
    std::string subsystem_;
    std::string category_;
};

} // namespace tarvo
