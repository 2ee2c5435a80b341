#include <atomic>
#include <exception>
#include <memory>
#include <map>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "TarvoBase/OnOwnThread.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoClient/FileBodyStream.h"
#include "TarvoCompanion/Companion.h"
#include "TarvoBase/ErrorText.h"

namespace tarvo {
namespace {

std::string describe(const std::exception_ptr& error) { return errorText(error, "an error of no known kind"); }

// The words each channel's lines name one of its files by.
constexpr std::string_view messagesFile = "attachment";
constexpr std::string_view whatsappFile = "whatsapp file";

// Counts a decision that asks for no bytes, saying why when the service did; false for one that
// wants them.
bool countedNotWanted(const AttachmentDecision& decision, std::string_view noun, AttachmentOutcome& outcome) {
    if (decision.id && decision.wantBytes) return false;
    ++outcome.notWanted;
    if (decision.reason) {
        PlainLog::write(fmt::format("tarvo: {} ({}) bytes not sent — {}", noun, decision.mediaClass, *decision.reason));
    }
    return true;
}

// Uploads the bytes the decision asked for; false, and said, when they did not go.
template <class Bytes>
Task<bool> uploaded(std::shared_ptr<BrainClient> client, AttachmentDecision decision, Bytes bytes,
                    std::string_view noun) {
    try {
        co_await client->uploadInboundAttachment(*decision.id, std::move(bytes));
        co_return true;
    } catch (...) {
        PlainLog::error(fmt::format("tarvo: {} ({}) upload failed: {}", noun, decision.mediaClass,
                                    describe(std::current_exception())));
    }
    co_return false;
}

// Counts one open or read among those running for as long as it lives, however it ends.
class ReadsRunning {
public:
    explicit ReadsRunning(std::shared_ptr<std::atomic<int>> running) : running_(std::move(running)) { ++*running_; }
    ~ReadsRunning() { --*running_; }

    ReadsRunning(const ReadsRunning&) = delete;
    ReadsRunning& operator=(const ReadsRunning&) = delete;

private:
    std::shared_ptr<std::atomic<int>> running_;
};

} // namespace

std::string Companion::attachmentLine(const AttachmentOutcome& outcome) {
    if (outcome.sent + outcome.notWanted + outcome.failed <= 0) return "";
    return fmt::format("files: {} sent, {} not wanted, {} failed, ", outcome.sent, outcome.notWanted, outcome.failed);
}

Task<AttachmentOutcome> Companion::deliverAttachments(std::shared_ptr<BrainClient> client,
                                                      ChatDatabase::Message message,
                                                      std::vector<AttachmentDecision> decisions) {
    std::map<std::string, const ChatDatabase::Attachment*> files;
    for (const ChatDatabase::Attachment& file : message.attachments) files.emplace(file.guid, &file);

    AttachmentOutcome outcome;
    auto failed = [&outcome](const std::string& line) {
        ++outcome.failed;
        PlainLog::error(line);
    };
    for (const AttachmentDecision& decision : decisions) {
        const std::string& kind = decision.mediaClass;
        if (countedNotWanted(decision, messagesFile, outcome)) continue;
        const auto file = files.find(decision.externalId);
        if (file == files.end()) {
            failed("tarvo: attachment upload skipped — the brain named a file this scan did not send");
            continue;
        }
        if (!file->second->localPath) {
            failed(fmt::format("tarvo: attachment ({}) has no file on this Mac to read", kind));
            continue;
        }
        if (attachmentReadsRunning_->load() > 0) {
            failed(fmt::format("tarvo: attachment ({}) not read — an earlier read of a Messages file has not come "
                               "back, so the disk it is on is taken to be hung",
                               kind));
            continue;
        }
        // Opened off the main loop on a thread of its own, as its bytes are read later: a file may
        // lie on a mount that never answers, and the pass goes on without it after the limit.
        auto open = [path = *file->second->localPath, running = attachmentReadsRunning_] {
            const ReadsRunning counted(running);
            return ChatDatabase::attachmentFile(path, attachmentByteLimit);
        };
        std::optional<ChatDatabase::AttachmentFile> opened;
        try {
            opened = co_await onOwnThreadWithin(attachmentReadLimit, open,
                                                fmt::format("the file was not opened within {} s",
                                                            attachmentReadLimit.count()));
        } catch (const RegularFile::Refused& refused) {
            failed(fmt::format("tarvo: attachment ({}) skipped — {}", kind, refused.what()));
            continue;
        } catch (...) {
            failed(fmt::format("tarvo: attachment ({}) upload failed: {}", kind, describe(std::current_exception())));
            continue;
        }
        if (!opened) {
            failed(fmt::format("tarvo: attachment ({}) not readable — absent from this Mac, or over the 25 MB limit",
                               kind));
            continue;
        }
        // Sent as it is read, a few pieces at a time, and read again from its start if the request
        // is sent again.
        BodySource bytes = [opened = *opened, running = attachmentReadsRunning_]() -> std::shared_ptr<BodyStream> {
            return std::make_shared<FileBodyStream>(opened.file, opened.length, std::make_shared<ReadsRunning>(running));
        };
        const bool sent = co_await uploaded(client, decision, std::move(bytes), messagesFile);
        ++(sent ? outcome.sent : outcome.failed);
    }
    co_return outcome;
}

// The bytes travel with the message, read off the page within the pass's media budget, so no
// limit of this side applies.
Task<AttachmentOutcome> Companion::deliverWhatsAppFiles(std::shared_ptr<BrainClient> client,
                                                        WhatsAppWeb::Message message,
                                                        std::vector<AttachmentDecision> decisions) {
    std::map<std::string, const WhatsAppWeb::Attachment*> files;
    for (const WhatsAppWeb::Attachment& file : message.attachments) files.emplace(file.externalId, &file);

    AttachmentOutcome outcome;
    for (const AttachmentDecision& decision : decisions) {
        if (countedNotWanted(decision, whatsappFile, outcome)) continue;
        const auto file = files.find(decision.externalId);
        if (file == files.end()) {
            ++outcome.failed;
            PlainLog::error("tarvo: whatsapp file upload skipped — the brain named a file this pass did not send");
            continue;
        }
        if (!file->second->bytes) {
            ++outcome.failed;
            PlainLog::error(fmt::format("tarvo: whatsapp file ({}) has no bytes on this Mac — {}", decision.mediaClass,
                                        file->second->bytesNote.value_or(
                                            "no reason was reported, which is itself a bug")));
            continue;
        }
        const bool sent = co_await uploaded(client, decision, *file->second->bytes, whatsappFile);
        ++(sent ? outcome.sent : outcome.failed);
    }
    co_return outcome;
}

} // namespace tarvo
