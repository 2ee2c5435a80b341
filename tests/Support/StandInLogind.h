#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "Support/StandInBusConnection.h"

namespace tarvo::testing {

// A stand-in for logind on a private bus: it owns logind's name, names one session as the
// caller's own, shows that session's properties, and emits the signals and property changes the
// test asks for.
class StandInLogind {
public:
    static constexpr const char* sessionPath = "/org/freedesktop/login1/session/_31";
    static constexpr const char* otherSessionPath = "/org/freedesktop/login1/session/_32";

    // What the own session shows; a property that is nothing cannot be read.
    struct Session {
        std::optional<bool> lockedHint = false;
        std::optional<bool> active = true;
        std::optional<std::string> seat = "seat0";
        std::optional<bool> idleHint = false;
        std::optional<std::uint64_t> idleSinceHint = 0;
    };

    // Throws when it cannot connect or own the name.
    explicit StandInLogind(const std::string& busAddress);

    StandInLogind(const StandInLogind&) = delete;
    StandInLogind& operator=(const StandInLogind&) = delete;

    // How many times a client asked which session is its own.
    int sessionQuestions() const { return sessionQuestions_; }

    void prepareForSleep(bool sleeping);
    // Lock or Unlock on `path`.
    void emit(const char* member, const char* path = sessionPath);
    // Changes a property of the own session (LockedHint, Active or IdleHint) and says so.
    void change(const char* property, bool value);
    // Shows `session` from now on, without a word; nothing: no session is the caller's.
    void show(std::optional<Session> session);

private:
    static int getSession(sd_bus_message* call, void* self, sd_bus_error* error);
    static int property(sd_bus* bus, const char* path, const char* interface, const char* name,
                        sd_bus_message* reply, void* self, sd_bus_error* error);

    // Touched only with the connection locked.
    std::optional<Session> session_ = Session{};
    std::atomic<int> sessionQuestions_ = 0;
    // Goes first, and no handler runs after.
    StandInBusConnection connection_;
};

} // namespace tarvo::testing
