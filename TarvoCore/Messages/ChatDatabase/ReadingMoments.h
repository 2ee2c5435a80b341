#pragma once

namespace tarvo {

// Told when a reading of the copy is where a writer of the live database may write under it
// unseen, so that a writer can be made to write just there.
class ReadingMoments {
public:
    virtual ~ReadingMoments() = default;

    // The index has shown the live log emptied, and the list of what that log wrote is still to
    // be read.
    virtual void emptiedLogShown() = 0;
};

} // namespace tarvo
