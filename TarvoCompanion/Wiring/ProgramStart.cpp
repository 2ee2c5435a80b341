/*
 * Steps taken before the companion proper starts: serving as a helper process, routing the logs,
 * finding the single-instance folder, forwarding a command to a running copy, and naming the
 * program's own file.
 */
#include "TarvoCompanion/Wiring/ProgramStart.h"

#include <iostream>
#include <system_error>

#include "Platform/Documents/DocumentReader.h"
#include "Platform/GLib/GLibMessages.h"
#include "Platform/Program/LinuxSingleInstance.h"
#include "Platform/Program/TerminalInput.h"
#include "TarvoCompanion/Operator/AccessibilityProcess.h"
#include "TarvoCompanion/Operator/AccessibilityService.h"

namespace tarvo {

std::optional<int> servedAsHelper(int argc, char** argv) {
    // A document reader is started as program, argument and document, exactly three arguments; the
    // accessibility service takes exactly two.
    if (argc == 3 && argv[1] == DocumentReader::argument) return DocumentReader::serve(argv[2]);
    if (argc == 2 && argv[1] == AccessibilityProcess::argument) return AccessibilityService::serve(UserEnvironment::read());
    // Nothing here means the caller goes on to run the companion itself.
    return std::nullopt;
}

PlainLog::Destination startTheLog(const UserEnvironment& environment) {
    // GTK and the libraries under it speak through GLib: their lines too begin "tarvo: ".
    GLibMessages::intoPlainLog();
    return PlainLog::Destination(PlainLog::verbosityOf(environment.logVerbosity));
}

std::optional<std::filesystem::path> instanceFolderOf(const UserEnvironment& environment) {
    auto folder = LinuxSingleInstance::defaultFolder(environment.runtimeDir.c_str(), environment.dataHome.c_str(),
                                                     environment.home.c_str());
    if (!folder) {
        PlainLog::error("tarvo: neither XDG_RUNTIME_DIR, XDG_DATA_HOME nor HOME names an absolute folder — cannot "
                        "make sure that Tarvo runs only once");
    }
    // The folder is returned even when it is empty, after the error has been logged.
    return folder;
}

std::optional<int> askTheRunningCopy(const CommandLine& commandLine, SingleInstance& instance) {
    const TerminalInput terminal;
    CommandLine::ReadLine typed;
    // When input is not a terminal, typed stays empty and no answer can be read from here.
    if (terminal.isTerminal()) typed = [terminal](auto deadline) { return terminal.line(deadline); };
    return commandLine.askRunningCopy(instance, std::cout, std::cerr, typed);
}

std::string ownExecutable(const char* invokedAs) {
    std::error_code failed;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", failed);
    // If /proc/self/exe cannot be read, the function falls back to invokedAs unchanged.
    return failed ? std::string(invokedAs) : path.string();
}

} // namespace tarvo
