/*
 * Connects the upload transport to the service client's file-state and file-chunk calls. Each call
 * runs in a coroutine that holds its own copy of the client pointer and of its arguments. The
 * coroutine awaits the HTTP answer and passes the status and body to `state`. `state` either
 * decodes a `MacUploadState` or throws `OperatorPortFailure`.
 */
#include "TarvoCore/Operator/Files/BrainUploadTransport.h"

#include "TarvoBase/JsonReadError.h"
#include "TarvoBase/JsonReader.h"
#include "TarvoClient/BrainClient.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"

namespace tarvo {
namespace {

// A read error here only means the JSON is not this shape, so the caller can still try the form
// nested under "state".
std::optional<MacUploadState> decoded(const Json& json) {
    try {
        return MacUploadState::fromJson(json);
    } catch (const JsonReadError&) {
        return std::nullopt;
    }
}

// These are free coroutines that take the client by value. Because the shared pointer is copied
// into the coroutine frame, the client stays alive while the request is suspended.
Task<MacUploadState> stateAs(std::shared_ptr<BrainClient> client, std::string stepId) {
    const HttpTransport::Response answer = co_await client->operatorFileState(std::move(stepId));
    co_return BrainUploadTransport::state(answer.status, answer.body, false);
}

Task<MacUploadState> chunkAs(std::shared_ptr<BrainClient> client, std::string stepId, std::int64_t offset,
                             std::int64_t total, std::string sha256, std::string bytes) {
    const HttpTransport::Response answer =
        co_await client->operatorFileChunk(std::move(stepId), offset, total, std::move(sha256), std::move(bytes));
    co_return BrainUploadTransport::state(answer.status, answer.body, true);
}

} // namespace

Task<MacUploadState> BrainUploadTransport::uploadState(std::string stepId) {
    return stateAs(client, std::move(stepId));
}

Task<MacUploadState> BrainUploadTransport::uploadChunk(std::string stepId, std::int64_t offset, std::int64_t total,
                                                       std::string sha256, std::string bytes) {
    return chunkAs(client, std::move(stepId), offset, total, std::move(sha256), std::move(bytes));
}

MacUploadState BrainUploadTransport::state(int status, const std::string& body, bool resumable) {
    // A 409 is accepted only when `resumable` is true, which only `chunkAs` passes. A 409 answer
    // to `uploadState` falls to the errors below.
    const bool usable = (status >= 200 && status <= 299) || (status == 409 && resumable);
    const std::optional<Json> json = JsonReader::parse(body);
    if (usable && json && json->is_object()) {
        if (auto state = decoded(*json)) return *state;
        // Second accepted shape: the same state nested as {"state": {...}}.
        if (const auto inner = json->find("state"); inner != json->end()) {
            if (auto state = decoded(*inner)) return *state;
        }
    }
    // Also reached by a 2xx or chunk 409 whose body decodes in neither shape. Its "message" text,
    // when it has one, becomes the failure.
    if (json && json->is_object()) {
        if (const auto message = json->find("message"); message != json->end() && message->is_string())
            throw OperatorPortFailure(message->get<std::string>());
    }
    // For example, a 500 with a body that is not JSON gives "Tarvo would not take the file (500),
    // so it was not brought back."
    throw OperatorPortFailure("Tarvo would not take the file (" + std::to_string(status) +
                              "), so it was not brought back.");
}

} // namespace tarvo
