#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoBase/PlainLog.h"

namespace tarvo::testing {

// Collects the plain log's lines for as long as it lives.
class CapturedPlainLog {
public:
    // Every line down to `verbosity`: debug unless a test checks what a user's own log says.
    explicit CapturedPlainLog(PlainLog::Verbosity verbosity = PlainLog::Verbosity::debug)
        : destination_(verbosity, [this](std::string_view line) {
              std::lock_guard lock(mutex_);
              lines_.emplace_back(line);
          }) {}

    CapturedPlainLog(const CapturedPlainLog&) = delete;
    CapturedPlainLog& operator=(const CapturedPlainLog&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    // Last, so it stops sending lines here before the lines are gone.
    PlainLog::Destination destination_;
};

} // namespace tarvo::testing
