#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TarvoCore/Messages/ChatDatabase/ChatDatabaseClone.h"
#include "TarvoCore/Messages/ChatDatabase/LiveFiles.h"
#include "TarvoCore/Messages/ChatDatabase/LogFollower.h"
#include "TarvoCore/Messages/ChatDatabase/LogIndex.h"
#include "TarvoCore/Messages/ChatDatabase/LogReplay.h"
#include "TarvoCore/Messages/ChatDatabase/ReadingMoments.h"
#include "TarvoCore/Messages/ChatDatabase/SqliteConnection.h"
#include "TarvoCore/Ports/FileWatching.h"

namespace tarvo {

// The private copy of one live Messages database on which every reading runs, kept between
// readings and brought up to date at the cost of what changed: nothing when no live file
// changed; the frames the writer added to its "-wal" log since the last reading, their pages
// written into the copy's one database file; and once the writer has started its log over, the
// old log's frames that the copy had not yet taken, where they are still in the file and can be
// told from the new log's; and, where its follower saw the logs the writer ended since (started
// over, emptied, or removed closing the database), the pages they wrote, from the database file.
// A copy that cannot be brought forward that way is made afresh from the live database file,
// read once.
//
// While it copies, it holds a read transaction on the live database, as every reader of it
// does, so that the writer copies nothing back into the database file that the log does not
// hold, and the copy is a committed state however busy the writer. The live files are never
// written, and SQLite opens them only where it makes nothing beside them.
//
// The copy has no log of its own: its header says so, and counts each change for the
// connection kept open on it, which so keeps its statements prepared between readings.
//
// The copy lives in a folder of its own that only the user may enter, made at the first
// reading and removed with everything in it when this goes away.
//
// One copy is made for each live database by whoever owns it, and shared by every reader: it keeps
// readings one at a time, where two copies would not be, and a reading that let go of its
// descriptors of the live files while another held a snapshot on them would let go of that
// snapshot too.
class ChatDatabaseCopy {
public:
    // What a copy is made with.
    struct Options {
        // Where the copy is made: a folder of the program's own, so that a start can find what a
        // program that was killed left (a whole copy of the database each); empty, the temporary
        // folder.
        std::filesystem::path folder = {};
        // What the copy watches its live log with, so that it learns which pages each log wrote
        // before the writer starts it over, empties or removes it: without it, a reading after a
        // log the copy did not see whole copies the whole database file.
        std::shared_ptr<FileWatching> watching = nullptr;
        // Told where a reading may be written under; none, nobody.
        std::shared_ptr<ReadingMoments> moments = nullptr;
    };

    // Removes every copy in `folder`, for a start that knows no other program holds one there.
    // Answers how many it removed; never throws.
    static int removeCopiesIn(const std::filesystem::path& folder);

    ChatDatabaseCopy(std::string livePath, Options options)
        : livePath_(std::move(livePath)), options_(std::move(options)) {}
    ~ChatDatabaseCopy();
    ChatDatabaseCopy(const ChatDatabaseCopy&) = delete;
    ChatDatabaseCopy& operator=(const ChatDatabaseCopy&) = delete;

    // Brings the copy up to date and lends its connection, to one reading at a time. Throws
    // `ChatDatabaseFailure` (`notFound`; `permissionDenied` when the database file cannot be read;
    // `query` when its log or index stands but cannot be read, or the live files changed under
    // every attempt to copy them) or the file system's error when the folder cannot be made.
    ChatDatabaseClone lend();

    // Why the live database file cannot be read as a database at all ("no file there", "not a
    // file", the system's reason it cannot be opened, "not a database SQLite can read"), or
    // nothing when it can: a regular file that opens for reading and begins as every SQLite
    // database does. Whatever a writer does to the file, that beginning stays, so a file caught in
    // the middle of a checkpoint or a commit is still readable; whether what it holds has the
    // shape the readers need is a reading's business. Looked at between readings, since closing
    // any descriptor of the file would let go of the locks a reading's snapshot holds on it.
    std::optional<std::string> whyUnreadable();

private:
    // What the copy's database file holds: the live database as the database file `database`
    // and the log `log` gave it, that log taken up to `position`, or no log at all.
    struct Holding {
        LiveFiles::Mark database;
        LiveFiles::Mark log;
        std::optional<LogReplay::Position> position;
        // The page each frame of the log up to `position` wrote.
        std::vector<std::uint32_t> framePages;
        // With no log: the one the writer emptied last, when the copy holds what it left.
        std::optional<LogIndex::Emptied> emptied;
        // The two files, kept open so that no file made after one is removed takes its identity.
        FileDescriptor databaseFile;
        FileDescriptor logFile;
    };

    // How an attempt brings the copy forward to the live files.
    enum class Basis {
        // Going on in the live log from a place the copy held.
        logGoesOn,
        // From the pages the follower saw written by the logs ended since, then the live log from
        // its start, or the database file alone where there is none.
        followed,
        // Nothing changed: no log, and the database file as the copy left it.
        unchanged,
        // From the pages the writer's index lists of the log it emptied.
        emptiedLogTaken,
        // From the whole database file.
        afresh,
    };

    // The whole reads of the database file a reading may still make.
    enum class WholeReads {
        one,
        // The one it made held no snapshot: one more, under a snapshot.
        oneUnderASnapshot,
        none,
    };

    // One attempt at bringing the copy up to the live files, from one look at them.
    struct Attempt {
        explicit Attempt(LiveFiles files) : live(std::move(files)) {}

        // What the copy held before; unsound until it is written through.
        std::optional<Holding> held;
        LiveFiles live;
        std::optional<SqliteConnection> snapshot;
        LiveFiles::Marks before;
        std::optional<LogReplay::Position> logStart;
        FileDescriptor target;
        LogReplay::Writes writes;
        Basis basis = Basis::afresh;
        // Where in the live log the copy goes on; nothing when there is no log to take.
        std::optional<LogReplay::Position> from;
        // With no log: the one the writer emptied, when the copy took what it left.
        std::optional<LogIndex::Emptied> emptied;
        // How far the log was taken, and the page each of its frames taken wrote.
        std::optional<LogReplay::Position> taken;
        std::vector<std::uint32_t> framePages;
    };

    void bringUpToDate();
    // Throws, leaving the copy as it is, where one of the live files stands but cannot be read.
    void refusesAFileItCannotRead(const LiveFiles& live);
    // False when the live files changed, while they were copied, in a way that leaves the copy
    // behind or unsound.
    bool copy(LiveFiles live);
    // Looks at the live files under a snapshot, with what the copy held.
    Attempt startAttempt(LiveFiles live);
    // Chooses how the copy is brought forward, taking what the logs ended since wrote where it can.
    void choosesTheBasis(Attempt& attempt);
    // Throws, leaving the copy to the next reading, where this one may not read the whole database
    // file: it read it as often as it may already, or a writer is writing it.
    void leavesAChangingFileToTheNextReading(const Attempt& attempt) const;
    // Copies the whole database file, and says why where a copy was made before.
    void makesItAfresh(Attempt& attempt);
    // Takes the live log's committed frames from where the copy goes on. False when the log went
    // on elsewhere meanwhile; the copy then holds what it may take again.
    bool replaysTheLog(Attempt& attempt);
    // Whether what was taken is one state of the database, now that the live files look as
    // `after` shows them.
    bool isAStateOfTheDatabase(Attempt& attempt, const LiveFiles::Marks& after);
    // Holds what was taken, and opens the connection when it is up to date with the live files.
    bool holdsWhatWasTaken(Attempt& attempt, const LiveFiles::Marks& after);
    // Whether the copy lacks rows that the live database, unchanged since the attempt began, holds.
    bool lacksWhatTheLiveDatabaseHolds(Attempt& attempt) const;
    // Where in the live log the copy, as it is, goes on: nothing when it must be made afresh.
    static std::optional<LogReplay::Position> goingOn(const std::optional<Holding>& held, const LiveFiles& live,
                                                      const LiveFiles::Marks& now,
                                                      const std::optional<LogReplay::Position>& logStart,
                                                      const FileDescriptor& copy, LogReplay::Writes& writes);
    // Takes the old log's frames after the copy's that the log started over as `fresh` still
    // holds, when they can be told apart: the database file holds every frame of the old log
    // now, and the copy must too before it goes on with the new one.
    static bool takesTheRestOfTheOldLog(const FileDescriptor& log, const Holding& held, const LiveFiles::Marks& now,
                                        const LogReplay::Position& fresh, const FileDescriptor& copy,
                                        LogReplay::Writes& writes);
    // Takes from the live database file the pages written by the frames after the copy's of a
    // log the writer has emptied since, where its index still lists them: the database file then
    // holds the whole old log, and the copy is that file.
    // Answers the log emptied, or nothing.
    std::optional<LogIndex::Emptied> takesWhatTheEmptiedLogHeld(const LiveFiles& live, const Holding& held,
                                                                const LiveFiles::Marks& now,
                                                                const FileDescriptor& copy,
                                                                LogReplay::Writes& writes) const;
    // Takes from the live database file the pages written by every commit after the copy's place
    // in the logs the writer has ended since (started over, emptied or removed), as the follower
    // of the log saw them; the copy then goes on from the start of the log the file holds now, or
    // is the database file when it holds none.
    bool takesWhatTheFollowerSaw(const LiveFiles& live, const Holding& held, const LiveFiles::Marks& now,
                                 const FileDescriptor& copy, LogReplay::Writes& writes);
    // Holds `holding`, and has the log followed from its place.
    void hold(const LiveFiles& live, Holding holding, std::int64_t databasePages);
    // Why a copy that held `held` cannot be brought forward to the live files as `now` shows them.
    static std::string whyMadeAfresh(const Holding& held, const LiveFiles::Marks& now, const FileDescriptor& copy);
    // Tells the connection that the copy changed, and forgets the columns and the facts of the
    // tables when its schema did.
    void markChanged(const FileDescriptor& copy, const LiveFiles::Mark& database);
    std::filesystem::path copyPath() const;
    void makeFolder();
    void forget();

    std::mutex mutex_;
    std::string livePath_;
    // Its watching kept for as long as the watch is: a watch may not outlive its watcher.
    Options options_;
    std::filesystem::path folder_;
    // What the live files looked like when the copy last matched them.
    std::optional<LiveFiles::Marks> matched_;
    std::optional<Holding> holding_;
    // The live database file and the schema version the kept columns were read from.
    std::string schemaMark_;
    std::uint32_t changes_ = 0;
    // Whole reads of the database file the reading under way may still make, and whether one was
    // made before.
    WholeReads wholeReadsLeft_ = WholeReads::none;
    bool madeBefore_ = false;
    // Whether the reading under way began with no copy, the last reading having dropped it.
    bool dropped_ = false;
    // The live file that could not be read, and why, as last said.
    std::optional<std::string> unreadableSaid_;
    std::optional<SqliteConnection> connection_;
    ChatDatabaseClone::Kept kept_;
    std::shared_ptr<LogFollower> follower_;
    std::unique_ptr<FileWatching::Watch> watch_;
};

} // namespace tarvo
