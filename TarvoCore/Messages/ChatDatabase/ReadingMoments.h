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
    // A look at the live log has taken the log file's size, and is still to read what it holds.
    virtual void logSizeTaken() = 0;
    // The pages the logs ended since wrote are known, and are still to be taken from the live
    // database file.
    virtual void pagesToTakeKnown() = 0;
    // The live database file has been copied whole, and whether it changed meanwhile is still to
    // be told.
    virtual void databaseFileCopied() = 0;
    // A log begun meanwhile stands without its index, which the reading is waiting for.
    virtual void indexAwaited() = 0;
};

} // namespace tarvo
