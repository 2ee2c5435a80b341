#include "Platform/Process/ProcessHandle.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace tarvo {

FileDescriptor openProcessHandle(pid_t process) {
    // Called directly: this C library's header declares pidfd_open without C linkage.
    return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, process, 0)));
}

} // namespace tarvo
