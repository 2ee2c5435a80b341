#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace tarvo {

// The process's plain log: one line per call, written as given (never used as a format
// pattern), with its line breaks and control characters escaped so no text in it starts a line.
// Every caller writes the whole line, beginning with "tarvo: ". How much is written is the
// destination's: errors only, or also what the program does (the default), or also the steps
// that are only of use to whoever debugs it. The named log's lines go by the same verbosity.
class PlainLog {
public:
    using Sink = std::function<void(std::string_view line)>;
    enum class Verbosity { error, info, debug };

    // What the program does.
    static void write(std::string_view line);
    // What failed.
    static void error(std::string_view line);
    // A step only whoever debugs the program needs.
    static void debug(std::string_view line);

    // Whether a line of `level` is written now.
    static bool writes(Verbosity level);

    // "error", "info" or "debug"; nothing for anything else.
    static std::optional<Verbosity> verbosityNamed(std::string_view name);
    // The verbosity TARVO_LOG's value names: info when it is empty, and when it names none, which
    // is said.
    static Verbosity verbosityOf(std::string_view value);

    // Where lines go, and how many, for as long as it lives: the entry point makes one for the
    // process's life from what the user asked, a test one that hears the lines. Without one, lines
    // of the default verbosity go to standard error; when one goes, the one made before it holds
    // again. Made and ended in order on one thread, as scopes are.
    class Destination {
    public:
        explicit Destination(Verbosity verbosity, Sink sink = {});
        ~Destination();
        Destination(const Destination&) = delete;
        Destination& operator=(const Destination&) = delete;

    private:
        friend class PlainLog;
        Verbosity verbosity_;
        Sink sink_;
        const Destination* previous_;
    };

private:
    static void writeAt(Verbosity level, std::string_view line);
};

} // namespace tarvo
