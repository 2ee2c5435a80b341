#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "Platform/Process/ChildProcess.h"
#include "TarvoBase/FileDescriptor.h"

using namespace std::chrono_literals;
using tarvo::ChildProcess;
using tarvo::FileDescriptor;

namespace {

bool runs(pid_t process) {
    FILE* stat = std::fopen(("/proc/" + std::to_string(process) + "/stat").c_str(), "r");
    if (!stat) return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    if (!read) return false;
    const std::string text = line;
    const auto after = text.rfind(')');
    return after != std::string::npos && after + 2 < text.size() && text[after + 2] != 'Z';
}

bool endsWithin(pid_t process, std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (runs(process)) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace

// A child in a session of its own may leave what it started behind when it ends, in its group or
// gone into a session of its own: once it is reaped, that is given its moment and then killed.
// Nothing it did not start is touched.
TEST(ChildProcessTest, WhatAChildLeftBehindIsKilledAfterItsMoment) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    FileDescriptor ours(ends[0]);
    FileDescriptor theirs(ends[1]);
    ChildProcess child = ChildProcess::spawn(
        "/bin/sh", {"-c", "sleep 60 >/dev/null & echo $!; setsid sleep 60 >/dev/null & echo $!; exit 0"}, {.output = theirs.get()}, true);
    theirs.reset();
    std::string said;
    char chunk[64];
    for (ssize_t got; (got = ::read(ours.get(), chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(got));
    child.reap();
    const auto lineEnd = said.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << said;
    const pid_t inTheGroup = std::stoi(said.substr(0, lineEnd));
    const pid_t onItsOwn = std::stoi(said.substr(lineEnd + 1));
    ASSERT_TRUE(runs(inTheGroup));

    // Started apart, by the test: none of the child's.
    ChildProcess apart = ChildProcess::spawn("/bin/sleep", {"60"}, {}, true);

    const auto start = std::chrono::steady_clock::now();
    child.endWhatItStartedWithin(300ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_TRUE(endsWithin(inTheGroup, 5s));
    EXPECT_TRUE(endsWithin(onItsOwn, 5s));
    EXPECT_TRUE(runs(apart.pid()));
}
