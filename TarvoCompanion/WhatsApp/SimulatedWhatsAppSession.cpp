/*
 * Answers each session call from values set on it beforehand, and records each call so it can be
 * checked afterwards. State reads answer the settled state, or `needsLink` when none was given.
 * Sends and reads answer the stored outcome and result. Each ingest pass is reduced to its ids and
 * kept, in order. No browser is touched, so the calls may come in any order.
 */
#include "TarvoCompanion/WhatsApp/SimulatedWhatsAppSession.h"

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/SleepFor.h"

namespace tarvo {

SimulatedWhatsAppSession::SimulatedWhatsAppSession(std::optional<SessionState> settled)
    : settled_(std::move(settled)) {}

Task<WhatsAppSession::SessionState> SimulatedWhatsAppSession::settledState() {
    // Counted before answering, so `settleWaits()` sees every call, even when no state was given.
    ++settleWaits_;
    // A host that never settles gives up at its deadline with the state it starts in.
    co_return settled_.value_or(SessionState::needsLink());
}

// Answers the given state as it is, nothing included, and is not counted; unlike `settledState` it
// has no `needsLink` fallback.
std::optional<WhatsAppSession::SessionState> SimulatedWhatsAppSession::settledStateIfKnown() { return settled_; }

Task<WhatsAppSession::SessionState> SimulatedWhatsAppSession::refreshState() {
    ++refreshes_;
    // Same fallback as `settledState`, but counted apart in `refreshes()`.
    co_return settled_.value_or(SessionState::needsLink());
}

void SimulatedWhatsAppSession::showForLinking() {
    // Counted even though nothing is shown, so a test can see that linking was asked for.
    ++linkingAsks_;
    PlainLog::write("tarvo: WhatsApp Web is simulated on this computer — nothing to link");
}

Task<WhatsAppSession::SendOutcome> SimulatedWhatsAppSession::send(std::string conversationRef, std::string body,
                                                                   std::vector<OutgoingFile> files,
                                                                   std::optional<std::string> name) {
    // Recorded before any wait, so `sends()` lists a send even while its answer is still waiting
    // on the clock.
    sends_.push_back({std::move(conversationRef), std::move(body), std::move(files), std::move(name)});
    // A zero wait skips `sleepFor` altogether.
    if (sendTakes_.count() > 0) co_await sleepFor(sendTakes_);
    co_return sendOutcome_;
}

WhatsAppSession::ReadResult SimulatedWhatsAppSession::nothingRead() {
    ReadResult empty;
    // Only the note is set; every other field keeps `ReadResult`'s default.
    empty.note = "nothing was read: WhatsApp Web is simulated on this computer";
    return empty;
}

Task<WhatsAppSession::ReadResult> SimulatedWhatsAppSession::readNew() {
    ++reads_;
    co_return read_;
}

std::set<std::string> SimulatedWhatsAppSession::reopenNextPass(const IngestPass& pass) {
    Tally tally;
    // Each pass is reduced to external ids in the pass's own order, so tallies compare with `==`.
    for (const auto& message : pass.posted) tally.posted.push_back(message.externalId);
    for (const auto& failed : pass.failed) tally.failed.push_back(failed.message.externalId);
    for (const auto& message : pass.notTried) tally.notTried.push_back(message.externalId);
    tallies_.push_back(std::move(tally));
    // The answer does not depend on the pass: it is whatever `reopen()` last set, empty by
    // default.
    return reopen_;
}

} // namespace tarvo
