#pragma once

#include <sys/types.h>

#include "TarvoBase/FileDescriptor.h"

namespace tarvo {

// A handle (pidfd) on the process that has the number `process` now, or a closed one, with errno
// set, where none has it. Signals sent through the handle reach that process or none, however
// the number is handed on later; the handle becomes readable once the process has ended.
FileDescriptor openProcessHandle(pid_t process);

} // namespace tarvo
