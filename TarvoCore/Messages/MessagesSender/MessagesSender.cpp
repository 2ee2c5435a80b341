/*
 * Sends a reply through the Messages app by building AppleScript source and running it as one -e
 * argument to the given executable, under a time limit. sendReply first plans, on a worker, which
 * service and chat guid the conversation uses. send then posts each file as its own script, waits,
 * and posts the words as a last script. Each failed run becomes a MessagesSenderFailure: a missing
 * executable, a time-out, a denial of automation, or a refusal. When there are several steps the
 * failure is tagged with its file or words stage. Refs, paths and body are escaped into
 * AppleScript string literals; groups are found by chat id, single recipients as a buddy on the
 * chosen service.
 */
#include "TarvoCore/Messages/MessagesSender/MessagesSender.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "TarvoBase/OnWorker.h"
#include "TarvoBase/SleepFor.h"
#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

// Output that is not well-formed UTF-8 is dropped whole rather than repaired, so only readable
// text reaches a failure or the caller.
std::string utf8OrEmpty(std::string bytes) { return Text::isWellFormedUtf8(bytes) ? std::move(bytes) : std::string(); }

MessagesSenderFailure translated(const std::string& description) {
    // Used for errors from a run that are not already MessagesSenderFailure; either marker in the
    // text is read as denied automation, and any other text becomes a refusal carrying it.
    if (description.find("-1743") != std::string::npos ||
        Text::lowercased(description).find("not authori") != std::string::npos) {
        return MessagesSenderFailure::automationDenied();
    }
    return MessagesSenderFailure::messagesRefused(description);
}

} // namespace

MessagesSender::MessagesSender(std::shared_ptr<ProcessRunner> runner, std::string executable)
    : run_([runner = std::move(runner), executable = std::move(executable)](std::string script) {
          return osascript(runner, std::move(script), osascriptTimeout, executable);
      }) {}

Task<ReplyService> MessagesSender::sendReply(std::string jobId, std::string channelKind, std::string conversationRef,
                                             std::string body, std::vector<std::string> filePaths,
                                             ChatDatabase database) const {
    // Captures by value, so the worker's lambda refers to nothing in this coroutine's frame.
    auto planning = [channelKind, conversationRef, database] {
        return ReplyService::plan(channelKind, conversationRef, database);
    };
    const ReplyService::Plan planned = co_await onWorker(planning);
    TarvoLog::replyService(jobId, channelKind, planned.service);
    co_await send(std::move(conversationRef), std::move(body), planned.service.isSMS, std::move(filePaths),
                  planned.guid);
    co_return planned.service;
}

Task<void> MessagesSender::send(std::string conversationRef, std::string body, bool isSMS,
                                std::vector<std::string> filePaths, std::optional<std::string> guid) const {
    const int count = static_cast<int>(filePaths.size());
    // Files go one script each, numbered from 1, so Stage::file can report, for example, file 2 of
    // 3.
    for (int index = 1; index <= count; ++index) {
        co_await runOrTranslate(fileScript(conversationRef, filePaths[index - 1], isSMS, guid),
                                Stage::file(index, count));
    }
    // One pausePerFile for each file, after all files and before the words: three files wait three
    // times pausePerFile.
    if (count > 0) co_await sleepFor(pausePerFile * count);
    // A blank body after files means the files were the whole reply; a blank body with no files is
    // refused with nothingToSend and nothing runs.
    if (Text::trimmingWhitespaceAndNewlines(body).empty()) {
        if (count > 0) co_return;
        throw Failure::messagesRefused(std::string(nothingToSend));
    }
    std::string words = script(conversationRef, body, isSMS, guid);
    // With no files the words are run once and unstaged; after files they are staged and may be
    // retried once.
    if (count == 0) {
        co_await runOrTranslate(std::move(words), std::nullopt);
    } else {
        co_await sendWordsAfterFiles(std::move(words));
    }
}

Task<void> MessagesSender::sendWordsAfterFiles(std::string words) const {
    try {
        co_await runOrTranslate(words, Stage::words());
        co_return;
    } catch (const StagedFailure& first) {
        // Only a refusal is known to have sent nothing; after a time-out or a denial the words may
        // already be with the person, and a second try could give them twice.
        if (first.underlying().kind() != Failure::Kind::messagesRefused) throw;
    }
    // The retry waits pauseBeforeWordsRetry and runs the same words once more; a second failure is
    // thrown as it is.
    co_await sleepFor(pauseBeforeWordsRetry);
    co_await runOrTranslate(std::move(words), Stage::words());
}

Task<void> MessagesSender::runOrTranslate(std::string script, std::optional<Stage> stage) const {
    // A MessagesSenderFailure from run_ is kept as it is, and any other std::exception is
    // translated from its text; anything not derived from std::exception propagates without
    // either.
    std::optional<Failure> failure;
    try {
        co_await run_(std::move(script));
    } catch (const Failure& refused) {
        failure = refused;
    } catch (const std::exception& error) {
        failure = translated(error.what());
    }
    if (!failure) co_return;
    // With a stage the failure is wrapped, so the caller learns which file or the words failed;
    // without one it is thrown bare.
    if (stage) throw StagedFailure(*stage, *failure);
    throw *failure;
}

Task<std::string> MessagesSender::osascript(std::shared_ptr<ProcessRunner> runner, std::string source,
                                            std::chrono::duration<double> timeout, std::string executable) {
    std::vector<std::string> arguments{"-e", std::move(source)};
    const auto limit = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout);
    std::optional<ProcessRunner::Result> ran;
    try {
        ran = co_await runner->run(executable, std::move(arguments), limit);
    } catch (const std::system_error& error) {
        // Only a missing executable is absorbed, leaving ran empty so that it becomes
        // senderMissing; every other system error is rethrown.
        if (error.code() != std::errc::no_such_file_or_directory) throw;
    }
    if (!ran) throw Failure::senderMissing(std::move(executable));
    const ProcessRunner::Result& result = *ran;
    // A time-out is reported before the exit code is looked at, so it is never mistaken for a
    // refusal.
    if (result.timedOut) throw Failure::messagesTimedOut();
    if (result.exitCode != 0) {
        const std::string error = utf8OrEmpty(result.standardError);
        // Here the marker is looked for in standard error alone, without the lowercase wording
        // check that translated also applies.
        if (error.find("-1743") != std::string::npos) throw Failure::automationDenied();
        throw Failure::messagesRefused(Text::trimmingWhitespaceAndNewlines(error));
    }
    co_return utf8OrEmpty(result.standardOutput);
}

std::string MessagesSender::escape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // A line feed closes the literal, joins AppleScript's return and reopens it, so "a\nb" becomes
    // a" & return & "b inside the caller's quotes; carriage returns are dropped, so "\r\n" gives a
    // single return.
    for (const char c : text) {
        switch (c) {
        case '\n':
            escaped += "\" & return & \"";
            break;
        case '\r':
            break;
        case '"':
            escaped += "\\\"";
            break;
        case '\\':
            escaped += "\\\\";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool MessagesSender::isGroup(std::string_view conversationRef, const std::optional<std::string>& guid) {
    // A guid decides first, its "any;+;" prefix meaning a group and "any;-;" not; only without
    // either prefix does the ref itself decide.
    if (guid && guid->starts_with("any;+;")) return true;
    if (guid && guid->starts_with("any;-;")) return false;
    constexpr std::string_view groupPrefix = "chat";
    // The ref counts as a group only when "chat" is followed by one or more numeric characters:
    // "chat123" does, while "chat" and "chatroom" do not.
    if (!conversationRef.starts_with(groupPrefix)) return false;
    const std::vector<std::string> rest = Text::graphemes(conversationRef.substr(groupPrefix.size()));
    return !rest.empty() && std::all_of(rest.begin(), rest.end(), Text::isNumericCharacter);
}

std::string MessagesSender::resolveChat(std::string_view target, bool isGroup, bool isSMS) {
    // The target arrives already escaped by both callers and goes into the literals unchanged.
    const std::string escapedTarget(target);
    if (isGroup) {
        // The chat-id lookup runs inside try so that its own error is swallowed, and a missing
        // chat raises an error naming the target instead.
        return "    set targetChat to missing value\n"
               "    try\n"
               "      set targetChat to chat id \"any;+;" + escapedTarget + "\"\n"
               "    end try\n"
               "    if targetChat is missing value then\n"
               "      error \"Tarvo: no Messages group matches " + escapedTarget + "\"\n"
               "    end if\n"
               "    set targetRecipient to targetChat";
    }
    const std::string service = isSMS ? "SMS" : "iMessage";
    // A single recipient is reached as a buddy on the first service whose type is SMS or iMessage,
    // as isSMS chooses.
    return "    set targetService to 1st service whose service type = " + service + "\n"
           "    set targetRecipient to buddy \"" + escapedTarget + "\" of targetService";
}

std::string MessagesSender::script(std::string_view conversationRef, std::string_view body, bool isSMS,
                                   const std::optional<std::string>& guid) {
    return "tell application \"Messages\"\n" +
           resolveChat(escape(conversationRef), isGroup(conversationRef, guid), isSMS) + "\n" +
           "  send \"" + escape(body) + "\" to targetRecipient\n"
           "end tell";
}

std::string MessagesSender::fileScript(std::string_view conversationRef, std::string_view posixPath, bool isSMS,
                                       const std::optional<std::string>& guid) {
    // The path is escaped like the body and made a POSIX file before the chat is resolved.
    return "tell application \"Messages\"\n"
           "  set theFile to POSIX file \"" + escape(posixPath) + "\"\n" +
           resolveChat(escape(conversationRef), isGroup(conversationRef, guid), isSMS) + "\n" +
           "  send theFile to targetRecipient\n"
           "end tell";
}

} // namespace tarvo
