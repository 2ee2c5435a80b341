#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "TarvoBase/FileDescriptor.h"

namespace tarvo {

// Folders that belong to this program alone, inside a folder of the user's own (the session's
// runtime folder, say), and the files written in them. Each folder is checked to be a real
// folder (never a link), owned by the user and open to nobody else (0700) before anything is done
// in it, and every file is named relative to the folder checked, so that no link planted by
// someone else is followed.
class PrivateFolder {
public:
    // A folder that is not safe to write in; the text says why.
    class Unsafe : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    PrivateFolder() = delete;

    // A folder of the program's own (its data, settings, cache, staging folders): made, with each
    // missing folder above it, for the user alone (0700, whatever the umask); one found open to
    // others is narrowed to 0700 through the folder opened, and the log says so. A link in its
    // place is never followed nor narrowed but left as it is, with a line; a folder of another
    // user or a shared sticky one is left too. Throws std::system_error.
    static void make(const std::filesystem::path& folder);

    // The folder `make` makes, opened (without following a link) to be worked in through the
    // descriptor. Throws `Unsafe` when a link or anything but a folder of this user's is in its
    // place, std::system_error when a call fails.
    static FileDescriptor open(const std::filesystem::path& folder);

    // The user's folder, made (with its parents) when `make` is true and it is missing. It is the
    // system's or the user's own choice, so a link to it is followed. Throws `Unsafe` for a path
    // that is not absolute, std::system_error when a call fails.
    static FileDescriptor openUserFolder(const std::filesystem::path& userFolder, bool make);

    // The folder `name` in `parent` (known to the user as `path`), made first when `make` is
    // true. Throws `Unsafe` when it is not a folder of the user's that nobody else can enter,
    // std::system_error when a call fails.
    static FileDescriptor ownFolder(const FileDescriptor& parent, const std::string& name,
                                    const std::filesystem::path& path, bool make);

    // The folder `below` inside the user's folder `userFolder` (whose link is followed, as in
    // `openUserFolder`), each piece of it made open to others' reading (0755) when `make` is true
    // and it is missing: a folder of the user's where other programs of the user read what this
    // one puts (a browser's hosts, the desktop's icons). Throws `Unsafe` when a piece below
    // `userFolder` is a link or anything but a folder of this user's, std::system_error when a
    // call fails (ENOENT for a piece missing).
    static FileDescriptor sharedFolder(const std::filesystem::path& userFolder, const std::filesystem::path& below,
                                       bool make);

    // The file `name` in `folder` (known to the user as `path`), made for the user alone when it is
    // missing, opened with `flags`. Throws `Unsafe` when a link is in its place (never followed)
    // or it is another user's, std::system_error when a call fails.
    static FileDescriptor ownFile(const FileDescriptor& folder, const std::string& name,
                                  const std::filesystem::path& path, int flags);

    // Removes the entry `name` in `folder` and, for a folder, everything in it; a link is removed,
    // never followed. False when something could not be removed.
    static bool removeEntry(const FileDescriptor& folder, const std::string& name);

    // Writes `data` under `name` in `folder`, readable by its owner only, replacing what was
    // there: the file appears whole under its name or not at all. Throws std::system_error.
    static void writeReplacing(const FileDescriptor& folder, const std::string& name, std::string_view data);
};

} // namespace tarvo
