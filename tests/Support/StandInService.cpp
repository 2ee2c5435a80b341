/*
 * Answers the companion's HTTP requests on a port in place of the real service. Each request is
 * checked first for a token refusal, then for an answer the script replaces, and otherwise against
 * built-in routes for relay jobs, ingest, pairing and sign-in. Every request, with the answer
 * chosen for it, is appended as one JSON line to the record. Relay jobs wait in waitingJobs_ until
 * claimed. When the script sets handOutAgainAfterMs, claimed jobs stay in unreported_ until their
 * result is posted, and they are handed out again after that time.
 */
#include "Support/StandInService.h"

#include <cctype>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

#include "TarvoBase/Base64.h"
#include "TarvoBase/JsonReader.h"

namespace tarvo::testing {
namespace {

// Far enough ahead that the companion never renews a token for its age.
constexpr std::int64_t tokenExpiry = 4'000'000'000;
// How long a poll that may wait is held: long enough to keep a polling link from spinning,
// short enough not to hold up the end.
constexpr std::chrono::milliseconds operatorPollHold{1500};

const Json channelIds{{"imessage", "channel-imessage"}, {"sms", "channel-sms"}, {"whatsapp", "channel-whatsapp"}};

// Drops the query and the leading character, then splits on '/'. For example,
// "/v1/relay/jobs/j1/result?x=1" gives {"v1","relay","jobs","j1","result"}, "/v1/" gives
// {"v1",""}, and "/" gives {""}.
std::vector<std::string> segments(const std::string& target) {
    std::vector<std::string> parts;
    const std::string path = target.substr(0, target.find('?'));
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

ScriptedAnswer json(int status, const Json& body) {
    return ScriptedAnswer{.status = status, .body = body.dump(), .headers = {{"Content-Type", "application/json"}}};
}

ScriptedAnswer notFound(const std::string& what) {
    return json(404, Json{{"code", "not_found"}, {"message", what}});
}

std::string lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Takes a lowercased name. Only these headers are written to the record.
bool recordedHeader(const std::string& name) {
    return name == "authorization" || name == "content-type" || name == "cookie" || name == "user-agent" ||
           name.starts_with("x-tarvo-");
}

// For example, "image/png" gives "image" and "application/pdf" gives "file".
std::string mediaClass(const std::string& mimeType) {
    for (const char* kind : {"image", "video", "audio"}) {
        if (mimeType.starts_with(std::string(kind) + "/")) return kind;
    }
    return "file";
}

// Three dot-joined parts in the shape of a JWT. The serial makes each token differ from the last.
std::string accessToken(std::int64_t serial) {
    const Json claims{{"sub", "stand-in-device"}, {"exp", tokenExpiry}, {"serial", serial}};
    return Base64::encodeUrl(std::string(R"({"alg":"HS256","typ":"JWT"})")) + "." + Base64::encodeUrl(claims.dump()) +
           ".c3RhbmQtaW4";
}

} // namespace

// The record is truncated, so each run starts an empty file.
StandInService::StandInService(const Json& script, const std::filesystem::path& record, int port)
    : record_(record, std::ios::trunc), service_(port) {
    if (!record_) throw std::runtime_error("cannot write the record " + record.string());
    if (!script.is_object()) throw std::runtime_error("the script is not a JSON object");
    const JsonReader reader(script, "script");
    if (const Json* jobs = reader.optionalArray("relayJobs")) {
        for (const Json& job : *jobs) waitingJobs_.push_back(job);
    }
    if (const Json* answers = reader.optionalArray("answers")) {
        for (std::size_t i = 0; i < answers->size(); ++i) {
            const JsonReader entry((*answers)[i], JsonReader::elementPath("script.answers", i));
            // Entries are keyed by exact method and path. A later entry with the same key
            // overwrites the delay, and it overwrites the answer only when it has a status.
            Scripted& scripted = scripted_[{entry.string("method"), entry.string("path")}];
            if (const auto status = entry.optionalInt64("status")) {
                const Json body = entry.json().value("body", Json(nullptr));
                // A status without a body answers with an empty body.
                scripted.answer = body.is_null() ? ScriptedAnswer{.status = static_cast<int>(*status)}
                                                 : json(static_cast<int>(*status), body);
            }
            // An entry with a delay but no status delays the usual answer without replacing it.
            scripted.delay = std::chrono::milliseconds(entry.optionalInt64("delayMs").value_or(0));
        }
    }
    if (const auto after = reader.optionalInt64("handOutAgainAfterMs")) handOutAgainAfter_ = std::chrono::milliseconds(*after);
    if (const Json* refused = reader.optionalArray("refusedTokens")) {
        for (const Json& token : *refused) refusedTokens_.insert(token.get<std::string>());
    }
    // The handler is registered last, so the requests it answers see the script fully loaded.
    service_.answerRest([this](const RecordedRequest& request) { return answer(request); });
}

ScriptedAnswer StandInService::answer(const RecordedRequest& request) {
    // Taken before any work, so the recorded time is the arrival, not the reply.
    const Clock::Instant arrived = clock_.now();
    const Json body = JsonReader::parse(request.body).value_or(Json(nullptr));
    const auto scripted = scripted_.find({request.method, request.path});
    const bool replaced = scripted != scripted_.end() && scripted->second.answer;
    const std::optional<ScriptedAnswer> refusal = tokenRefusal(request, body);
    // A refusal wins over a scripted answer, which wins over the usual one. tokenRefusal runs even
    // for scripted requests, so the refresh tokens they carry still count as used.
    ScriptedAnswer chosen = refusal ? *refusal : replaced ? *scripted->second.answer : usualAnswer(request, body);
    // A scripted entry's delay, even 0, replaces any delay chosen above, including the hold on
    // operator polls.
    if (scripted != scripted_.end()) chosen.delay = scripted->second.delay;
    write(request, body, chosen, arrived);
    return chosen;
}

ScriptedAnswer StandInService::usualAnswer(const RecordedRequest& request, const Json& body) {
    const std::vector<std::string> path = segments(request.path);
    // "*" matches any single segment, and the segment counts must be equal.
    const auto is = [&](const char* method, std::vector<std::string> pattern) {
        if (request.method != method || path.size() != pattern.size()) return false;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (pattern[i] != "*" && pattern[i] != path[i]) return false;
        }
        return true;
    };
    if (is("POST", {"v1", "relay", "heartbeat"})) return json(200, heartbeat(body));
    if (is("POST", {"v1", "relay", "jobs", "claim"})) return json(200, claim(body));
    // A body that is not an object falls through to the 404 at the end.
    if (is("POST", {"stand-in", "relay-jobs"}) && body.is_object()) {
        waitingJobs_.push_back(body);
        return json(200, Json::object());
    }
    // path[3] is the job id and path[5] the attachment id.
    if (is("GET", {"v1", "relay", "jobs", "*", "attachments", "*"})) return jobFile(path[3], path[5]);
    if (is("POST", {"v1", "relay", "jobs", "*", "result"})) {
        // Once its result is posted, a job is never handed out again.
        unreported_.erase(path[3]);
        return json(200, Json::object());
    }
    if (is("POST", {"v1", "ingest"})) return json(200, ingest(body));
    if (is("POST", {"v1", "ingest", "attachments", "*", "bytes"})) return json(200, Json::object());
    if (is("POST", {"v1", "ingest", "message-events"})) return json(200, Json::object());
    if (is("POST", {"v1", "auth", "refresh"})) return json(200, tokens());
    if (is("POST", {"v1", "devices", "pair", "start"})) {
        return json(200, Json{{"userCode", "STND-1234"},
                              {"deviceCode", "stand-in-device-code"},
                              {"verificationUrl", "http://127.0.0.1:" + std::to_string(port()) + "/pair"},
                              {"expiresInSeconds", 600},
                              {"intervalSeconds", 1}});
    }
    // Pairing is approved on the first poll, with fresh tokens.
    if (is("POST", {"v1", "devices", "pair", "poll"})) {
        Json approved = tokens();
        approved["status"] = "approved";
        approved["deviceId"] = "stand-in-device";
        approved["userId"] = "stand-in-user";
        return json(200, approved);
    }
    if (is("POST", {"api", "auth", "companion"})) {
        ScriptedAnswer session = json(200, Json::object());
        session.headers.emplace_back("Set-Cookie", "tarvo_session=stand-in; Path=/; HttpOnly");
        return session;
    }
    if (is("POST", {"v1", "mac", "operator", "next"})) {
        ScriptedAnswer nothing = json(200, Json{{"kind", "idle"}});
        // A positive integer "wait" holds the idle answer for operatorPollHold. A missing, zero or
        // non-integer wait answers at once.
        const Json wait = body.is_object() ? body.value("wait", Json(0)) : Json(0);
        if (wait.is_number_integer() && wait.get<std::int64_t>() > 0) nothing.delay = operatorPollHold;
        return nothing;
    }
    return notFound("nothing answers " + request.method + " " + request.path);
}

std::optional<ScriptedAnswer> StandInService::tokenRefusal(const RecordedRequest& request, const Json& body) {
    const std::string bearer = request.header("Authorization");
    // The Bearer check applies to every request, not only to refresh.
    if (bearer.starts_with("Bearer ") && refusedTokens_.contains(bearer.substr(7))) {
        return json(401, Json{{"code", "invalid_token"}, {"message", "This sign-in is no longer valid."}});
    }
    if (request.method != "POST" || segments(request.path) != std::vector<std::string>{"v1", "auth", "refresh"} ||
        !body.is_object() || !body.value("refreshToken", Json(nullptr)).is_string()) {
        return std::nullopt;
    }
    const std::string offered = body["refreshToken"];
    if (refusedTokens_.contains(offered)) {
        return json(401, Json{{"code", "invalid_token"}, {"message", "This sign-in is no longer valid."}});
    }
    if (!usedRefreshTokens_.insert(offered).second) {
        return json(401, Json{{"code", "reuse_detected"}, {"message", "This refresh token was used already."}});
    }
    return std::nullopt;
}

Json StandInService::heartbeat(const Json& body) const {
    // Echoes the channels it was sent. Jobs that were claimed but not yet reported still count as
    // waiting.
    const Json channels = body.is_object() ? body.value("channels", Json::array()) : Json::array();
    return Json{{"channels", channels},
                {"waitingJobs", static_cast<std::int64_t>(waitingJobs_.size() + unreported_.size())},
                {"channelIds", channelIds}};
}

Json StandInService::claim(const Json& body) {
    // Claims one job unless an integer limit is given. A zero or negative limit claims nothing.
    std::int64_t limit = 1;
    if (body.is_object() && body.value("limit", Json(nullptr)).is_number_integer()) {
        limit = body.at("limit").get<std::int64_t>();
    }
    Json jobs = Json::array();
    const Clock::Instant now = clock_.now();
    // Unreported jobs come before new ones. unreported_ gains entries only when handOutAgainAfter_
    // is set, so this loop runs only with it set.
    for (auto& [id, handed] : unreported_) {
        if (limit <= 0) break;
        if (now - handed.at < *handOutAgainAfter_) continue;
        // Handing a job out again restarts its wait.
        handed.at = now;
        jobs.push_back(handed.job);
        --limit;
    }
    while (limit-- > 0 && !waitingJobs_.empty()) {
        Json job = std::move(waitingJobs_.front());
        waitingJobs_.pop_front();
        // The full attachment is kept under its job and attachment ids, and its data is removed
        // from the copy handed out. The client must therefore fetch the bytes through the
        // attachments route.
        if (job.contains("attachments") && job["attachments"].is_array()) {
            for (Json& file : job["attachments"]) {
                files_[{job.value("id", ""), file.value("id", "")}] = file;
                file.erase("data");
                file.erase("dataBase64");
            }
        }
        // The stored copy is taken after the data was removed, so jobs handed out again lack it
        // too.
        if (handOutAgainAfter_) unreported_[job.value("id", "")] = HandedOut{job, now};
        jobs.push_back(std::move(job));
    }
    return Json{{"jobs", jobs}};
}

ScriptedAnswer StandInService::jobFile(const std::string& jobId, const std::string& attachmentId) const {
    const auto file = files_.find({jobId, attachmentId});
    if (file == files_.end() || (!file->second.contains("data") && !file->second.contains("dataBase64"))) {
        return notFound("no file " + attachmentId + " of job " + jobId);
    }
    // dataBase64 wins over data, and base64 that fails to decode gives empty content. The data is
    // encoded again either way, and sizeBytes is the decoded length.
    const std::string data = file->second.contains("dataBase64")
                                 ? Base64::decode(file->second.value("dataBase64", "")).value_or("")
                                 : file->second.value("data", "");
    return json(200, Json{{"id", attachmentId},
                          {"filename", file->second.value("filename", "")},
                          {"mimeType", file->second.value("mimeType", "application/octet-stream")},
                          {"sizeBytes", static_cast<std::int64_t>(data.size())},
                          {"dataBase64", Base64::encode(data)}});
}

// Wants the bytes of every file, each under an id of its own.
Json StandInService::ingest(const Json& body) {
    // serial_ is shared with tokens(), so upload numbers and token numbers interleave.
    Json decisions = Json::array();
    if (body.is_object() && body.value("attachments", Json(nullptr)).is_array()) {
        for (const Json& file : body["attachments"]) {
            decisions.push_back(Json{{"externalId", file.value("externalId", "")},
                                     {"id", "upload-" + std::to_string(++serial_)},
                                     {"mediaClass", mediaClass(file.value("mimeType", ""))},
                                     {"wantBytes", true}});
        }
    }
    return Json{{"attachments", decisions}};
}

Json StandInService::tokens() {
    ++serial_;
    return Json{{"accessToken", accessToken(serial_)}, {"refreshToken", "stand-in-refresh-" + std::to_string(serial_)}};
}

void StandInService::write(const RecordedRequest& request, const Json& body, const ScriptedAnswer& answer,
                           Clock::Instant arrived) {
    Json headers = Json::object();
    for (const auto& [name, value] : request.headers) {
        // Names are lowercased, so "Authorization" is recorded as "authorization". A repeated
        // header keeps its last value.
        if (recordedHeader(lowercase(name))) headers[lowercase(name)] = value;
    }
    Json line{{"method", request.method}, {"path", request.path}, {"headers", headers}, {"status", answer.status}};
    // A JSON body is recorded as JSON and any other non-empty body as base64. An empty body is
    // left out.
    if (!body.is_null()) {
        line["body"] = body;
    } else if (!request.body.empty()) {
        line["bodyBase64"] = Base64::encode(request.body);
    }
    // An empty or non-JSON answer body is recorded as null.
    line["answer"] = JsonReader::parse(answer.body).value_or(Json(nullptr));
    // Microseconds since the clock's epoch, so tests can compare the arrival times of lines.
    line["arrivedAtMicros"] =
        std::chrono::duration_cast<std::chrono::microseconds>(arrived.time_since_epoch()).count();
    // Each line is flushed, so a reader sees it while the service still runs.
    record_ << line.dump() << '\n' << std::flush;
}

} // namespace tarvo::testing
