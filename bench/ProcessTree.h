#pragma once

#include <sys/types.h>

#include <vector>

namespace tarvo::bench {

// The process and every process below it, by their parents in /proc.
std::vector<pid_t> processTree(pid_t root);

// The proportional set size of one process, in KiB: its share of the pages it shares.
long pssKilobytes(pid_t process);

} // namespace tarvo::bench
