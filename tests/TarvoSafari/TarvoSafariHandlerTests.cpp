/*
 * Tests the tarvo-safari handler by running it through HandlerProcess and checking its framed
 * replies, exit status, leftover output and standard error. It must answer only a message whose
 * kind is exactly the hello string, with ok true plus version and build. Every other message gets
 * the same refusal, one reply per message and in order. HandlerCopy places the executable in a
 * temporary folder beside a chosen bundle-info.json, to check where version and build come from.
 * Other cases cover frames longer than 64 KiB and input that stops partway through a frame.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/TemporaryFolder.h"
#include "TarvoBase/Json.h"
#include "TarvoSafari/HandlerProcess.h"

using tarvo::Json;
using tarvo::testing::HandlerProcess;

namespace {

const std::string hello = R"({"kind":"tarvo.safari.hello"})";
// The exact bytes of every refusal, compared as a string so that key order and spacing are fixed
// too.
const std::string refused = R"({"ok":false,"error":"unknown_kind"})";

// The handler copied into a folder of its own, beside the bundle information given (none when
// `bundleInfo` is empty), since it reads the file beside its own executable.
class HandlerCopy {
public:
    // bundle-info.json is written only when given, so nullopt tests a missing file.
    explicit HandlerCopy(const std::optional<std::string>& bundleInfo) {
        std::filesystem::copy_file(TARVO_SAFARI_EXECUTABLE, executable());
        if (bundleInfo) std::ofstream(folder_ / "bundle-info.json") << *bundleInfo;
    }
    std::filesystem::path executable() const { return folder_ / "tarvo-safari"; }

private:
    tarvo::testing::TemporaryFolder folder_;
};

// Sends every message, closes the input and takes every reply.
std::vector<std::string> repliesTo(const std::filesystem::path& executable, const std::vector<std::string>& messages) {
    // Writing every frame before reading any reply cannot stall, because the drainer threads keep
    // emptying the handler's output pipe.
    HandlerProcess handler(executable);
    for (const std::string& message : messages) EXPECT_TRUE(handler.write(HandlerProcess::frame(message)));
    handler.closeInput();
    std::vector<std::string> replies;
    while (auto reply = handler.nextFrame()) replies.push_back(*reply);
    EXPECT_EQ(handler.exitStatus(), 0);
    // Leftover bytes would mean a partial frame or stray text on standard output.
    EXPECT_EQ(handler.unreadOutput(), "") << "standard output carries frames only";
    return replies;
}

} // namespace

// The reply is read before input closes, which shows the handler answers each frame as it arrives.
// TARVO_VERSION joins the JSON text by literal concatenation.
TEST(TarvoSafariHandler, AnswersTheHelloWithThisBuildsVersionAndBuild) {
    HandlerProcess handler(TARVO_SAFARI_EXECUTABLE);
    ASSERT_TRUE(handler.write(HandlerProcess::frame(hello)));
    const auto reply = handler.nextFrame();
    ASSERT_TRUE(reply) << "the reply comes while the input is still open";
    EXPECT_EQ(Json::parse(*reply), Json::parse(R"({"ok": true, "version": ")" TARVO_VERSION R"(", "build": ")" +
                                               std::to_string(TARVO_BUILD) + "\"}"));
    handler.closeInput();
    EXPECT_EQ(handler.nextFrame(), std::nullopt);
    EXPECT_EQ(handler.exitStatus(), 0);
    // Read after `exitStatus`, so the error stream is complete.
    EXPECT_EQ(handler.standardError(), "tarvo: native: native.hello\n");
}

TEST(TarvoSafariHandler, RefusesEveryOtherMessageOneReplyEachInOrder) {
    struct Case {
        std::string message;
        bool hello;
    };
    // Only an exact string kind counts. Changed case, a trailing space, non-string or missing
    // kinds, non-object JSON, empty text and a raw 0xFF byte (not valid UTF-8) are all refused,
    // while extra fields do not matter.
    const std::vector<Case> cases{
        {R"({"kind":"Tarvo.safari.hello"})", false},
        {R"({"kind":"tarvo.safari.hello "})", false},
        {R"({"kind":42})", false},
        {R"({"kind":null})", false},
        {R"({"type":"tarvo.safari.hello"})", false},
        {R"({"kind":"tarvo.safari.hello","extra":{"deep":[1,2]},"more":true})", true},
        {R"(["kind","tarvo.safari.hello"])", false},
        {R"("tarvo.safari.hello")", false},
        {"not json at all", false},
        {"", false},
        {"{\"kind\":\"tarvo.safari.hello\",\"x\":\"\xFF\"}", false},
        {hello, true},
    };
    std::vector<std::string> messages;
    for (const Case& c : cases) messages.push_back(c.message);
    const std::vector<std::string> replies = repliesTo(TARVO_SAFARI_EXECUTABLE, messages);
    ASSERT_EQ(replies.size(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // ok is compared as a boolean, and refusals are also checked byte for byte.
        EXPECT_EQ(Json::parse(replies[index]).at("ok"), cases[index].hello) << cases[index].message;
        if (!cases[index].hello) {
            EXPECT_EQ(replies[index], refused) << cases[index].message;
        }
    }
}

// Each of version and build is used only when it is a string. A non-string value, unreadable JSON
// or no file gives an empty string, and the hello still succeeds.
TEST(TarvoSafariHandler, TakesVersionAndBuildOnlyWhenTheyAreStrings) {
    struct Case {
        std::optional<std::string> bundleInfo;
        std::string version;
        std::string build;
    };
    for (const Case& c : std::initializer_list<Case>{
             {R"({"CFBundleShortVersionString": "2.3.4"})", "2.3.4", ""},
             {R"({"CFBundleShortVersionString": 2, "CFBundleVersion": "77"})", "", "77"},
             {"not json", "", ""},
             {std::nullopt, "", ""},
         }) {
        const HandlerCopy handler(c.bundleInfo);
        const std::vector<std::string> replies = repliesTo(handler.executable(), {hello});
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(Json::parse(replies[0]), (Json{{"ok", true}, {"version", c.version}, {"build", c.build}}))
            << c.bundleInfo.value_or("(no file)");
    }
}

TEST(TarvoSafariHandler, AFramePastWhatItsMessagesNeedIsRefusedOnceAndEndsTheHandler) {
    // 64 KiB is the largest length accepted. One byte past it and 64 MiB must both be refused.
    constexpr std::uint32_t largest = 64u * 1024u;
    for (const std::uint32_t length : {largest + 1u, 64u * 1024u * 1024u}) {
        SCOPED_TRACE(length);
        HandlerProcess handler(TARVO_SAFARI_EXECUTABLE);
        // Only the header and a fragment of body are written, so the handler must refuse from the
        // length alone and then exit while its input is still open.
        ASSERT_TRUE(handler.write(HandlerProcess::header(length) + "{\"kind\":"));
        EXPECT_EQ(handler.nextFrame(), refused);
        EXPECT_EQ(handler.exitStatus(), 0) << "it ends by itself, with its input still open";
        EXPECT_EQ(handler.unreadOutput(), "");
        EXPECT_EQ(handler.standardError(), "tarvo: native: native.unknown_kind\n");
    }
    // A hello padded to the largest frame is still answered.
    const std::string lead = R"({"kind":"tarvo.safari.hello","padding":")";
    // The lead, plus largest − lead.size() − 2 padding bytes, plus the two closing characters,
    // totals exactly 65536.
    const std::string padded = lead + std::string(largest - lead.size() - 2, 'p') + "\"}";
    ASSERT_EQ(padded.size(), largest);
    const std::vector<std::string> replies = repliesTo(TARVO_SAFARI_EXECUTABLE, {padded});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(Json::parse(replies[0]).value("ok", false), true);
}

TEST(TarvoSafariHandler, InputEndingInsideAFrameEndsItWithoutAReply) {
    // Two cuts follow one whole frame: 2 bytes stop inside the four-byte header, and 10 bytes give
    // the header plus six body bytes.
    for (const std::string& cut : {HandlerProcess::frame(hello).substr(0, 2),
                                   HandlerProcess::frame(hello).substr(0, 10)}) {
        HandlerProcess handler(TARVO_SAFARI_EXECUTABLE);
        ASSERT_TRUE(handler.write(HandlerProcess::frame(hello) + cut));
        handler.closeInput();
        EXPECT_TRUE(handler.nextFrame()) << "the whole frame before it is answered";
        EXPECT_EQ(handler.nextFrame(), std::nullopt);
        EXPECT_EQ(handler.exitStatus(), 0);
        EXPECT_EQ(handler.unreadOutput(), "");
    }
}
