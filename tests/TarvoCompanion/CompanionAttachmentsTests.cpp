/*
 * Exercises how a capture hands a message's files to the service. The ingest answer carries one
 * decision per file, and each decision ends as sent, not wanted or failed, with a log line saying
 * what went wrong. The fixture's Messages database gets a row whose attachment entries point at
 * files in a temporary folder. The fake service scripts the ingest answer and the byte uploads for
 * each file, and the assertions read back recorded requests and log lines. A second case checks
 * that a file of several mebibytes reaches the service unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "CaptureTest.h"
#include "TarvoBase/Base64.h"

using namespace std::chrono_literals;
using tarvo::AttachmentOutcome;
using tarvo::Companion;
using tarvo::Json;
using tarvo::testing::CaptureTest;

// The line ends in a comma and a blank so the capture's next counters follow it directly, as in
// the summary asserted further down. When every count is zero it is an empty string, so the
// summary has no files part at all.
TEST(AttachmentLine, CountsEndInACommaAndABlankAndNothingIsEmpty) {
    EXPECT_EQ(Companion::attachmentLine({.sent = 2, .notWanted = 1, .failed = 0}),
              "files: 2 sent, 1 not wanted, 0 failed, ");
    EXPECT_EQ(Companion::attachmentLine({}), "");
}

TEST_F(CaptureTest, EachDecisionOnAFileCountsOnceAndWhatWentWrongIsSaid) {
    const auto files = folder / "Attachments";
    std::filesystem::create_directories(files / "a-folder");
    std::ofstream(files / "photo.jpg") << "hello";
    std::ofstream(files / "lost.jpg") << "uploaded into a refusal";
    std::ofstream(files / "huge.mov").close();
    // One byte past the limit, so this file counts as not readable even though its database entry
    // states 5 bytes.
    std::filesystem::resize_file(files / "huge.mov", Companion::attachmentByteLimit + 1);

    const auto row = addText("with-files", noon - 3h);
    auto attach = [&](const std::string& guid, std::optional<std::filesystem::path> path) {
        // Every entry states 5 bytes and a transfer name of the guid plus .bin. These, not the
        // file on disk, are what the ingest body carries, as the first attachment's expected JSON
        // shows.
        messages.addAttachment(row, {.guid = guid,
                                     .filename = path ? std::optional(path->string()) : std::nullopt,
                                     .transferName = guid + ".bin",
                                     .mimeType = "application/octet-stream",
                                     .totalBytes = 5});
    };
    attach("sent", files / "photo.jpg");
    attach("declined", files / "photo.jpg");
    attach("noId", files / "photo.jpg");
    attach("huge", files / "huge.mov");
    attach("gone", files / "missing.jpg");
    attach("refused", files / "lost.jpg");
    attach("unreadable", files / "a-folder");
    attach("nowhere", std::nullopt);

    auto decision = [](const std::string& externalId, const char* kind, bool want, const char* reason = nullptr) {
        Json d{{"externalId", externalId}, {"mediaClass", kind}, {"wantBytes", want}};
        if (externalId != "noId") d["id"] = "srv-" + externalId;
        if (reason) d["reason"] = reason;
        return d;
    };
    // Nine decisions for eight attachments; the last names an id the scan never sent. "sent" is
    // the one success. huge, gone, refused, unreadable, nowhere and unsent give the six failure
    // lines asserted below. That leaves declined and noId, which has no server id to upload to, as
    // the two not wanted, which makes 1 + 2 + 6 = 9.
    const Json answer{{"attachments",
                       {decision("sent", "image", true), decision("declined", "image", false, "over the plan's limit"),
                        decision("noId", "image", true), decision("huge", "video", true),
                        decision("gone", "image", true), decision("refused", "image", true),
                        decision("unreadable", "image", true), decision("nowhere", "audio", true),
                        decision("unsent", "image", true)}}};
    // This replaces the fixture's plain ingest answer with the decisions. Only the two files that
    // get as far as uploading have a bytes route: one accepts and one refuses with a 500.
    service.answerJson("POST", "/v1/ingest", 200, answer);
    service.answer("POST", "/v1/ingest/attachments/srv-sent/bytes", 200, "{}");
    service.answer("POST", "/v1/ingest/attachments/srv-refused/bytes", 500, R"({"code":"storage_down"})");

    capture(*makeCompanion());

    ASSERT_EQ(ingested().size(), 1u);
    // Eight, one per attachment entry of the row; the ninth decision comes from the service, not
    // the scan.
    EXPECT_EQ(ingested()[0].at("attachments").size(), 8u);
    EXPECT_EQ(ingested()[0].at("attachments")[0],
              (Json{{"externalId", "sent"}, {"filename", "sent.bin"}, {"mimeType", "application/octet-stream"},
                    {"sizeBytes", 5}}));
    const auto uploads = service.requests("POST", "/v1/ingest/attachments/srv-sent/bytes");
    ASSERT_EQ(uploads.size(), 1u);
    // The upload body is JSON holding the file's bytes in base64, here the five bytes written to
    // photo.jpg.
    EXPECT_EQ(Json::parse(uploads[0].body), (Json{{"dataBase64", tarvo::Base64::encode("hello")}}));
    // The refused upload is tried once in this capture and not repeated.
    EXPECT_EQ(service.requests("POST", "/v1/ingest/attachments/srv-refused/bytes").size(), 1u);

    EXPECT_TRUE(logged("tarvo: attachment (image) bytes not sent — over the plan's limit"));
    EXPECT_TRUE(logged("tarvo: attachment (video) not readable — absent from this Mac, or over the 25 MB limit"));
    EXPECT_TRUE(logged("tarvo: attachment (image) not readable — absent from this Mac, or over the 25 MB limit"));
    EXPECT_TRUE(logged("tarvo: attachment upload skipped — the brain named a file this scan did not send"));
    EXPECT_TRUE(logged("tarvo: attachment (audio) has no file on this Mac to read"));
    // The refused upload; the folder where a file should be is skipped, never opened.
    EXPECT_EQ(linesStartingWith("tarvo: attachment (image) upload failed: "), 1);
    EXPECT_TRUE(logged("tarvo: attachment (image) skipped — it is a folder, not a regular file"));
    EXPECT_TRUE(logged("tarvo: capture read 1 message(s) since 2026-02-23 10:00:00 +0000, skipped 0 without text or "
                       "files, files: 1 sent, 2 not wanted, 6 failed, named 1, no contact for 0, 0 not looked up "
                       "(contacts access: authorised)"));
}

// A file of several MiB goes in pieces, read as it is sent, and arrives byte for byte.
TEST_F(CaptureTest, AFileOfSeveralMebibytesArrivesWhole) {
    // Five MiB plus two bytes, filled with a varying pattern rather than one repeated value, so a
    // piece that was dropped, repeated or misplaced would change the decoded result.
    std::string bytes(5 * 1024 * 1024 + 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    const auto file = folder / "clip.mov";
    std::ofstream(file, std::ios::binary) << bytes;
    const auto row = addText("with-a-clip", noon - 3h);
    messages.addAttachment(row, {.guid = "clip",
                                 .filename = file.string(),
                                 .transferName = "clip.mov",
                                 .mimeType = "video/quicktime",
                                 .totalBytes = static_cast<std::int64_t>(bytes.size())});
    service.answerJson("POST", "/v1/ingest", 200,
                       Json{{"attachments",
                             {{{"externalId", "clip"}, {"id", "srv-clip"}, {"mediaClass", "video"}, {"wantBytes", true}}}}});
    service.answer("POST", "/v1/ingest/attachments/srv-clip/bytes", 200, "{}");

    capture(*makeCompanion());

    const auto uploads = service.requests("POST", "/v1/ingest/attachments/srv-clip/bytes");
    ASSERT_EQ(uploads.size(), 1u);
    // However the file is read, it arrives as one JSON body with a single dataBase64 key.
    EXPECT_EQ(uploads[0].header("content-type"), "application/json");
    const Json body = Json::parse(uploads[0].body);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_TRUE(tarvo::Base64::decode(body.at("dataBase64").get<std::string>()) == bytes);
    EXPECT_TRUE(logged("tarvo: capture read 1 message(s) since 2026-02-23 10:00:00 +0000, skipped 0 without text or "
                       "files, files: 1 sent, 0 not wanted, 0 failed, named 1, no contact for 0, 0 not looked up "
                       "(contacts access: authorised)"));
}
