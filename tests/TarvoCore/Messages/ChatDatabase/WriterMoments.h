#pragma once

#include <functional>
#include <utility>

#include "TarvoCore/Messages/ChatDatabase/ReadingMoments.h"

namespace tarvo::testing {

// What a test's writer does at the moments a reading may be written under: at every such moment,
// or at the next one only.
class WriterMoments final : public ReadingMoments {
public:
    void emptiedLogShown() override {
        if (atEmptiedLogShown) atEmptiedLogShown();
    }
    void logSizeTaken() override {
        if (const std::function<void()> once = std::exchange(onceAtLogSizeTaken, {})) once();
    }

    void pagesToTakeKnown() override {
        if (const std::function<void()> once = std::exchange(onceAtPagesToTakeKnown, {})) once();
    }
    void databaseFileCopied() override {
        ++wholeCopies;
        if (const std::function<void()> once = std::exchange(onceAtDatabaseFileCopied, {})) once();
    }
    void indexAwaited() override {
        if (const std::function<void()> once = std::exchange(onceAtIndexAwaited, {})) once();
    }

    std::function<void()> atEmptiedLogShown;
    std::function<void()> onceAtLogSizeTaken;
    std::function<void()> onceAtPagesToTakeKnown;
    std::function<void()> onceAtDatabaseFileCopied;
    std::function<void()> onceAtIndexAwaited;
    int wholeCopies = 0;
};

} // namespace tarvo::testing
