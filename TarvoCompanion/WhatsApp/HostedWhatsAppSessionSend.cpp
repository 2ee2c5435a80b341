/*
 * Sends a reply into a WhatsApp Web conversation through page scripts, files first and then words,
 * and finds out whether a message went when a script was cut off. send checks that the page is
 * linked, probing again when the last probe is more than 40 s old, then runs sendHoldingThePage
 * while holding the page. That method opens the conversation, falling back on a deep link polled
 * for up to 40 rounds, confirms it, and records pageGeneration_. Each file and then the words go
 * only while that generation is unchanged; loadDeepLink bumps it. lookBeforePressing records the
 * conversation's own message IDs before pressing, and showsSent and showsSentOnceBack later look
 * for a new one to settle an uncertain send.
 */
#include <chrono>
#include <exception>
#include <functional>
#include <ranges>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "TarvoBase/FileCalls.h"
#include "TarvoBase/JsonReader.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/SleepFor.h"
#include "TarvoBase/Spawn.h"
#include "TarvoBase/Text.h"
#include "TarvoCompanion/WhatsApp/HostedWhatsAppSession.h"
#include "TarvoCore/WhatsApp/WhatsAppWeb.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using Kind = PageHost::Failure::Kind;
using SendOutcome = WhatsAppSession::SendOutcome;
using OpenOutcome = WhatsAppWeb::OpenOutcome;

constexpr auto deepLinkPause = 1s;
// Forty rounds one second apart give a deep link 40 s to open its conversation, which is also the
// value of probeAgainBeforeSend.
constexpr int deepLinkRounds = 40;
// What a send may spend reaching its conversation; a probe older than that is asked again first.
constexpr auto probeAgainBeforeSend = deepLinkRounds * deepLinkPause;
constexpr auto afterPaste = 1500ms;
// How long the conversation is watched for a message the send pressed send for.
constexpr std::chrono::milliseconds lookAfterPress{5000};
// A message the send made is dated by the page; one dated this long before the send began still
// counts, for a page whose clock runs behind.
constexpr auto pageClockSlack = 120s;

constexpr std::string_view notLinked = "WhatsApp Web is not linked on this Mac. Open Tarvo and scan the code.";
constexpr std::string_view notReached =
    "WhatsApp Web could not be reached from this Mac, so Tarvo sent nothing. Check that this Mac is online, then try "
    "again.";
constexpr std::string_view notAnswered =
    "WhatsApp Web on this Mac did not answer in time, so Tarvo sent nothing. Try again in a moment.";
constexpr std::string_view notStarted =
    "WhatsApp Web's browser could not start on this Mac, so Tarvo sent nothing. Tarvo's log says why.";
constexpr std::string_view notConfirmed =
    "Tarvo could not confirm that the right WhatsApp conversation was open, so it sent nothing. Open the "
    "conversation in WhatsApp and try again.";
constexpr std::string_view editorHeldIt =
    "WhatsApp Web would not send the file. Tarvo attached it and WhatsApp's editor opened holding the picture, but "
    "WhatsApp only uploads a file its own chooser produced, and a window parked off screen cannot open one. Send "
    "this one by hand in WhatsApp — the words were held back too, so nothing has gone twice.";
constexpr std::string_view switchedConversation =
    "WhatsApp Web changed conversation while Tarvo was attaching the file, so nothing was sent. The file is still "
    "attached to the conversation it was meant for, waiting to be sent by hand.";
constexpr std::string_view pageReplaced =
    "The WhatsApp page was loaded again during the send, so Tarvo stopped rather than put anything into a "
    "conversation it had not confirmed.";
constexpr std::string_view couldNotTellWhetherSent =
    "Tarvo could not tell whether WhatsApp Web sent that. Nothing is assumed.";
constexpr std::string_view noWordsNoFiles = "This reply had no words and no files, so nothing was sent.";

// A page that loaded and asks for the code is not linked; a page that never became WhatsApp (refused,
// an error page, something else at its address) was not reached, and no scan would help.
std::string notSentBecause(const WhatsAppSession::SessionState& state) {
    using Kind = WhatsAppSession::SessionState::Kind;
    // For a page that never became WhatsApp, the seen marker picks the sentence: the
    // open-elsewhere sentence is passed on as given, and any unmatched marker reads as not
    // reached.
    if (state.kind() == Kind::unrecognised) {
        if (state.seen() == WhatsAppWeb::openElsewhere) return state.seen();
        if (state.seen() == WhatsAppWeb::didNotAnswer) return std::string(notAnswered);
        if (state.seen() == WhatsAppWeb::browserDidNotStart) return std::string(notStarted);
        return std::string(notReached);
    }
    return std::string(notLinked);
}

// Used after "The": one file reads "The file", three read "The 3 files".
std::string filesWord(int count) { return count == 1 ? "file" : fmt::format("{} files", count); }

// A script cut off may have pressed send before it went: the sentence says which file it was and
// what went before it, and claims nothing about the file itself.
std::string cutOffDuringFile(int index, int count) {
    // Example: index 3 of 5 adds "It was file 3 of 5 — the 2 before it were sent, and nothing
    // after it was."; a single file gets the bare sentence.
    const std::string said(WhatsAppWeb::couldNotTellWhetherTaken);
    if (count == 1) return said;
    if (index == 1) return fmt::format("{} It was the first of {} files; nothing after it was sent.", said, count);
    return fmt::format("{} It was file {} of {} — the {} before it were sent, and nothing after it was.", said, index,
                       count, index - 1);
}

// Writes strategy row counts for the log in map key order, e.g. a→2, b→0 gives ["a": 2, "b": 0];
// an absent map is "?".
std::string describedHow(const std::optional<std::map<std::string, std::int64_t>>& how) {
    if (!how) return "?";
    std::string text = "[";
    for (const auto& [strategy, rows] : *how) {
        // The text is longer than "[" only after the first pair, so a comma goes before each later
        // pair.
        if (text.size() > 1) text += ", ";
        text += fmt::format("\"{}\": {}", strategy, rows);
    }
    return text + "]";
}

std::string openFailed(const std::string& conversationRef, const std::optional<OpenOutcome>& outcome) {
    // A missing outcome logs as reason "unknown" and missing fields as "?", so the log line always
    // has every field; the user's sentence comes from openFailureSentence.
    const std::string reason = outcome ? outcome->reason : "unknown";
    const auto optionalBool = [](const std::optional<bool>& value) -> std::string {
        return value ? (*value ? "true" : "false") : "?";
    };
    PlainLog::error(fmt::format("tarvo: whatsapp: could not open {} — {} walked={} anyFiber={} how={}", conversationRef,
                                reason,
                                outcome && outcome->walked ? std::to_string(*outcome->walked) : std::string("?"),
                                outcome ? optionalBool(outcome->anyFiber) : "?",
                                outcome ? describedHow(outcome->how) : "?"));
    if (!outcome) return WhatsAppWeb::openFailureSentence(reason, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    return WhatsAppWeb::openFailureSentence(reason, outcome->walked, outcome->sameNumber, outcome->anyFiber,
                                            outcome->searched);
}

// What the sent-message script reports: whether a matching new message is seen, and the IDs of the
// conversation's own messages.
struct LookAnswer {
    bool seen = false;
    std::vector<std::string> own;
};

LookAnswer readLook(const std::optional<std::string>& text) {
    const std::optional<Json> answer = JsonReader::parse(text.value_or(std::string()));
    LookAnswer look;
    // Empty, unparsable or non-object text reads as nothing seen and no IDs; IDs that are not
    // strings are skipped rather than failing the read.
    if (!answer || !answer->is_object()) return look;
    const auto seen = answer->find("seen");
    look.seen = seen != answer->end() && seen->is_boolean() && seen->get<bool>();
    if (const auto own = answer->find("own"); own != answer->end() && own->is_array()) {
        for (const Json& id : *own) {
            if (id.is_string()) look.own.push_back(id.get<std::string>());
        }
    }
    return look;
}

bool cutOff(const HostedWhatsAppSession::ScriptAnswer& reply) {
    // A script stopped by a deadline, by the browser or by a pause may have acted before it went;
    // a script failure or an answer from the script is not a cut-off.
    return reply.failure == Kind::deadline || reply.failure == Kind::browser || reply.failure == Kind::paused;
}

Task<void> navigateTo(std::shared_ptr<PageHost> page, std::string address) {
    try {
        co_await page->navigate(std::move(address), HostedWhatsAppSession::navigationLimit);
    } catch (const PageHost::Failure&) {
        // The open rounds that follow find out whether the page got there.
    }
}

} // namespace

Task<WhatsAppSession::SendOutcome> HostedWhatsAppSession::send(std::string conversationRef, std::string body,
                                                               std::vector<OutgoingFile> files,
                                                               std::optional<std::string> name) {
    std::string failure;
    try {
        SessionState settled = co_await settledState();
        // A page unlinked since it was last asked would hold the send through every open round.
        if (settled == SessionState::linked() && lastProbeAt_ && now() - *lastProbeAt_ > probeAgainBeforeSend) {
            const SessionState fresh = co_await refreshState();
            if (fresh != SessionState::linked()) forgetSettled("a probe before a send read " + describe(fresh));
            settled = fresh;
        }
        if (settled != SessionState::linked()) {
            PlainLog::write("tarvo: whatsapp: nothing sent — the page is " + describe(settled));
            co_return SendOutcome{false, notSentBecause(settled)};
        }
        // The job holds a shared pointer to the session, so the session outlives a job still
        // waiting for the page.
        std::function<Task<SendOutcome>()> job = [self = shared_from_this(), conversationRef = std::move(conversationRef),
                                                  body = std::move(body), files = std::move(files),
                                                  name = std::move(name)]() mutable {
            return self->sendHoldingThePage(std::move(conversationRef), std::move(body), std::move(files),
                                            std::move(name));
        };
        SendOutcome outcome = co_await drivingThePage<SendOutcome>(std::move(job));
        co_return outcome;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    PlainLog::error("tarvo: whatsapp: the send ended early — " + failure);
    co_return SendOutcome{false, "Tarvo could not run the WhatsApp send: " + failure};
}

Task<std::optional<bool>> HostedWhatsAppSession::showsSentSince(std::string conversationRef, std::string words,
                                                                std::chrono::system_clock::time_point since) {
    const SessionState settled = co_await settledState();
    // nullopt means it could not be told; false means the conversation was looked at and showed
    // nothing.
    if (settled != SessionState::linked()) co_return std::nullopt;
    std::function<Task<std::optional<bool>>()> job = [self = shared_from_this(), conversationRef = std::move(conversationRef),
                                                      words = std::move(words), since]() mutable {
        return self->showsSentHoldingThePage(std::move(conversationRef), std::move(words), since);
    };
    std::optional<bool> shown = co_await drivingThePage<std::optional<bool>>(std::move(job));
    co_return shown;
}

Task<std::optional<bool>> HostedWhatsAppSession::showsSentHoldingThePage(std::string conversationRef, std::string words,
                                                                         std::chrono::system_clock::time_point since) {
    const std::optional<OpenOutcome> opened = co_await openOnce(conversationRef, std::nullopt);
    if (!opened || !opened->ok) co_return std::nullopt;
    // Nothing was seen before: any own message with the words since the hand-over began counts.
    SentLook look{std::move(conversationRef), {}, since - pageClockSlack, std::move(words)};
    // A wait of 0 ms looks once at the conversation as it is.
    const bool seen = co_await showsSent(std::move(look), 0ms);
    co_return seen;
}

Task<WhatsAppSession::SendOutcome> HostedWhatsAppSession::sendHoldingThePage(std::string conversationRef,
                                                                             std::string body,
                                                                             std::vector<OutgoingFile> files,
                                                                             std::optional<std::string> name) {
    const std::optional<std::string> notOpened = co_await openForSend(conversationRef, std::move(name));
    if (notOpened) co_return SendOutcome{false, *notOpened};

    // A second open after a successful one confirms the conversation; the generation is recorded
    // only after it, because the deep-link load in openForSend bumps it.
    const std::optional<OpenOutcome> confirmed = co_await openOnce(conversationRef, std::nullopt);
    if (!confirmed || !confirmed->ok) co_return SendOutcome{false, std::string(notConfirmed)};
    // From here on everything goes into the page whose conversation was just confirmed, or nowhere.
    const std::uint64_t generation = pageGeneration_;

    const int count = static_cast<int>(files.size());
    // Words of only whitespace count as none, which makes the last file the last thing the send
    // does.
    const bool noWords = Text::trimmingWhitespaceAndNewlines(body).empty();
    for (int index = 1; index <= count; ++index) {
        OutgoingFile& file = files[static_cast<std::size_t>(index - 1)];
        // `last` is true only for the final file of a reply without words: only then is a cut-off
        // file checked once the page is back, since nothing would follow it.
        const std::optional<std::string> failed =
            co_await sendFile(conversationRef, std::move(file), index, count, index == count && noWords, generation);
        // The first file that fails ends the send, so later files and the words are never tried;
        // cutOffDuringFile's "nothing after it" depends on this.
        if (failed) co_return SendOutcome{false, *failed};
    }
    SendOutcome outcome = co_await sendWords(conversationRef, std::move(body), count, generation);
    co_return outcome;
}

Task<std::optional<std::string>> HostedWhatsAppSession::openForSend(std::string conversationRef,
                                                                    std::optional<std::string> name) {
    std::optional<OpenOutcome> outcome = co_await openOnce(conversationRef, std::move(name));
    if (outcome && outcome->ok) co_return std::nullopt;
    const std::optional<std::string> deepLink = WhatsAppWeb::conversationURL(conversationRef, address_);
    // With no deep link for this ref, the failed open is reported at once.
    if (!deepLink) co_return openFailed(conversationRef, outcome);

    PlainLog::debug("tarvo: whatsapp: " + conversationRef + " is not in the list — using the deep link");
    loadDeepLink(*deepLink);
    for (int round = 1; round <= deepLinkRounds; ++round) {
        // Each round waits before asking, giving the navigation time to land.
        co_await sleepFor(deepLinkPause);
        outcome = co_await openOnce(conversationRef, std::nullopt);
        if (outcome && outcome->ok) co_return std::nullopt;
    }
    // A deep link that brought no WhatsApp (an error page, something else at its address) left
    // no chat list to read: the page was not reached, and a check of the link would not help.
    const SessionState after = co_await refreshState();
    if (after.kind() == SessionState::Kind::unrecognised) {
        PlainLog::write("tarvo: whatsapp: nothing sent — after the deep link the page is " + describe(after));
        co_return notSentBecause(after);
    }
    co_return openFailed(conversationRef, outcome);
}

void HostedWhatsAppSession::loadDeepLink(std::string address) {
    webView();
    // Bumping the generation marks the page as replaced for any send that recorded the earlier
    // value; the navigation runs in the background and its failures are left to the open rounds.
    pageHasAddress_ = true;
    ++pageGeneration_;
    spawn(navigateTo(web_, std::move(address)));
}

Task<std::optional<WhatsAppWeb::OpenOutcome>> HostedWhatsAppSession::openOnce(std::string conversationRef,
                                                                            std::optional<std::string> name) {
    const ScriptAnswer reply =
        co_await runForSend(WhatsAppWeb::openConversationScript(conversationRef, name), Json::object(),
                            WhatsAppWeb::openScriptLimit);
    // Callers treat a nullopt outcome like one that is not ok.
    co_return WhatsAppWeb::parseOpenOutcome(reply.answer);
}

Task<std::optional<std::string>> HostedWhatsAppSession::sendFile(std::string conversationRef, OutgoingFile file,
                                                                 int index, int count, bool last,
                                                                 std::uint64_t generation) {
    // True once the page has been loaded anew since the conversation was confirmed; checked after
    // every await so nothing goes into a page replaced meanwhile.
    const auto replaced = [this, generation] { return pageGeneration_ != generation; };
    if (replaced()) co_return WhatsAppWeb::mediaFailureSentence(index, count, std::string(pageReplaced));

    // A file that stageForPaste accepts is pasted natively from a staged copy; the pause after
    // pasting is skipped when the paste failed.
    if (const std::optional<std::filesystem::path> staged = stageForPaste(file)) {
        const bool pasted = co_await pasteImageNatively(*staged);
        if (pasted) co_await sleepFor(afterPaste);
        try {
            FileCalls::unlink(*staged);
        } catch (const std::system_error&) {
            // A copy left behind goes with the folder's next clean-up; it never fails the send.
        }
    }
    if (replaced()) co_return WhatsAppWeb::mediaFailureSentence(index, count, std::string(pageReplaced));
    co_await logReport(WhatsAppWeb::composerReportScript(), WhatsAppWeb::composerReportLimit,
                       "tarvo: whatsapp composer report:");
    if (replaced()) co_return WhatsAppWeb::mediaFailureSentence(index, count, std::string(pageReplaced));

    // Records the conversation's own message IDs before anything is pressed, so later looks count
    // only new messages.
    const SentLook look = co_await lookBeforePressing(std::move(conversationRef), std::nullopt);
    if (replaced()) co_return WhatsAppWeb::mediaFailureSentence(index, count, std::string(pageReplaced));

    const ScriptAnswer reply = co_await runForSend(WhatsAppWeb::attachmentScript(),
                                                   WhatsAppWeb::attachmentArguments(file),
                                                   WhatsAppWeb::attachmentScriptLimit);
    WhatsAppWeb::MediaSendOutcome outcome = WhatsAppWeb::readMediaSendOutcome(reply.answer.value_or(std::string()));
    // A failure counts as cut off when the script was stopped or the page was replaced during it;
    // a succeeding outcome never does.
    bool wasCutOff = !outcome.ok && (cutOff(reply) || replaced());
    // When the script could not run, the runner's reason replaces the page's.
    if (reply.reason && !outcome.ok) outcome.reason = "Tarvo could not run the WhatsApp send: " + *reply.reason;

    // The file waits in the editor: a real Return sends it there, and only a look afterwards
    // tells whether it went.
    const bool inTheEditor = !wasCutOff && !outcome.ok && outcome.stageName == "confirm" &&
                             outcome.reason != std::string(switchedConversation);
    if (inTheEditor) {
        // The editor may linger after its file went: the conversation tells, before and after a
        // Return, and in the page as it is once back when the browser went meanwhile.
        bool went = co_await showsSent(look, 0ms);
        // The look comes first, so a file that already went is not sent a second time by the
        // Return.
        if (!went) co_await pressReturnNatively();
        if (!went && !replaced()) went = co_await mediaGone();
        if (!went && !replaced()) went = co_await showsSent(look, lookAfterPress);
        // When the page was replaced meanwhile, a look once it is back decides, and a file not
        // found there counts as cut off.
        if (!went && replaced()) {
            went = co_await showsSentOnceBack(look, generation);
            wasCutOff = !went;
        }
        outcome.ok = went;
    }
    PlainLog::debug(fmt::format("tarvo: whatsapp: file {} of {} ({}) — stage {}, sent={}", index, count,
                                WhatsAppWeb::describedType(file.mimeType), outcome.stageName.value_or("none reported"),
                                outcome.ok ? "true" : "false"));
    // Cut off during the last thing the send does, the conversation once back tells whether it went.
    if (wasCutOff && !inTheEditor && last) {
        const bool went = co_await showsSentOnceBack(look, generation);
        if (went) co_return std::nullopt;
    }
    if (wasCutOff) co_return cutOffDuringFile(index, count);
    // The after-attempt report runs only in the page the send confirmed.
    if (!replaced()) {
        co_await logReport(WhatsAppWeb::afterHandoverReportScript(), WhatsAppWeb::afterHandoverReportLimit,
                           fmt::format("tarvo: whatsapp after attempt (ok={}):", outcome.ok ? "true" : "false"));
    }
    if (outcome.ok) co_return std::nullopt;
    // A file the editor held that no look found gets the editor sentence, not the page's reason.
    if (inTheEditor) {
        PlainLog::error("tarvo: whatsapp: media send could not be confirmed — reporting failure");
        co_return WhatsAppWeb::mediaFailureSentence(index, count, std::string(editorHeldIt));
    }
    co_return WhatsAppWeb::mediaFailureSentence(index, count, outcome.reason);
}

Task<WhatsAppSession::SendOutcome> HostedWhatsAppSession::sendWords(std::string conversationRef, std::string body,
                                                                    int fileCount, std::uint64_t generation) {
    // A reply of files only has succeeded once its files went; a reply with neither sends nothing.
    if (Text::trimmingWhitespaceAndNewlines(body).empty()) {
        if (fileCount > 0) co_return SendOutcome{true, std::nullopt};
        co_return SendOutcome{false, std::string(noWordsNoFiles)};
    }
    // Example: two files and ending "." give "<reason> The 2 files had already been sent.".
    const auto afterFiles = [fileCount](const std::string& reason, std::string_view ending) {
        return fmt::format("{} The {} had already been sent{}", reason, filesWord(fileCount), ending);
    };
    const SentLook look = co_await lookBeforePressing(std::move(conversationRef), body);
    // The page was replaced before the words went, so they are not sent.
    if (pageGeneration_ != generation) {
        if (fileCount == 0) co_return SendOutcome{false, std::string(pageReplaced)};
        co_return SendOutcome{false, afterFiles(std::string(pageReplaced), "; only the message itself did not go.")};
    }
    const ScriptAnswer reply =
        co_await runForSend(WhatsAppWeb::sendScript(body), Json::object(), WhatsAppWeb::sendScriptLimit);
    const WhatsAppWeb::SendOutcome outcome = WhatsAppWeb::readSendOutcome(reply.answer.value_or(std::string()));
    if (outcome.ok) co_return outcome;
    // Words cut off on their way, or left where it cannot be told whether they went: what the
    // conversation shows decides, and where it cannot show it, nothing is said of them but that.
    const bool wentAway = cutOff(reply) || pageGeneration_ != generation;
    // A "could not tell" from a script that ran to its end is untold too, but the page still
    // stands, so the conversation is watched for lookAfterPress; after a cut-off or a replacement
    // the look waits for the page to be back.
    const bool untold = wentAway || outcome.reason == couldNotTellWhetherSent;
    bool went = false;
    if (untold && wentAway) went = co_await showsSentOnceBack(look, generation);
    if (untold && !wentAway) went = co_await showsSent(look, lookAfterPress);
    if (went) co_return SendOutcome{true, std::nullopt};
    // Without files the outcome stands alone; with files it also says the files went, since they
    // all did before the words were tried.
    if (fileCount == 0) {
        if (untold) co_return SendOutcome{false, std::string(couldNotTellWhetherSent)};
        co_return outcome;
    }
    if (untold) co_return SendOutcome{false, afterFiles(std::string(couldNotTellWhetherSent), ".")};
    co_return SendOutcome{
        false, afterFiles(outcome.reason.value_or("WhatsApp Web did not say why."), "; only the message itself did not go.")};
}

Task<HostedWhatsAppSession::SentLook> HostedWhatsAppSession::lookBeforePressing(std::string conversationRef,
                                                                              std::optional<std::string> words) {
    // Messages dated up to pageClockSlack before now still count, so a page clock running 90 s
    // behind still dates a new message inside the window.
    SentLook look{std::move(conversationRef), {}, RunLoop::current().clock().date() - pageClockSlack, std::move(words)};
    const ScriptAnswer reply = co_await runForSend(
        WhatsAppWeb::sentMessageScript(),
        WhatsAppWeb::sentMessageArguments(look.conversationRef, {}, look.since, std::nullopt, false, 0ms),
        WhatsAppWeb::sentMessageLimit);
    // This first look passes no known IDs, no words and no wait, and keeps only the own IDs it
    // reports.
    look.known = readLook(reply.answer).own;
    co_return look;
}

Task<bool> HostedWhatsAppSession::showsSent(SentLook look, std::chrono::milliseconds wait) {
    const ScriptAnswer reply = co_await runForSend(
        WhatsAppWeb::sentMessageScript(),
        WhatsAppWeb::sentMessageArguments(look.conversationRef, look.known, look.since, look.words, !look.words, wait),
        WhatsAppWeb::sentMessageLimit);
    const bool seen = readLook(reply.answer).seen;
    if (seen) {
        PlainLog::write(fmt::format("tarvo: whatsapp: the conversation shows the {} sent",
                                    look.words ? "message" : "file"));
    }
    co_return seen;
}

Task<bool> HostedWhatsAppSession::showsSentOnceBack(SentLook look, std::uint64_t generation) {
    // A browser that ended says so on the loop after the calls that waited on it have failed.
    co_await sleepFor(deepLinkPause);
    // The same page, still at an address, is just watched; otherwise it is loaded, settled, and
    // the conversation opened again, and any failure on that way reads as not sent.
    if (pageGeneration_ == generation && pageHasAddress_) {
        const bool seen = co_await showsSent(std::move(look), lookAfterPress);
        co_return seen;
    }
    PlainLog::write("tarvo: whatsapp: the page went during the send — looking at the conversation once it is back");
    load();
    const SessionState state = co_await settledState();
    if (state != SessionState::linked()) co_return false;
    const std::optional<OpenOutcome> opened = co_await openOnce(look.conversationRef, std::nullopt);
    if (!opened || !opened->ok) co_return false;
    const bool seen = co_await showsSent(std::move(look), lookAfterPress);
    co_return seen;
}

Task<HostedWhatsAppSession::ScriptAnswer> HostedWhatsAppSession::runForSend(std::string body, Json arguments,
                                                                          std::chrono::seconds limit) {
    // Every send script runs with a bound, never with the unbounded limit.
    const Seconds within = limit;
    ScriptAnswer answer = co_await evaluateReporting(std::move(body), std::move(arguments), within);
    co_return answer;
}

Task<void> HostedWhatsAppSession::logReport(std::string script, std::chrono::seconds limit, std::string heading) {
    const ScriptAnswer reply = co_await runForSend(std::move(script), Json::object(), limit);
    // A script with no answer logs nothing.
    if (!reply.answer) co_return;
    // The page reports in lines of its own; the log keeps one line per call.
    std::string line = heading;
    std::string_view separator = " ";
    // Example: heading "H:" and answer lines "a" and "b" give the single log line "H: a; b".
    for (const auto part : std::views::split(*reply.answer, '\n')) {
        line += std::string(separator) + std::string(part.begin(), part.end());
        separator = "; ";
    }
    PlainLog::debug(line);
}

Task<bool> HostedWhatsAppSession::mediaGone() {
    const ScriptAnswer reply = co_await runForSend(WhatsAppWeb::mediaGoneScript(), Json::object(), WhatsAppWeb::mediaGoneLimit);
    const std::optional<Json> answer = JsonReader::parse(reply.answer.value_or(std::string()));
    // Anything but an object whose "gone" is boolean true reads as not gone.
    if (!answer || !answer->is_object()) co_return false;
    const auto gone = answer->find("gone");
    co_return gone != answer->end() && gone->is_boolean() && gone->get<bool>();
}

} // namespace tarvo
