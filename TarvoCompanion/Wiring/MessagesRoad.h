#pragma once

#include <filesystem>
#include <memory>

#include "TarvoBase/UserEnvironment.h"
#include "TarvoCore/Ports/ContactStore.h"
#include "TarvoCore/Ports/FileWatching.h"

namespace tarvo {

// The private copies of the Messages database go in the program's own cache folder. Only the
// copy of the program that holds the single-instance lock gets here, so whatever copies are there
// were left by a program that was killed, and each is a whole copy of the database. Answers the
// folder; empty, the temporary folder.
std::filesystem::path keepDatabaseCopiesApart(const UserEnvironment& environment);

// The copies learn which pages each log of the Messages database wrote by following the log as it
// is written: a writer that starts its log over, empties or removes it between two readings costs
// a reading then only what it wrote, where without it the reading copies the whole database file.
std::shared_ptr<FileWatching> databaseLogWatching();

// Without a folder for it there is no contacts file, and senders go unnamed.
std::shared_ptr<ContactStore> contactStore(const UserEnvironment& environment);

} // namespace tarvo
