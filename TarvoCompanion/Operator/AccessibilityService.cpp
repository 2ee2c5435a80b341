/*
 * Answers accessibility questions one at a time. `serve` reads one JSON question per line from
 * standard input, runs it on the AT-SPI worker's thread and waits on a promise for the answer. It
 * then writes that answer as one JSON line to standard output. `Answers` dispatches on the
 * "question" member. A snapshot walks the front window and installs the elements it kept in the
 * registry under the pid, so later describe, press, characterCount and focus questions find their
 * element there by id. Any exception thrown while answering becomes an `{"error": ...}` answer
 * rather than ending the loop.
 */
#include "TarvoCompanion/Operator/AccessibilityService.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <iostream>
#include <optional>
#include <string>

#include "Platform/AtSpi/AXUISource.h"
#include "Platform/AtSpi/AtSpiElement.h"
#include "Platform/AtSpi/AtSpiWorker.h"
#include "Platform/Process/AddressSpaceCap.h"
#include "TarvoBase/Json.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoCompanion/Operator/AXReader.h"
#include "TarvoCompanion/Operator/AXUIReads.h"
#include "TarvoCompanion/Operator/AccessibilityWire.h"
#include "TarvoCompanion/Operator/ElementRegistry.h"
#include "TarvoCore/Operator/Accessibility/AXWalk.h"

namespace tarvo {
namespace {

using AtSpiRegistry = ElementRegistry<AtSpiElement>;

// Judged from the element's role and subrole strings by `AXSnapshot::isSecure`, so the rule here
// is the same one a read applies.
bool isSecure(AXUISource& source, const AtSpiElement& element) {
    return AXSnapshot::isSecure(source.string(AXUISource::roleAttribute, element),
                                source.string(AXUISource::subroleAttribute, element));
}

// Whether the app's focused element is a password field; with none found, nobody can say it is not.
Json focusedSecret(AXUISource& source, std::int32_t pid) {
    // With no application for the pid, no focused element is asked for, and the answer is the same
    // "unfocused" as when the app has no focused element.
    const auto application = source.application(pid);
    const auto focused = application ? source.element("AXFocusedUIElement", *application) : std::nullopt;
    if (!focused) return Json{{"unfocused", true}};
    return Json{{"secret", isSecure(source, *focused)}};
}

// Everything here runs on the worker's thread.
class Answers {
public:
    // Dispatch order matters. Snapshot and windowCentre need only the pid, and focus without an id
    // asks about the app's focused element. Every other question needs an id the registry knows
    // for this pid; an unknown one answers "missing" before any other bus call. A known id with an
    // unhandled question name ends in the error answer. A member absent from the question makes
    // `at` throw, which `serve` turns into an error line.
    Json answer(const Json& question) {
        const std::string asked = question.at("question").get<std::string>();
        const auto pid = question.at("pid").get<std::int32_t>();
        if (asked == "snapshot") return snapshot(question, pid);
        if (asked == "windowCentre") return windowCentre(pid);
        if (asked == "focus" && !question.contains("id")) {
            AXUISource source;
            return focusedSecret(source, pid);
        }
        // Ids come from an earlier snapshot of the same pid, installed by `snapshot` below.
        const auto element = registry_.element(question.at("id").get<std::string>(), pid);
        if (!element) return Json{{"missing", true}};
        if (asked == "describe") return Json{{"target", AccessibilityWire::target(describe(*element))}};
        AXUISource source;
        if (asked == "press") return Json{{"press", AccessibilityWire::pressing(source.press(*element))}};
        if (asked == "characterCount") {
            const auto count = source.characterCount(*element);
            // A count the element does not give answers an empty object, not a zero.
            return count ? Json{{"count", *count}} : Json::object();
        }
        if (asked == "focus") {
            // A password field is never focused: the answer says secret and focus stays where it
            // was.
            if (isSecure(source, *element)) return Json{{"secret", true}};
            source.focus(*element);
            return Json{{"secret", false}};
        }
        return Json{{"error", "no such question: " + asked}};
    }

private:
    Json snapshot(const Json& question, std::int32_t pid) {
        const auto budget = question.at("budget").get<std::size_t>();
        const auto generation = question.at("generation").get<std::int64_t>();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(question.at("walkMilliseconds").get<std::int64_t>());
        // A word longer than the whole budget cannot fit one way or the other: one unit over it
        // keeps it too long. Names are cut well before that.
        AXUISource source(budget + 1, AXReader::walkBytes, deadline, static_cast<std::size_t>(AXReader::maxNodes),
                          AXReader::nameUnits);
        const auto application = source.application(pid);
        const auto window = application ? AXUIReads::frontWindow(source, *application) : std::nullopt;
        if (!window) return Json{{"window", false}};
        // The live elements are kept beside the tree so the registry can map each id in the read
        // back to its element.
        auto kept = AXWalk::buildKeeping<AtSpiElement>(source, *window, AXReader::maxDepth, AXReader::maxNodes);
        AXSnapshot read = AXSnapshot::serialize(kept.tree, std::string(), generation, budget);
        // A window larger than the walk may take is not all there even when its text fitted.
        read.truncated = read.truncated || kept.nodeLimitLeftOut || source.cutShort();
        // From here on, the ids in this read resolve for later describe, press, characterCount and
        // focus questions on this pid.
        registry_.install(pid, read, kept.elements);
        return Json{{"snapshot", AccessibilityWire::snapshot(read)}};
    }

    // Most attributes are read through an unbounded source. Only the shown text goes through a
    // source bounded to `AXUIReads::shownTextUnits`.
    static ActTarget describe(const AtSpiElement& target) {
        AXUISource source;
        ActTarget described;
        described.role = source.string(AXUISource::roleAttribute, target);
        described.subrole = source.string(AXUISource::subroleAttribute, target);
        described.title = source.string(AXUISource::titleAttribute, target);
        described.label = source.string(AXUISource::descriptionAttribute, target);
        described.enabled = source.boolean(AXUISource::enabledAttribute, target);
        if (const auto window = source.element("AXWindow", target))
            described.windowTitle = source.string(AXUISource::titleAttribute, *window);
        described.dialogText = AXUIReads::dialogText(source, target);
        AXUISource bounded(AXUIReads::shownTextUnits);
        described.shownText = AXUIReads::shownText(bounded, target);
        return described;
    }

    // Uses the app's focused window, not the front window a snapshot walks. For example, position
    // (100, 50) and size (800, 600) answer x = 100 + 400 = 500 and y = 50 + 300 = 350.
    static Json windowCentre(std::int32_t pid) {
        AXUISource source;
        const auto application = source.application(pid);
        const auto window = application ? source.element("AXFocusedWindow", *application) : std::nullopt;
        const auto position = window ? source.point("AXPosition", *window) : std::nullopt;
        const auto size = window ? source.size("AXSize", *window) : std::nullopt;
        if (!position || !size) return Json{{"window", false}};
        return Json{{"x", position->x + size->width / 2}, {"y", position->y + size->height / 2}};
    }

    // Lives as long as `Answers`, that is for the whole serve loop, and is touched only on the
    // worker's thread.
    AtSpiRegistry registry_;
};

} // namespace

int AccessibilityService::serve(const UserEnvironment& environment) {
    // The cap is applied before the worker and its bus connections start, so their memory counts
    // under it.
    AddressSpaceCap::apply(AccessibilityService::memoryLimit);
    const PlainLog::Destination log(PlainLog::verbosityOf(environment.logVerbosity));
    AtSpiWorker worker(AtSpiWorker::Buses::of(environment));
    Answers answers;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::promise<Json> answered;
        // The lambda captures `line` and `answered` by reference. The `get` below blocks until it
        // has run, so neither is overwritten nor leaves scope while the worker still uses them.
        worker.submit([&] {
            try {
                answered.set_value(answers.answer(Json::parse(line)));
            } catch (const std::exception& failure) {
                answered.set_value(Json{{"error", failure.what()}});
            }
        });
        const Json answer = answered.get_future().get();
        // An indent of -1 keeps each answer on a single line. The replace handler substitutes
        // invalid UTF-8 from an app's strings instead of throwing.
        std::cout << answer.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
        // A failed write ends the service with 1; end of input ends it with 0.
        if (!std::cout) return 1;
    }
    return 0;
}

} // namespace tarvo
