#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "OperatorExecutorTest.h"
#include "Support/RawUploadService.h"
#include "Support/TemporaryFolder.h"
#include "Support/UploadService.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/HexString.h"
#include "TarvoBase/Sha256.h"
#include "TarvoClient/ClientTest.h"
#include "TarvoCore/Operator/Files/BrainUploadTransport.h"
#include "TarvoCore/Operator/Files/FileOperatingDefaults.h"
#include "TarvoCore/Operator/Permissions/MacPermissionPolicy.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"
#include "TarvoCore/Operator/Acts/OperatorPress.h"

using namespace tarvo;
using namespace tarvo::testing;
namespace fs = std::filesystem;

namespace {

using Outcome = OperatorStepOutcome;
using Question = OperatorSession::HeldQuestion;

const std::string listedBytes = "The listed file's own words.\n";
const std::string keyBytes = "-----BEGIN OPENSSH PRIVATE KEY-----\n";

std::string readStep(const std::string& ref) { return R"({"kind": "read_file", "ref": ")" + ref + R"("})"; }
std::string sendStep(const std::string& ref) { return R"({"kind": "send_file", "ref": ")" + ref + R"("})"; }

Outcome held(std::string sentence, std::optional<MacPermissionAsk> asks = std::nullopt) {
    return Outcome(Question{std::move(sentence), asks});
}

std::string sha256Of(const std::string& bytes) { return hexString(Sha256::of(bytes)); }

MacPermit asking(std::vector<std::string> folders = {}) { return MacPermit{MacPermissionMode::ask, std::move(folders), {}}; }

std::vector<StepFileLedger::Chunk> puts(const StepFileLedger& ledger) {
    std::vector<StepFileLedger::Chunk> chunks;
    for (const auto& exchange : ledger.exchanges) {
        if (exchange.chunk) chunks.push_back(*exchange.chunk);
    }
    return chunks;
}

} // namespace

class OperatorExecutorFiles : public OperatorExecutorTest {
protected:
    TemporaryFolder folder;
    fs::path home = fs::path(FileReadPolicy::realPath(folder.path().string())) / "home";

    OperatorExecutorFiles() {
        fs::create_directories(home);
        ports.files->homeFolder = home.string();
        make(".ssh/id_ed25519", keyBytes);
    }

    std::string make(const std::string& relative, const std::string& bytes) {
        const fs::path path = home / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::string sparse(const std::string& relative, std::int64_t bytes) {
        const std::string path = make(relative, "");
        fs::resize_file(path, static_cast<std::uintmax_t>(bytes));
        return path;
    }
    static FoundFile foundAt(const std::string& path, bool cloudOnly = false) {
        std::error_code missing;
        const auto size = fs::file_size(path, missing);
        const std::int64_t bytes = missing ? 0 : static_cast<std::int64_t>(size);
        return FoundFile{path, bytes, std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)),
                         cloudOnly, std::nullopt};
    }

    Outcome::ListFiles list(std::vector<FoundFile> found, std::int64_t limit = 10, bool truncated = false) {
        ports.files->found = FoundFiles{std::move(found), truncated};
        const Outcome outcome =
            run(R"({"kind": "list_files", "query": "report", "limit": )" + std::to_string(limit) + "}");
        const auto* listed = std::get_if<Outcome::ListFiles>(&outcome.value());
        EXPECT_TRUE(listed) << outcome.wire().dump();
        return listed ? *listed : Outcome::ListFiles{};
    }
    // The reference this run's listing gave the file.
    std::string listed(const std::string& path) {
        const auto listing = list({foundAt(path)});
        EXPECT_EQ(listing.files.size(), 1u) << path;
        return listing.files.empty() ? std::string() : listing.files.front().ref;
    }
    FileRefTable::Entry entryOf(const std::string& path, bool cloudOnly = false) {
        const auto status = FileCalls::lstat(path);
        const FileIdentity identity = status ? FileIdentity::of(*status) : FileIdentity{};
        return {path, fs::path(path).filename().string(), FileReadPolicy::folder(path, home.string()), 10, cloudOnly,
                identity};
    }
    // The step again, with the user's press for it.
    Outcome pressedRun(const std::string& json) { return run(json, OperatorPress::digest(runId, object(json))); }

    std::shared_ptr<BrainUploadTransport> transportTo(const std::string& baseURL) {
        auto client = std::make_shared<BrainClient>(baseURL, testIdentity, signedIn,
                                                    std::make_shared<CurlHttpTransport>(), nullptr);
        return std::make_shared<BrainUploadTransport>(std::move(client));
    }
};

TEST_F(OperatorExecutorFiles, AsksThePortForThreeTimesTheLimitAndCutsToTheLimit) {
    std::vector<FoundFile> found;
    for (int i = 0; i < 30; ++i) {
        // Every sixth is hidden, so 25 of the 30 may be listed.
        const std::string name = i % 6 == 5 ? ".draft" + std::to_string(i) + ".txt" : "f" + std::to_string(i) + ".txt";
        found.push_back(foundAt(make("Documents/" + name, "x")));
    }
    const auto ten = list(found, 10);
    EXPECT_EQ(ports.calls->of("search"), std::vector<std::string>{"search(report, 30)"});
    EXPECT_EQ(ten.files.size(), 10u);
    EXPECT_TRUE(ten.truncated);

    for (const bool portTruncated : {false, true}) {
        std::vector<FoundFile> few(found.begin(), found.begin() + 8);  // f0..f4, the hidden f5, f6, f7
        const auto seven = list(few, 10, portTruncated);
        EXPECT_EQ(seven.files.size(), 7u);
        EXPECT_EQ(seven.truncated, portTruncated);
    }
}

TEST_F(OperatorExecutorFiles, ListsEachFileOnceUnderItsResolvedPathAndLeavesOutWhatTheRulesKeepAway) {
    const std::string report = make("Documents/Report.PDF", "%PDF");
    fs::create_directories(home / "Desktop");
    fs::create_symlink(report, home / "Desktop/report-alias.pdf");
    make("../outside.txt", "outside");
    fs::create_symlink(home / "../outside.txt", home / "Documents/out.txt");
    fs::create_symlink(home / ".ssh/id_ed25519", home / "Documents/key.txt");
    const std::string cloud = make(std::string(FileReadPolicy::iCloudDrive) + "/Plans/plan.pages", "");

    const auto listing = list({
        foundAt((home / "Desktop/report-alias.pdf").string()),
        foundAt(report),
        foundAt((home / "Documents/out.txt").string()),
        foundAt((home / "Documents/key.txt").string()),
        foundAt(make(".hidden/notes.txt", "x")),
        foundAt(make("Documents/Tool.app/readme.txt", "x")),
        foundAt(make("Documents/.env", "TOKEN=1")),
        foundAt((home / "Documents/gone.txt").string()),
        foundAt(cloud, true),
    });

    ASSERT_EQ(listing.files.size(), 2u);
    const MacFileListing& first = listing.files[0];
    EXPECT_EQ(first.name, "Report.PDF");
    EXPECT_EQ(first.folder, MacFileFolder::documents);
    EXPECT_EQ(first.type, "pdf");
    EXPECT_EQ(first.dir, "Documents");
    EXPECT_EQ(first.bytes, 4);
    EXPECT_EQ(ports.refs->resolve(runId, first.ref)->path, report);
    const MacFileListing& second = listing.files[1];
    EXPECT_EQ(second.name, "plan.pages");
    EXPECT_EQ(second.folder, MacFileFolder::icloud);
    EXPECT_TRUE(second.cloudOnly);
    EXPECT_EQ(second.dir, "iCloud Drive/Plans");
    EXPECT_TRUE(OperatorStepRequest::isFileRef(second.ref));
    EXPECT_FALSE(listing.truncated);
}

TEST_F(OperatorExecutorFiles, ListsOneFolderOnlyWhereTarvoLooks) {
    ports.files->inFolder = FoundFiles{{foundAt(make("Documents/Work/plan.txt", "plan"))}, false};
    const Outcome inDocuments = run(R"({"kind": "list_files", "query": "plan", "limit": 4, "folder": "Documents/Work"})");
    ASSERT_TRUE(std::holds_alternative<Outcome::ListFiles>(inDocuments.value()));
    EXPECT_EQ(std::get<Outcome::ListFiles>(inDocuments.value()).files.size(), 1u);
    EXPECT_EQ(ports.calls->of("listFolder"),
              std::vector<std::string>{"listFolder(" + (home / "Documents/Work").string() + ", plan, 12)"});

    for (const std::string name : {"Library", ".ssh", "Library/Keychains"}) {
        ports.calls->log.clear();
        EXPECT_EQ(run(R"({"kind": "list_files", "query": "x", "folder": ")" + name + R"("})"),
                  refused(OperatorExecutor::notThatFolderSentence))
            << name;
        EXPECT_EQ(ports.calls->log, (std::vector<std::string>{"current()", "isShown()"}));
    }
}

TEST_F(OperatorExecutorFiles, AFailedSearchOrListingGivesThePortsSentenceOrTheSearchsOwn) {
    ports.files->listsFolders = false;
    EXPECT_EQ(run(R"({"kind": "list_files", "query": "x", "folder": "Documents"})"),
              failed(FileOperatingDefaults::listFolderSentence));
    ports.calls->failing["search"] = std::make_exception_ptr(std::runtime_error("index gone"));
    EXPECT_EQ(run(R"({"kind": "list_files", "query": "x"})"), failed(OperatorExecutor::searchFailedSentence));
}

TEST_F(OperatorExecutorFiles, ChecksAReferenceInOrderAndOpensTheFileLast) {
    const std::string notes = make("Documents/notes.txt", listedBytes);
    fs::create_symlink(notes, home / "Documents/alias.txt");
    const std::string twoNames = make("Documents/two.txt", "x");
    fs::create_hard_link(twoNames, home / "Documents/two-again.txt");
    const std::string pipe = (home / "Documents/pipe.txt").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    FileRefTable::Entry wrongIdentity = entryOf(notes);
    wrongIdentity.identity.inode += 1;
    // Each case on a path of its own: minting a path again in the run replaces its entry.
    FileRefTable::Entry cloudAndWrong = entryOf(make("Documents/cloud.txt", "x"), true);
    cloudAndWrong.identity.inode += 1;

    const std::string earlier = ports.refs->mint(runId, entryOf(make("Documents/old.txt", "x")));
    for (int run = 0; run < int(FileRefTable::runsKept); ++run) ports.refs->mint("later-" + std::to_string(run), entryOf(notes));
    EXPECT_EQ(ports.refs->resolve(runId, earlier), std::nullopt) << "a ninth run evicts the first";
    ports.session->begin(runId);

    struct Case {
        const char* what;
        std::string ref;
        Outcome read;
        Outcome send;
    };
    const std::vector<Case> cases{
        {"an unknown reference", "f_NotMintedAnywhere0000000000000000", refused(FileReadPolicy::notThisRunSentence),
         refused(FileReadPolicy::notThisRunSentence)},
        {"another run's reference", ports.refs->mint("run-2", entryOf(notes)), refused(FileReadPolicy::notThisRunSentence),
         refused(FileReadPolicy::notThisRunSentence)},
        {"a reference of a run no longer kept", earlier, refused(FileReadPolicy::notThisRunSentence),
         refused(FileReadPolicy::notThisRunSentence)},
        {"a link, cloud-only", ports.refs->mint(runId, entryOf((home / "Documents/alias.txt").string(), true)),
         refused(FileReadPolicy::movedSentence), refused(FileReadPolicy::movedSentence)},
        {"a key, cloud-only", ports.refs->mint(runId, entryOf((home / ".ssh/id_ed25519").string(), true)),
         refused(FileReadPolicy::deniedSentence), refused(FileReadPolicy::deniedSentence)},
        {"cloud-only, another file under the name", ports.refs->mint(runId, cloudAndWrong),
         refused(FileReadPolicy::cloudOnlySentence), refused(FileReadPolicy::cloudOnlySentence)},
        {"another file under the name", ports.refs->mint(runId, wrongIdentity), refused(FileReadPolicy::movedSentence),
         refused(FileReadPolicy::movedSentence)},
        {"a file with two names", ports.refs->mint(runId, entryOf(twoNames)), refused(FileReadPolicy::deniedSentence),
         refused(FileReadPolicy::deniedSentence)},
        {"a pipe", ports.refs->mint(runId, entryOf(pipe)), failed(OperatorExecutor::readFailedSentence),
         failed(OperatorExecutor::sendFailedSentence)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ports.calls->log.clear();
        EXPECT_EQ(run(readStep(c.ref)), c.read);
        EXPECT_EQ(run(sendStep(c.ref)), c.send);
        EXPECT_EQ(ports.calls->log.size(), 4u) << "nothing but the two admissions";
    }
    EXPECT_TRUE(ports.files->handed.empty());
}

TEST_F(OperatorExecutorFiles, ReadsTextAndPagedDocumentsAndOnlyDocuments) {
    for (const std::string name : {"Documents/notes.txt", "Desktop/readme.md", "Downloads/page.html"}) {
        const std::string text = "Words of " + name + ".\n";
        const std::string ref = listed(make(name, text));
        EXPECT_EQ(run(readStep(ref)), Outcome(Outcome::ReadFile{ref, text, false, std::nullopt, std::nullopt})) << name;
    }
    const std::string pdf = listed(make("Documents/report.pdf", "%PDF-1.4 binary"));
    const Outcome paged = run(readStep(pdf));
    EXPECT_EQ(paged, Outcome(Outcome::ReadFile{pdf, FileText::paged(ports.files->pdfPages, FileText::budget).text,
                                               false, 2, 2}));

    const std::string zip = listed(make("Downloads/archive.zip", "PK\x03\x04"));
    ports.calls->log.clear();
    EXPECT_EQ(run(readStep(zip)), refused(FileReadPolicy::notADocumentSentence));
    EXPECT_TRUE(ports.calls->of("readText").empty());
    EXPECT_EQ(run(sendStep(zip)), Outcome(Outcome::SendFile{zip, 4, sha256Of("PK\x03\x04")}));
}

// Latin-1 names, as an old archive unpacked leaves them: no UTF-8 at all.
TEST_F(OperatorExecutorFiles, AFolderWhoseNameIsNotUtf8IsListedInAFormThatLeadsBackToIt) {
    const std::string text = "Notes from Z\xFCrich.\n";
    const std::string path = make("Documents/caf\xE9/r\xE9sum\xE9 100%.txt", text);
    const auto listing = list({foundAt(path)});
    ASSERT_EQ(listing.files.size(), 1u);
    const Json wire = Outcome(listing).wire();
    EXPECT_EQ(wire.at("outcome"), "done");
    const Json& file = wire.at("result").at("files").at(0);
    EXPECT_EQ(file.at("name"), "r%E9sum%E9 100%25.txt");
    EXPECT_EQ(file.at("dir"), "Documents/caf%E9");
    const std::string ref = listing.files.front().ref;
    EXPECT_EQ(run(readStep(ref)), Outcome(Outcome::ReadFile{ref, text, false, std::nullopt, std::nullopt}));

    // The folder as it was listed leads to the folder itself.
    ports.files->inFolder = FoundFiles{{foundAt(path)}, false};
    ports.calls->log.clear();
    const Outcome inFolder = run(R"({"kind": "list_files", "query": "*", "limit": 2, "folder": "documents/caf%E9"})");
    EXPECT_TRUE(std::holds_alternative<Outcome::ListFiles>(inFolder.value())) << inFolder.wire().dump();
    EXPECT_EQ(ports.calls->of("listFolder"),
              std::vector<std::string>{"listFolder(" + (home / "Documents/caf\xE9").string() + ", *, 6)"});
}

TEST_F(OperatorExecutorFiles, AResultThatCannotBeWrittenIsAnsweredWithAFailureThatSaysWhy) {
    const Outcome unwritable(Outcome::ReadFile{"ref-\xFF", "text", false, std::nullopt, std::nullopt});
    EXPECT_EQ(unwritable.wire().dump(), failed(OperatorStepOutcome::unwritableSentence).wire().dump());
}

TEST_F(OperatorExecutorFiles, DecidesWhichReadsAndSendsWaitForThePress) {
    const std::string under = listed(sparse("Downloads/under.bin", 47'999'999));
    const std::string at = listed(sparse("Downloads/at.bin", 48'000'000));
    const std::string outside = listed(make("Projects/plan.txt", "0123456789"));
    const std::string bigWork = listed(sparse("Documents/Work/big.bin", 60'000'000));
    const std::string smallWork = listed(make("Documents/Work/small.txt", "0123456789"));

    const Outcome atQuestion = held(FileReadPolicy::sendPressSentence("at.bin", MacFileFolder::downloads, 48'000'000));
    const Outcome outsideQuestion = held(FileReadPolicy::sendPressSentence("plan.txt", MacFileFolder::other, 10));
    const Outcome workFolder = held(MacPermissionPolicy::folderQuestion("Documents/Work"), MacPermissionAsk::folder);
    EXPECT_EQ(atQuestion, held("Bring \u201Cat.bin\u201D back from your Mac, 48 MB."));

    const auto sent = [](const Outcome& outcome) { return std::holds_alternative<Outcome::SendFile>(outcome.value()); };
    EXPECT_TRUE(sent(run(sendStep(under))));
    ports.calls->log.clear();
    EXPECT_EQ(run(sendStep(at)), atQuestion);
    EXPECT_EQ(run(sendStep(outside)), outsideQuestion);
    EXPECT_TRUE(ports.calls->of("upload").empty());
    EXPECT_TRUE(sent(pressedRun(sendStep(at))));
    EXPECT_TRUE(sent(pressedRun(sendStep(outside))));
    EXPECT_TRUE(std::holds_alternative<Outcome::ReadFile>(run(readStep(outside)).value()));

    permit = asking();
    EXPECT_EQ(run(sendStep(bigWork)), held(*MacPermissionPolicy::sendAlwaysAsks("big.bin", 60'000'000)));
    EXPECT_EQ(run(sendStep(smallWork)), workFolder);
    EXPECT_EQ(run(readStep(smallWork)), workFolder);
    EXPECT_TRUE(std::holds_alternative<Outcome::ReadFile>(pressedRun(readStep(smallWork)).value()));
    EXPECT_TRUE(sent(pressedRun(sendStep(smallWork))));
    permit = asking({"Documents"});
    EXPECT_TRUE(std::holds_alternative<Outcome::ReadFile>(run(readStep(smallWork)).value()));
}

TEST_F(OperatorExecutorFiles, APressForASmallerFileDoesNotSendTheFileItGrewInto) {
    const std::string path = sparse("Downloads/video.mov", 48'000'000);
    const std::string ref = listed(path);
    EXPECT_EQ(run(sendStep(ref)), held("Bring \u201Cvideo.mov\u201D back from your Mac, 48 MB."));
    fs::resize_file(path, 60'000'000);
    EXPECT_EQ(pressedRun(sendStep(ref)), held("Bring \u201Cvideo.mov\u201D back from your Mac, 60 MB."));
    EXPECT_TRUE(ports.calls->of("upload").empty());
    const Outcome sent = pressedRun(sendStep(ref));
    ASSERT_TRUE(std::holds_alternative<Outcome::SendFile>(sent.value()));
    EXPECT_EQ(std::get<Outcome::SendFile>(sent.value()).bytes, 60'000'000);
}

// In the ask mode the question names the folder and no size, so only the bound facts tell the
// file the user was asked about from the one it has become.
TEST_F(OperatorExecutorFiles, APressForAFileOfOneSizeDoesNotReadOrSendItOnceItGrewByOneByte) {
    permit = asking();
    const Outcome workFolder = held(MacPermissionPolicy::folderQuestion("Documents/Work"), MacPermissionAsk::folder);
    for (const bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "read" : "send");
        const std::string path = make(std::string("Documents/Work/") + (reading ? "read" : "sent") + ".txt", listedBytes);
        const std::string json = reading ? readStep(listed(path)) : sendStep(listed(path));
        ASSERT_EQ(run(json), workFolder);
        std::ofstream(path, std::ios::binary | std::ios::app) << "!";
        ports.files->handed.clear();
        ports.calls->log.clear();
        EXPECT_EQ(pressedRun(json), workFolder) << "asked again, in the same words";
        EXPECT_TRUE(ports.files->handed.empty());
        EXPECT_TRUE(ports.calls->of("readText").empty());
        EXPECT_TRUE(ports.calls->of("upload").empty());
        // The press for the question asked about the grown file lets it go, whole.
        const Outcome done = pressedRun(json);
        ASSERT_EQ(ports.files->handed, std::vector<std::string>{listedBytes + "!"});
        EXPECT_EQ(done.code(), reading ? "done.read_file" : "done.send_file");
    }
}

// A change to the file at each port call of the step in turn. The step opens the file right after
// its first admission (calls 1 and 2): a change before that is refused, one after it does not
// matter, since everything read comes from the descriptor the step holds.
TEST_F(OperatorExecutorFiles, AChangeToTheFileAtAnyCallNeverLetsAnotherFilesBytesOut) {
    using Change = std::function<void(const fs::path& listed)>;
    const fs::path key = home / ".ssh/id_ed25519";
    struct Case {
        const char* what;
        Change change;
        // What a change before the open may end in, for a read and for a send.
        std::vector<Outcome> before;
        bool forReads;
    };
    const Outcome moved = refused(FileReadPolicy::movedSentence);
    const std::vector<Case> cases{
        {"the leaf swapped for a link to a key",
         [&](const fs::path& at) {
             fs::create_symlink(key, at.string() + ".new");
             fs::rename(at.string() + ".new", at);
         },
         {moved}, true},
        {"a folder above it swapped for a link to the keys",
         [&](const fs::path& at) {
             fs::copy_file(key, key.parent_path() / at.filename(), fs::copy_options::overwrite_existing);
             fs::rename(at.parent_path(), at.parent_path().string() + ".old");
             fs::create_symlink(key.parent_path(), at.parent_path());
         },
         {moved}, true},
        {"a hard link to a key renamed over it",
         [&](const fs::path& at) {
             fs::create_hard_link(key, at.string() + ".new");
             fs::rename(at.string() + ".new", at);
         },
         {moved}, true},
        {"a second name made for it",
         [&](const fs::path& at) { fs::create_hard_link(at, at.string() + ".second"); },
         {refused(FileReadPolicy::deniedSentence)}, true},
        {"a pipe put at its path",
         [&](const fs::path& at) {
             fs::remove(at);
             ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
         },
         // Moved, unless the pipe got the freed inode's number: then it fails at the open.
         {moved, failed(OperatorExecutor::readFailedSentence), failed(OperatorExecutor::sendFailedSentence)}, true},
        {"grown to 48 MB", [&](const fs::path& at) { fs::resize_file(at, 48'000'000); },
         {held("Bring \u201Cnotes.txt\u201D back from your Mac, 48 MB.")}, false},
    };
    // One service for every round, its copy cleared each time: a service that has served a
    // connection takes seconds to stop.
    UploadService service("step-1");
    ports.files->uploadTo = transportTo(service.baseURL());
    int round = 0;
    for (const Case& c : cases) {
        for (const bool reading : {true, false}) {
            if (reading && !c.forReads) continue;
            for (std::size_t k = 1; k <= 5; ++k) {
                SCOPED_TRACE(std::string(c.what) + (reading ? ", read" : ", send") + ", at call " + std::to_string(k));
                runId = "run-" + std::to_string(++round);
                ports.session->begin(runId);
                const fs::path at = make("Documents/" + runId + "/notes.txt", listedBytes);
                const std::string ref = listed(at.string());
                service.change([](StepFileLedger& ledger) { ledger = StepFileLedger(); });
                ports.files->handed.clear();
                ports.calls->log.clear();
                ports.calls->before[k] = [&] { c.change(at); };
                const Outcome outcome = run(reading ? readStep(ref) : sendStep(ref));
                ports.calls->before.clear();

                for (const std::string& bytes : ports.files->handed) EXPECT_EQ(bytes, listedBytes);
                if (k <= 2) {
                    EXPECT_NE(std::ranges::find(c.before, outcome), c.before.end()) << ::testing::PrintToString(outcome);
                    EXPECT_TRUE(ports.files->handed.empty());
                    EXPECT_TRUE(puts(service.ledger()).empty());
                } else if (reading) {
                    EXPECT_EQ(outcome, Outcome(Outcome::ReadFile{ref, listedBytes, false, std::nullopt, std::nullopt}));
                } else {
                    EXPECT_EQ(outcome, Outcome(Outcome::SendFile{ref, std::int64_t(listedBytes.size()),
                                                                 sha256Of(listedBytes)}));
                    EXPECT_EQ(service.ledger().held, listedBytes);
                }
            }
        }
    }
}

TEST_F(OperatorExecutorFiles, AStopWhileTheStepWaitsSendsNothing) {
    for (std::size_t k = 1; k <= 4; ++k) {
        SCOPED_TRACE("stopped at call " + std::to_string(k));
        runId = "run-" + std::to_string(k);
        ports.session->begin(runId);
        const std::string ref = listed(make("Documents/" + runId + "/notes.txt", listedBytes));
        UploadService service("step-1");
        ports.files->uploadTo = transportTo(service.baseURL());
        ports.calls->log.clear();
        ports.calls->before[k] = [&] { ports.session->stop(); };
        EXPECT_EQ(run(sendStep(ref)), refused(OperatorSession::stoppedSentence));
        ports.calls->before.clear();
        EXPECT_TRUE(service.ledger().exchanges.empty());
        EXPECT_TRUE(ports.calls->of("upload").empty());
    }
}

// A 9 MiB file through the loopback service, the connection cut partway through the second chunk:
// the step fails, and sent again it brings the rest, so the file arrives whole, each byte once.
TEST_F(OperatorExecutorFiles, ASendCutOffPartwayResumesWhenTheStepIsSentAgain) {
    std::string bytes(9 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    const std::string ref = listed(make("Downloads/recording.wav", bytes));
    RawUploadService service(RawUploadService::Fault::keepPartOfTheBody, 2);
    ports.files->uploadTo = transportTo(service.baseURL());

    EXPECT_EQ(run(sendStep(ref)), failed(OperatorExecutor::sendFailedSentence));
    EXPECT_EQ(run(sendStep(ref)),
              Outcome(Outcome::SendFile{ref, std::int64_t(bytes.size()), sha256Of(bytes)}));

    const StepFileLedger ledger = service.ledger();
    EXPECT_TRUE(ledger.complete);
    EXPECT_TRUE(ledger.held == bytes);
    const auto sent = puts(ledger);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].offset, 0);
    EXPECT_EQ(sent[1].offset, FileUploader::chunkMax);
    EXPECT_EQ(sent[2].offset, FileUploader::chunkMax + FileUploader::chunkMax / 2)
        << "the second attempt starts where the service's copy stands";
    EXPECT_EQ(sent[2].offset + std::int64_t(sent[2].body.size()), std::int64_t(bytes.size()));
}
