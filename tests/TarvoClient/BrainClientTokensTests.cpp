/*
 * Exercises how BrainClient keeps its access and refresh tokens. It covers renewal after a refused
 * request, one renewal shared among concurrent callers, the wait after failed renewals, renewal
 * near expiry, and the static exchange that turns a refresh answer into credentials or a Failure.
 * Most tests drive the client over the in-memory service from ClientTest and step the fake-clock
 * loop by hand. Tests of bytes on the wire or of connection errors go through curl to a loopback
 * capture or a closed port. Every new pair is reported through the fixture's `heard` callback, so
 * tests check that only successful renewals reach it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Support/AccessTokens.h"
#include "Support/FakeService.h"
#include "Support/RawHttpCapture.h"
#include "Support/RefusingPort.h"
#include "TarvoClient/BrainClient.h"
#include "TarvoClient/ClientTest.h"

using tarvo::BrainClient;
using tarvo::Json;
using tarvo::MemoryHttpTransport;
using tarvo::Task;
using tarvo::testing::accessTokenExpiringAt;
using tarvo::testing::ClientTest;
using tarvo::testing::FakeService;
using tarvo::testing::Gate;
using tarvo::testing::jsonAnswer;
using tarvo::testing::RawHttpCapture;
using tarvo::testing::RecordedRequest;
using tarvo::testing::RefusingPort;
using tarvo::testing::ScriptedAnswer;
using tarvo::testing::testIdentity;
using tarvo::testing::TokensHeard;
using Failure = BrainClient::Failure;
using Credentials = BrainClient::Credentials;

namespace {

using TokensTest = ClientTest;

const std::string refreshPath = "/v1/auth/refresh";
// The pair every successful renewal here returns; tests expect "access-2" to replace the fixture's
// "access-1" and this pair to be the only one reported.
const Json renewedPair{{"accessToken", "access-2"}, {"refreshToken", "refresh-2"}};

struct Greeting {
    std::string text;

    // Json::at throws when "text" is absent, so an answer of the wrong shape fails the call
    // instead of yielding an empty greeting.
    static Greeting fromJson(const Json& json) { return {json.at("text").get<std::string>()}; }
};

// The header that carries the access token; tests compare it with "Bearer " followed by a token.
std::string bearer(const RecordedRequest& request) {
    return request.header("authorization");
}

// Stores what the task ended with, so that many can run at once on the loop.
template <class A>
Task<void> keep(Task<A> task, std::optional<std::variant<A, std::string>>* into, int* finished) {
    // Only Failure is turned into text, and its description is what the tests compare against
    // expected messages.
    try {
        into->emplace(co_await std::move(task));
    } catch (const Failure& failure) {
        into->emplace(failure.description());
    }
    // The driving loop polls this counter, and it rises only after the slot is filled, so once it
    // reaches the number of callers every slot can be read.
    ++*finished;
}

} // namespace

TEST_F(TokensTest, TenConcurrentRefusalsCauseOneRenewalAndAllRetryWithTheNewToken) {
    constexpr int callers = 10;
    // The renewal is held until every first attempt has reached the service, so the refusals
    // meet a renewal in flight rather than one already done.
    auto renewalHeld = std::make_shared<Gate>();
    int refusedAttempts = 0;
    FakeService wire;
    // The renewed token gets a greeting and any other token is refused with 401; the tenth refusal
    // opens the gate so the held renewal can finish.
    wire.answerBy("GET", "/v1/thing", [&](const RecordedRequest& request) {
        if (bearer(request) == "Bearer access-2") return ScriptedAnswer{.body = R"({"text":"ok"})"};
        if (++refusedAttempts == callers) renewalHeld->open();
        return ScriptedAnswer{.status = 401};
    });
    // Held behind the gate, so all ten refusals arrive while this single POST is still pending.
    wire.answer("POST", refreshPath, ScriptedAnswer{.body = renewedPair.dump(), .gate = renewalHeld});
    auto brain = clientAt(wire.baseURL());

    std::vector<std::optional<std::variant<Greeting, std::string>>> outcomes(callers);
    int finished = 0;
    // Ten requests start together; each is refused once with access-1, waits on the shared
    // renewal, and retries with access-2.
    for (auto& slot : outcomes) tarvo::spawn(keep(brain->get<Greeting>("/v1/thing"), &slot, &finished));
    while (finished < callers) loop.runOnce();

    // One POST for ten refusals shows that later callers join the renewal already in flight
    // instead of starting their own.
    EXPECT_EQ(wire.requests("POST", refreshPath).size(), 1u);
    for (const auto& slot : outcomes) {
        ASSERT_TRUE(slot && std::holds_alternative<Greeting>(*slot));
        EXPECT_EQ(std::get<Greeting>(*slot).text, "ok");
    }
    // Ten requests carry each token: the ten first attempts are refused and the ten retries
    // succeed.
    int withOld = 0;
    int withNew = 0;
    for (const auto& request : wire.requests("GET", "/v1/thing")) {
        withOld += bearer(request) == "Bearer access-1";
        withNew += bearer(request) == "Bearer access-2";
    }
    EXPECT_EQ(withOld, callers);
    EXPECT_EQ(withNew, callers);
    // The callback hears the new pair exactly once, not once per caller.
    EXPECT_EQ(heard.pairs, (std::vector<std::pair<std::string, std::string>>{{"access-2", "refresh-2"}}));
    EXPECT_EQ(brain->currentAccessToken(), "access-2");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TokensTest, ARefusalOfAnAlreadyReplacedTokenRenewsNothing) {
    auto refusalHeld = std::make_shared<Gate>();
    FakeService wire;
    wire.answerBy("GET", "/v1/thing", [refusalHeld](const RecordedRequest& request) {
        if (bearer(request) == "Bearer access-2") return ScriptedAnswer{.body = R"({"text":"ok"})"};
        return ScriptedAnswer{.status = 401, .gate = refusalHeld};
    });
    wire.answerJson("POST", refreshPath, 200, renewedPair);
    auto brain = clientAt(wire.baseURL());

    std::optional<std::variant<Greeting, std::string>> slow;
    int finished = 0;
    tarvo::spawn(keep(brain->get<Greeting>("/v1/thing"), &slow, &finished));
    loop.runReady(); // the slow request is on its way with the old token
    // The renewal completes while the old token's refusal is still held at the gate.
    EXPECT_EQ(run(brain->renew()), "access-2");
    refusalHeld->open();
    while (finished < 1) loop.runOnce();

    // The late 401 for access-1 leads to a retry with the already current access-2, and the
    // unchanged POST count shows that no second renewal was sent.
    ASSERT_TRUE(slow && std::holds_alternative<Greeting>(*slow));
    EXPECT_EQ(wire.requests("POST", refreshPath).size(), 1u);
    // Asking to replace a token that is no longer current returns the present pair, device id
    // included, without a new request.
    EXPECT_EQ(run(brain->refresh("access-1")), (Credentials{"access-2", "refresh-2", "device-9"}));
    EXPECT_EQ(wire.requests("POST", refreshPath).size(), 1u);
}

TEST_F(TokensTest, AFailedRenewalFailsEveryWaiterAlikeAndKeepsTheOldPair) {
    constexpr int callers = 10;
    // The first renewal meets the queued 429; the standing 200 answers only later ones.
    service.queue("POST", refreshPath, {429, R"({"message":"Slow down"})"});
    service.answer("POST", refreshPath, jsonAnswer(200, renewedPair));
    auto brain = client();

    std::vector<std::optional<std::variant<Credentials, std::string>>> outcomes(callers);
    int finished = 0;
    // All ten callers ask to replace access-1 and share one POST.
    for (auto& slot : outcomes) tarvo::spawn(keep(brain->refresh("access-1"), &slot, &finished));
    while (finished < callers) loop.runOnce();

    EXPECT_EQ(service.requests("POST", refreshPath).size(), 1u);
    for (const auto& slot : outcomes) {
        ASSERT_TRUE(slot.has_value());
        // Every waiter gets the same description, built from the status, the code "unavailable"
        // and the service's message.
        EXPECT_EQ(*slot, (std::variant<Credentials, std::string>("429 unavailable: Slow down")));
    }
    // The failed renewal leaves access-1 in place and reports no pair.
    EXPECT_EQ(brain->currentAccessToken(), "access-1");
    EXPECT_TRUE(heard.pairs.empty());

    // The failure stands until the first retry is due; then a fresh renewal starts.
    EXPECT_EQ(failureOf(brain->renew()), "429 unavailable: Slow down");
    EXPECT_EQ(service.requests("POST", refreshPath).size(), 1u);
    // Advancing by exactly firstRetry is enough for the next renew() to send a request again.
    clock->advance(BrainClient::firstRetry);
    EXPECT_EQ(run(brain->renew()), "access-2");
    ASSERT_EQ(service.requests("POST", refreshPath).size(), 2u);
    // The retry still sends refresh-1, since the failed renewal kept the old pair.
    EXPECT_EQ(service.requests("POST", refreshPath)[1].body, R"({"refreshToken":"refresh-1"})");
}

// A service that refuses every renewal while each claim is refused for its token: the claims
// every few seconds spend renewals only as often as a failed sign-in is tried again.
TEST_F(TokensTest, RefusedRenewalsAreTriedAgainOnlyAsASignInIsAndASuccessStartsOver) {
    // Renewals always answer 503 and claims always answer 401, so every claim fails and the test
    // notes when a claim also caused a POST to the refresh path.
    service.answer("POST", refreshPath, {503, R"({"message":"Down for a moment"})"});
    service.answer("POST", "/v1/relay/jobs/claim", {401, "{}"});
    auto brain = client();
    std::vector<int> renewedAt;
    int secondsGone = 0;
    const auto claimFor = [&](int seconds) {
        // One claim every 3 s, at 0, 3, … 657.
        for (int tick = 0; tick < seconds; tick += 3) {
            const std::size_t before = service.requests("POST", refreshPath).size();
            EXPECT_NE(failureOf(brain->claimJobs(5)), "");
            if (service.requests("POST", refreshPath).size() > before) renewedAt.push_back(secondsGone);
            clock->advance(std::chrono::seconds(3));
            secondsGone += 3;
        }
    };
    // Worked trace: after the renewal at 0 the next is due at 5 and happens at the claim at 6;
    // then 6+10=16 gives 18, 18+20=38 gives 39, and 324+300=624 falls on a step; the next would be
    // 924, past the 660 s run.
    claimFor(660);
    // 5, 10, 20, 40, 80, 160 and then 300 s apart, each rounded up to the claims' 3 s steps.
    EXPECT_EQ(renewedAt, (std::vector<int>{0, 6, 18, 39, 81, 162, 324, 624}));
    // Meanwhile the refused token is not sent again: each renewal follows one refused claim.
    EXPECT_EQ(service.requests("POST", "/v1/relay/jobs/claim").size(), renewedAt.size());

    service.queue("POST", refreshPath, jsonAnswer(200, renewedPair));
    // Waiting lastRetry clears any wait still pending, so renew() sends a request and gets the
    // queued success.
    clock->advance(BrainClient::lastRetry);
    EXPECT_EQ(run(brain->renew()), "access-2");
    const std::size_t before = service.requests("POST", refreshPath).size();
    // The service is back to 503 here; one failure right after a success, then another after only
    // firstRetry, both send requests, so the wait has restarted at its first step.
    EXPECT_NE(failureOf(brain->renew()), "");
    clock->advance(BrainClient::firstRetry);
    EXPECT_NE(failureOf(brain->renew()), "");
    EXPECT_EQ(service.requests("POST", refreshPath).size(), before + 2) << "the back-off starts over after a success";
}

TEST_F(TokensTest, UsableAccessTokenRenewsOnlyATokenNearOrPastItsExpiryByTheLoopsClock) {
    // Expiries are judged by the loop's fake clock, so `now` is taken from it rather than from the
    // system clock.
    const double now = std::chrono::duration<double>(clock->date().time_since_epoch()).count();
    struct Case {
        const char* name;
        std::string stored;
        std::size_t refreshes;
    };
    // Only the token with an hour left is used as stored; ten seconds left, an expired token, an
    // absurd exp and an opaque string each cost one renewal.
    const Case cases[] = {
        {"an hour left", accessTokenExpiringAt(now + 3600), 0},
        {"ten seconds left", accessTokenExpiringAt(now + 10), 1},
        {"expired", accessTokenExpiringAt(now - 3600), 1},
        {"hostile expiry", tarvo::testing::accessTokenWithPayload(R"({"exp":1e300})"), 1},
        {"not a token", "access-1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own transport, so the request count belongs to that case alone.
        auto fresh = std::make_shared<MemoryHttpTransport>();
        fresh->answer("POST", refreshPath, jsonAnswer(200, renewedPair));
        auto brain = clientOf(fresh, memoryURL, Credentials{c.stored, "refresh-1", "d"});
        EXPECT_EQ(run(brain->usableAccessToken()), c.refreshes == 0 ? c.stored : "access-2");
        EXPECT_EQ(fresh->requests("POST", refreshPath).size(), c.refreshes);
    }

    // The same token is renewed once the clock has moved to within a minute of its expiry.
    service.answer("POST", refreshPath, jsonAnswer(200, renewedPair));
    auto brain = client(Credentials{accessTokenExpiringAt(now + 3600), "refresh-1", "d"});
    // After 58 minutes two remain and the token is used as stored; one more minute leaves one, and
    // it is renewed.
    loop.advance(std::chrono::minutes(58));
    EXPECT_NE(run(brain->usableAccessToken()), "access-2");
    loop.advance(std::chrono::minutes(1));
    EXPECT_EQ(run(brain->usableAccessToken()), "access-2");

    // A renewed token that again carries no expiry is renewed again on every use.
    run(brain->usableAccessToken());
    // Two renewals: one at 59 minutes and one because "access-2" has no expiry to read.
    EXPECT_EQ(service.requests("POST", refreshPath).size(), 2u);
}

TEST_F(TokensTest, WithoutAPairNothingIsRenewedOrSent) {
    auto brain = client(std::nullopt);
    const std::string notSignedIn = "This Mac is not signed in to Tarvo.";
    EXPECT_EQ(brain->currentAccessToken(), std::nullopt);
    EXPECT_EQ(failureOf(brain->renew()), notSignedIn);
    EXPECT_EQ(failureOf(brain->usableAccessToken()), notSignedIn);
    EXPECT_EQ(failureOf(brain->refresh("access-1")), notSignedIn);
    // Every call fails before the transport is reached, so no request is recorded.
    EXPECT_TRUE(service.requests().empty());
}

// Each case feeds one status and body to the static exchange and expects credentials or a
// description, plus whether the failure means the session is gone.
TEST_F(TokensTest, ExchangeJudgesTheRefreshAnswer) {
    const std::string fallback = "Tarvo could not renew this Mac's sign-in.";
    const std::string noPair = "Tarvo sent something unexpected: the refresh response carried no token pair";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::variant<Credentials, std::string> outcome;
        bool sessionGone;
    };
    // From the cases: 200 and 201 with both tokens as text succeed, and a success without such a
    // pair is a protocol failure. 400 and 401 are invalid_token and end the session, as does 403
    // with code reuse_detected, which keeps the service's message. Other statuses, 302 included,
    // are "unavailable" unless the body names an error, and they keep the session.
    const Case cases[] = {
        {"pair", 200, R"({"accessToken":"a","refreshToken":"r","expiresIn":900})", Credentials{"a", "r", "device-9"},
         false},
        {"pair with 201", 201, R"({"accessToken":"a","refreshToken":"r"})", Credentials{"a", "r", "device-9"}, false},
        {"no refresh token", 200, R"({"accessToken":"a"})", noPair, false},
        {"refresh token not text", 200, R"({"accessToken":"a","refreshToken":5})", noPair, false},
        {"empty body", 200, "", noPair, false},
        {"not JSON", 200, "<html>", noPair, false},
        {"bare 401", 401, "", "401 invalid_token: " + fallback, true},
        {"bare 400", 400, "", "400 invalid_token: " + fallback, true},
        {"429", 429, "", "429 unavailable: " + fallback, false},
        {"503 with an error member", 503, R"({"error":"maintenance"})", "503 maintenance: " + fallback, false},
        {"redirect", 302, "", "302 unavailable: " + fallback, false},
        {"reuse detected", 403, R"({"code":"reuse_detected","message":"Refresh token reused"})",
         "403 reuse_detected: Refresh token reused", true},
        {"unreadable problem body", 401, R"({"code":7})", "401 invalid_token: " + fallback, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_shared<MemoryHttpTransport>();
        fresh->answer("POST", refreshPath, {c.status, c.body});
        TokensHeard told;
        auto exchange =
            BrainClient::exchange("refresh-1", "device-9", fresh, memoryURL, testIdentity, told.callback());
        std::variant<Credentials, std::string> result;
        try {
            result = run(std::move(exchange));
        } catch (const Failure& failure) {
            result = failure.description();
            EXPECT_EQ(failure.isSessionGone(), c.sessionGone);
        }
        EXPECT_EQ(result, c.outcome);
        // The callback hears the pair only on success, and exactly the pair returned.
        if (auto* credentials = std::get_if<Credentials>(&result)) {
            EXPECT_EQ(told.pairs, (std::vector<std::pair<std::string, std::string>>{
                                      {credentials->accessToken, credentials->refreshToken}}));
        } else {
            EXPECT_TRUE(told.pairs.empty());
        }
    }
}

TEST_F(TokensTest, ExchangeSendsOnlyTheRefreshTokenAndTheIdentity) {
    RawHttpCapture raw;
    // The request line and headers are compared in full, so the Host line is built from the
    // capture server's own URL.
    const std::string host = "Host: " + raw.baseURL().substr(7);
    auto exchange = BrainClient::exchange("refresh-1", "device-9", std::make_shared<tarvo::CurlHttpTransport>(),
                                          raw.baseURL() + "/api", testIdentity, {});
    // Only the bytes sent are under test here; the exchange is expected to fail against the
    // capture server.
    EXPECT_THROW(run(std::move(exchange)), Failure);

    auto captured = raw.captured();
    ASSERT_EQ(captured.size(), 1u);
    // No authorization header and no device id are sent: just the identity headers and a 28-byte
    // body holding the refresh token.
    EXPECT_EQ(captured[0].lines, (std::vector<std::string>{
                                     "POST /api/v1/auth/refresh HTTP/1.1",
                                     host,
                                     "Accept: */*",
                                     "content-type: application/json",
                                     "x-tarvo-platform: macos",
                                     "x-tarvo-build: 1234",
                                     "x-tarvo-version: 1.2.3",
                                     "Content-Length: 28",
                                 }));
    EXPECT_EQ(captured[0].body, R"({"refreshToken":"refresh-1"})");
}

TEST_F(TokensTest, AnUnreachableRefreshEndpointIsATransportFailure) {
    // Nothing listens on this port, so curl's connection attempt fails.
    RefusingPort closed;
    auto exchange = BrainClient::exchange("refresh-1", "device-9", std::make_shared<tarvo::CurlHttpTransport>(),
                                          closed.baseURL(), testIdentity, heard.callback());
    try {
        run(std::move(exchange));
        FAIL() << "the exchange succeeded";
    } catch (const Failure& failure) {
        // A connection failure is a transport Failure whose description starts with a fixed prefix
        // followed by curl's own message, and it does not end the session.
        EXPECT_EQ(failure.kind(), Failure::Kind::transport);
        EXPECT_EQ(failure.description().rfind("Could not reach Tarvo: Failed to connect to 127.0.0.1", 0), 0u)
            << failure.description();
        EXPECT_FALSE(failure.isSessionGone());
    }
    // No pair arrived, so nothing is reported.
    EXPECT_TRUE(heard.pairs.empty());
}
