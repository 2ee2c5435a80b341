/*
 * Lists the regular files under a folder whose names match a query, for
 * `MacFileOperator::listedFolder`. `probe` first checks that the folder opens: a refusal becomes
 * the protected-folder sentence and any other failure the no-folder sentence. `Walk` then gathers
 * matches depth first, counting visible entries against the visit limit. `FolderAccess::newest`
 * keeps up to the asked number, and the result is also marked truncated when the walk stopped at
 * its limit.
 */
#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "Platform/Files/FolderEntry.h"
#include "Platform/Files/MacFileOperator.h"
#include "TarvoCore/Operator/Files/FolderAccess.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// The folder's entries depth first, as far as the visit limit; an entry that cannot be read is
// passed over, never fatal.
class Walk {
public:
    explicit Walk(const std::string& query) : query_(query) {}

    void visit(const fs::path& folder, int level) {
        std::error_code failed;
        fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, failed);
        // A failed step ends this folder's loop but keeps what was already found; other folders go
        // on.
        for (const fs::directory_iterator end; !failed && entries != end; entries.increment(failed)) {
            if (reachedLimit) return;
            const fs::path path = entries->path();
            const std::string name = path.filename().string();
            if (FolderEntry::isHidden(name)) continue;
            // Hidden entries are skipped before counting, so they never use up the limit. Once it
            // is reached, the check at the loop's top ends every enclosing level's loop as well.
            if (visits_ == MacFileOperator::visitLimit) {
                reachedLimit = true;
                return;
            }
            ++visits_;
            // Deeper entries still count as visits but are neither listed nor entered. For
            // example, in path/a/b/c/file, `file` is at level 4, so it is counted and skipped.
            if (level > MacFileOperator::deepestLevel) continue;
            const auto status = FolderEntry::status(path);
            if (!status) continue;
            if (S_ISDIR(status->st_mode)) {
                // A package is neither entered nor listed, since only regular files reach `found`.
                if (!FolderEntry::isPackage(name)) visit(path, level + 1);
                continue;
            }
            if (!S_ISREG(status->st_mode) || !FolderAccess::matches(name, query_)) continue;
            found.push_back(FolderEntry::found(path, *status));
        }
    }

    std::vector<FolderAccess::Found> found;
    bool reachedLimit = false;

private:
    // A reference: the walk must not outlive the query string it was made with.
    const std::string& query_;
    int visits_ = 0;
};

void probe(const std::string& path, const std::string& home) {
    std::error_code failed;
    fs::directory_iterator entries(path, failed);
    // Only whether the folder opens is tested; the iterator is dropped.
    if (!failed) return;
    if (FolderAccess::isRefusal(std::system_error(failed))) {
        throw OperatorPortFailure(FolderAccess::refusedSentence(FolderAccess::protectedFolder(path + "/", home)));
    }
    throw OperatorPortFailure(std::string(MacFileOperator::noFolderSentence));
}

} // namespace

FoundFiles MacFileOperator::listedFolder(const std::string& path, const std::string& query, std::int64_t limit,
                                         const std::string& home) {
    probe(path, home);
    Walk walk(query);
    walk.visit(path, 1);
    // A limit of 0 or below keeps 1; one beyond `int`'s range keeps `int`'s maximum.
    const int kept = static_cast<int>(std::clamp<std::int64_t>(limit, 1, std::numeric_limits<int>::max()));
    FoundFiles files = FolderAccess::newest(std::move(walk.found), kept);
    files.truncated = files.truncated || walk.reachedLimit;
    return files;
}

} // namespace tarvo
