#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/UserEnvironment.h"
#include "TarvoCompanion/Control/CommandLine.h"
#include "TarvoCore/Ports/SingleInstance.h"

namespace tarvo {

// The companion started as the reader of one document, or of the accessibility bus, which the
// companion asks: nothing else of the program runs.
std::optional<int> servedAsHelper(int argc, char** argv);

// Standard error, as much of it as the user asked for, for as long as the program runs.
PlainLog::Destination startTheLog(const UserEnvironment& environment);

// Where the claim to be the one running copy is kept; nothing, said once, where no folder is named.
std::optional<std::filesystem::path> instanceFolderOf(const UserEnvironment& environment);

// A command for the running copy goes to it; the person at this command, when its input is a
// terminal, answers what the running copy asks.
std::optional<int> askTheRunningCopy(const CommandLine& commandLine, SingleInstance& instance);

// The program's own file, which a relaunch starts again; argv[0] may be a bare name.
std::string ownExecutable(const char* invokedAs);

} // namespace tarvo
