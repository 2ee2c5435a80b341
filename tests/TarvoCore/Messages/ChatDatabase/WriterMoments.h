#pragma once

#include <functional>

#include "TarvoCore/Messages/ChatDatabase/ReadingMoments.h"

namespace tarvo::testing {

// What a test's writer does at the moments a reading may be written under.
class WriterMoments final : public ReadingMoments {
public:
    void emptiedLogShown() override {
        if (atEmptiedLogShown) atEmptiedLogShown();
    }

    std::function<void()> atEmptiedLogShown;
};

} // namespace tarvo::testing
