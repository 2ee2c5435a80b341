/*
 * Tests of the panel's browser host: a real browser is kept on a fake service's panel pages, with
 * a navigation that counts sign-ins, lapses and sign-outs, a recorder standing in for the desktop
 * browser, and saved-file rules that act for real in a home folder of the test's own but only
 * record what they would open or reveal. The fixture builds these in order: saved files and cookie
 * jar, then the host that shares them, then the navigation it is handed through useNavigation.
 * Each test scripts the fake service's answers, navigates the host and drives the page by
 * evaluating script, clicks included. It then polls on the fixture's loop until the browser's
 * doings show up in the recorders, the log, the Downloads folder or the page's own list of
 * download events.
 */
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Chromium/ChromiumPanelHost.h"
#include "Platform/Xdg/XdgSavedFiles.h"
#include "Support/CapturedPlainLog.h"
#include "Support/FakeService.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/SleepFor.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCore/Panel/PanelWebView.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CapturedPlainLog;
using testing::FakeService;
using testing::ScriptedAnswer;
using testing::TemporaryFolder;

// Long enough for a real browser on a busy machine; reached only when something is broken.
constexpr auto patience = 30s;

// Keeps each address it is asked to open, in order, and opens none. The fixture hands one to the
// navigation as the desktop browser that links leaving the panel go to, and each
// RecordingSavedFiles keeps another inside its real rules.
struct RecordingOpener final : Opener {
    void open(const std::string& address) override { opened.push_back(address); }
    std::vector<std::string> opened;
};

// The desktop's saved-file rules for real, in a home folder of the test's own; what would be
// opened or shown is only recorded.
struct RecordingSavedFiles final : SavedFiles {
    // The real rules get their own recording opener, so nothing they open reaches the desktop
    // either.
    explicit RecordingSavedFiles(XdgSavedFiles::Places places)
        : real(std::move(places), nullptr, std::make_shared<RecordingOpener>()) {}

    // The download folder, the marking of a saved file with where it came from, and the type of an
    // extension all come from the real rules, so saving behaves as it would on the desktop.
    fs::path downloadsFolder() const override { return real.downloadsFolder(); }
    std::optional<std::string> markDownloaded(const fs::path& file, const std::optional<std::string>& origin,
                                              const std::optional<std::string>& referrer) override {
        return real.markDownloaded(file, origin, referrer);
    }
    std::optional<std::string> typeOfExtension(const std::string& extension) const override {
        return real.typeOfExtension(extension);
    }
    // Only the file's name is kept, so tests compare against plain names such as "q3.pdf" whatever
    // the temporary home's path is.
    void open(const fs::path& file) override { opened.push_back(file.filename().string()); }
    void reveal(const fs::path& file) override { revealed.push_back(file.filename().string()); }

    XdgSavedFiles real;
    // Names in the order the host asked for them; where downloads may finish in either order, the
    // test sorts a copy before comparing.
    std::vector<std::string> opened;
    std::vector<std::string> revealed;
};

// A file that cannot be opened reads as an empty string rather than throwing, so the EXPECT that
// uses it fails with a readable difference.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The names in a folder, hidden ones left out.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    // A folder that does not exist has no names, so the staging folder counts as empty whether it
    // was emptied or removed.
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(".")) names.insert(name);
    }
    return names;
}

// Checks every 20 ms on the running loop's clock, so the browser's work goes on between checks.
// Yields true once `done` holds and false once patience has passed on that clock; the check comes
// first, so a condition met at the last moment still counts.
Task<bool> waitUntil(std::function<bool()> done) {
    const auto giveUp = RunLoop::current().clock().now() + patience;
    while (!done()) {
        if (RunLoop::current().clock().now() > giveUp) co_return false;
        co_await sleepFor(20ms);
    }
    co_return true;
}

// Evaluates `script` again and again until it gives `wanted` or patience runs out, and returns the
// last value either way, so a failing EXPECT shows what the page really had. Each evaluate may
// take up to patience itself, so the whole wait can run longer than patience.
Task<std::optional<std::string>> pageValueOnceItIs(ChromiumPanelHost* host, std::string script, std::string wanted) {
    const auto giveUp = RunLoop::current().clock().now() + patience;
    for (;;) {
        const std::optional<std::string> value = co_await host->evaluate(script, patience);
        if (value == wanted || RunLoop::current().clock().now() > giveUp) co_return value;
        co_await sleepFor(20ms);
    }
}

ScriptedAnswer page(const std::string& body) {
    // Every page is served as UTF-8 HTML with status 200.
    return ScriptedAnswer{.status = 200, .body = body, .headers = {{"Content-Type", "text/html; charset=utf-8"}}};
}

// A Content-Disposition header is sent only when one is given; without it the saved name comes
// from the address and the type, as the "44.zip" and "42.pdf" the tests expect show.
ScriptedAnswer file(const std::string& type, const std::string& body, const std::string& disposition = "") {
    ScriptedAnswer answer{.status = 200, .body = body, .headers = {{"Content-Type", type}}};
    if (!disposition.empty()) answer.headers.emplace_back("Content-Disposition", disposition);
    return answer;
}

// Every "tarvo:download" event the page heard, in order.
const std::string listener = "<script>window.heard = [];"
                             "addEventListener('tarvo:download', e => heard.push(e.detail.state +"
                             " (e.detail.reason ? ' ' + e.detail.reason : '')));</script>";

class ChromiumPanelHostTest : public ::testing::Test {
protected:
    // Saved-file places point into the test's home, with the config under it and the system's
    // shared MIME folder for type lookups. The navigation's panel root is the fake service's
    // "/app", and its three callbacks only count; a later test hands the same navigation to a
    // second host.
    ChromiumPanelHostTest() {
        XdgSavedFiles::Places places;
        places.home = home.path();
        places.configHome = home / ".config";
        places.mimeFolders = {"/usr/share/mime"};
        files = std::make_shared<RecordingSavedFiles>(places);
        cookies = std::make_shared<CookieJar>();
        host = std::make_shared<ChromiumPanelHost>(ChromiumPanelHost::Options{.profileFolder = profile.path()},
                                                   cookies, files);
        auto signIn = [this] { ++signIns; };
        auto lapsed = [this] { ++lapses; };
        auto signedOut = [this] { ++signOuts; };
        navigation = std::make_shared<PanelNavigation>(*WebAddress::parse(service.baseURL() + "/app"), signIn, lapsed,
                                                       signedOut, browser);
        host->useNavigation(navigation);
    }

    template <class T>
    T run(Task<T> task) {
        return runUntilDone(loop, std::move(task));
    }
    bool eventually(std::function<bool()> done) { return run(waitUntil(std::move(done))); }
    // The selector is spliced into a single-quoted script string, so it must hold no single quote.
    void click(const std::string& selector) {
        run(host->evaluate("document.querySelector('" + selector + "').click()", patience));
    }
    std::optional<std::string> address() { return run(host->currentAddress(patience)); }
    // The page's heard events joined with '|', waited for until they equal `wanted`; an empty
    // string when the evaluation gave nothing.
    std::string heard(std::string wanted) {
        return run(pageValueOnceItIs(host.get(), "heard.join('|')", std::move(wanted))).value_or("");
    }
    fs::path downloads() const { return home / "Downloads"; }

    // Declared first, so it is destroyed last: the host, the navigation and the fake services all
    // go before the loop they ran on.
    RunLoop loop;
    TemporaryFolder profile;
    TemporaryFolder home;
    FakeService service;
    FakeService elsewhere;
    std::shared_ptr<RecordingOpener> browser = std::make_shared<RecordingOpener>();
    std::shared_ptr<RecordingSavedFiles> files;
    std::shared_ptr<CookieJar> cookies;
    std::shared_ptr<ChromiumPanelHost> host;
    std::shared_ptr<PanelNavigation> navigation;
    // How often the navigation reported a sign-in, a lapsed session and a sign-out.
    int signIns = 0;
    int lapses = 0;
    int signOuts = 0;
};

TEST_F(ChromiumPanelHostTest, ThePageStaysOnTheServicesPanelPagesAndLoadsNothingElse) {
    // Another origin, on the second fake service, which the panel must never load.
    const std::string other = "http://localhost:" + std::to_string(elsewhere.port());
    service.answer("GET", "/app/home",
                   page("<a id=settings href='/app/settings'>settings</a><a id=other href='" + other +
                        "/news'>news</a><a id=local href='file:///etc/hostname'>file</a>"
                        "<iframe id=frame src='/app/frame'></iframe>"));
    service.answer("GET", "/app/frame", page("<p>frame</p>"));
    service.answer("GET", "/app/settings", page("<title>settings</title>"));
    // Any request at all is answered and recorded, so an empty request list proves nothing reached
    // this service.
    elsewhere.answerRest([](const testing::RecordedRequest&) { return page("<p>elsewhere</p>"); });
    run(host->navigate(service.baseURL() + "/app/home", patience));

    // An iframe sent to another site loads nothing; the page's own frames load.
    run(host->evaluate("document.getElementById('frame').src = '" + other + "/framed'", patience));
    // Each click is waited for: a navigation started while another is still being decided would
    // replace it in the browser.
    click("#other");
    // The hand-off to the desktop browser happens later on the loop, so the next click waits for
    // it; the file link and the panel link follow at once.
    ASSERT_TRUE(eventually([&] { return !browser->opened.empty(); }));
    click("#local");
    click("#settings");

    // The settings title appears only once the panel link has loaded, which also means the file
    // link before it was not followed.
    EXPECT_EQ(run(pageValueOnceItIs(host.get(), "document.title", "settings")), "settings");
    EXPECT_EQ(browser->opened, std::vector<std::string>{other + "/news"});
    EXPECT_TRUE(elsewhere.requests().empty());
    // One fetch of the frame: the first load from the page, and none after its source was moved to
    // the other site.
    EXPECT_EQ(service.requests("GET", "/app/frame").size(), 1u);

    // Windows the page opens on no address at all, or on one the browser will not go to, are
    // closed as well as those that load one.
    run(host->evaluate("window.blank = window.open('about:blank'); 'opened'", patience));
    // A window with no address at all, like the blank one and the data one, must still end up
    // closed.
    run(host->evaluate("window.empty = window.open(); 'opened'", patience));
    run(host->evaluate("window.data = window.open('data:text/html,hi'); 'opened'", patience));
    EXPECT_EQ(run(pageValueOnceItIs(host.get(), "String(blank.closed && empty.closed && data.closed)", "true")),
              "true");
}

TEST_F(ChromiumPanelHostTest, APanelLinkStartsASignInOnlyFromTheLocalPageAndTheServiceReachesTheCompanion) {
    CapturedPlainLog log;
    // The local page loads from a data: address, where the panel link is honoured; two clicks give
    // two sign-ins.
    host->loadHTML("<a id=signin href='tarvo-panel:signin'>Sign in</a>");
    ASSERT_EQ(run(pageValueOnceItIs(host.get(), "String(!!document.getElementById('signin'))", "true")), "true");
    click("#signin");
    click("#signin");
    ASSERT_TRUE(eventually([&] { return signIns == 2; }));
    // Starting a sign-in leaves the local page where it was.
    EXPECT_EQ(run(pageValueOnceItIs(host.get(), "location.protocol", "data:")), "data:");

    service.answer("GET", "/app/home",
                   page("<a id=signin href='tarvo-panel:signin'>Sign in</a><a id=login href='/login'>again</a>"
                        "<a id=gone href='/bye?signed-out=1'>bye</a>"));
    run(host->navigate(service.baseURL() + "/app/home", patience));
    click("#signin");
    // The same report the link would send, made straight from the service's page: it is ignored
    // too, which is the second of the two "ignoring" lines below.
    run(host->evaluate("tarvoPanelReport(JSON.stringify({kind: 'panel', url: 'tarvo-panel:signin'}))", patience));
    // The service's own login link counts as a lapsed session, and /login is never fetched.
    click("#login");
    ASSERT_TRUE(eventually([&] { return lapses == 1; }));
    // An address carrying signed-out=1 counts as a sign-out.
    click("#gone");
    ASSERT_TRUE(eventually([&] { return signOuts == 1; }));

    EXPECT_EQ(signIns, 2);
    // None of these links moved the page off the service's home.
    EXPECT_EQ(address(), service.baseURL() + "/app/home");
    EXPECT_TRUE(service.requests("GET", "/login").empty());
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "tarvo: panel sign-in button pressed — starting pairing"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "tarvo: ignoring a tarvo-panel link from a loaded page"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "tarvo: the panel's session lapsed — re-minting rather than showing a login form"),
              1);
}

// Unpacked from an archive into Downloads, a link of the staging folder's name: the browser's
// downloads go through a fresh folder, and the home it points to loses nothing.
TEST_F(ChromiumPanelHostTest, ALinkInTheStagingFoldersPlaceIsLeftAloneAndDownloadsStillArrive) {
    // The home's permissions and a hidden file in it are set up first, so the test can show the
    // link to the home left both untouched.
    CapturedPlainLog log;
    std::ofstream(home / ".bashrc") << "alias ll='ls -l'";
    fs::create_directories(downloads());
    fs::permissions(home.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    const fs::path link = downloads() / PanelDownloads::stagingFolderName;
    // The staging folder's name in Downloads is taken by a link to its parent, the home itself.
    fs::create_directory_symlink("..", link);
    service.answer("GET", "/app/home", page(listener + "<a id=main href='/api/attachments/42'>pdf</a>"));
    service.answer("GET", "/api/attachments/42", file("application/pdf", "%PDF-1.4 main", "attachment; filename=\"q3.pdf\""));
    run(host->navigate(service.baseURL() + "/app/home", patience));

    click("#main");
    EXPECT_EQ(heard("started|saved"), "started|saved");

    EXPECT_EQ(readFile(downloads() / "q3.pdf"), "%PDF-1.4 main");
    EXPECT_EQ(readFile(home / ".bashrc"), "alias ll='ls -l'");
    EXPECT_TRUE(fs::is_symlink(link));
    // The home keeps its rwxr-xr-x exactly.
    EXPECT_EQ(fs::status(home.path()).permissions() & fs::perms::mask,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
    const auto lines = log.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) {
        return line.starts_with("tarvo: " + link.string() + " is a symbolic link — left it as it is; downloads go to ");
    }));
}

TEST_F(ChromiumPanelHostTest, AttachmentsAreSavedAsAPageWouldAskForThemThenShownOrOpenedByHowTheyCame) {
    // The CSV link points at the other service, so a download from another origin is saved as
    // well.
    const std::string other = "http://localhost:" + std::to_string(elsewhere.port());
    service.answer("GET", "/app/home",
                   page(listener + "<a id=main href='/api/attachments/42'>main</a>"
                                   "<a id=notes target=_blank href='/api/attachments/43'>notes</a>"
                                   "<a id=zip target=_blank href='/api/attachments/44'>zip</a>"
                                   "<a id=csv download href='" +
                        other + "/report.csv'>csv</a><a id=export href='/app/export'>export</a>"));
    // Sent inline, not as an attachment, yet still saved; it ends up revealed, not opened.
    service.answer("GET", "/api/attachments/42", file("application/pdf", "%PDF-1.4 main", "inline; filename=\"q3.pdf\""));
    service.answer("GET", "/api/attachments/43", file("text/markdown", "# notes", "attachment; filename=\"notes.MD\""));
    service.answer("GET", "/api/attachments/44", file("application/zip", "PK zip"));
    service.answer("GET", "/app/export", file("application/zip", "PK export"));
    elsewhere.answer("GET", "/report.csv", file("text/csv", "a,b\n"));
    // What a browser killed mid-download left behind is cleared when the next one starts.
    fs::create_directories(downloads() / PanelDownloads::stagingFolderName);
    std::ofstream(downloads() / PanelDownloads::stagingFolderName / "0c1d-left-behind") << "half";
    run(host->navigate(service.baseURL() + "/app/home", patience));

    click("#main");
    EXPECT_EQ(heard("started|saved"), "started|saved");
    click("#notes");
    EXPECT_EQ(heard("started|saved|started|saved"), "started|saved|started|saved");
    // One at a time, so that the events the page hears come in a known order.
    click("#zip");
    EXPECT_EQ(heard("started|saved|started|saved|started|saved"), "started|saved|started|saved|started|saved");
    click("#csv");
    EXPECT_EQ(heard("started|saved|started|saved|started|saved|started|saved"),
              "started|saved|started|saved|started|saved|started|saved");
    click("#export");
    EXPECT_EQ(heard("started|saved|started|saved|started|saved|started|saved|started|saved"),
              "started|saved|started|saved|started|saved|started|saved|started|saved");

    // Names come from the disposition where one is sent, and otherwise from the last part of the
    // address plus an extension for the type.
    EXPECT_EQ(namesIn(downloads()), (std::set<std::string>{"q3.pdf", "notes.MD", "44.zip", "report.csv", "export.zip"}));
    EXPECT_EQ(readFile(downloads() / "q3.pdf"), "%PDF-1.4 main");
    EXPECT_EQ(readFile(downloads() / "notes.MD"), "# notes");
    EXPECT_EQ(readFile(downloads() / "report.csv"), "a,b\n");
    EXPECT_TRUE(namesIn(downloads() / PanelDownloads::stagingFolderName).empty());
    // Of the five, only the markdown notes are opened; the other four are revealed in their
    // folder.
    EXPECT_EQ(files->opened, std::vector<std::string>{"notes.MD"});
    std::vector<std::string> revealed = files->revealed;
    std::sort(revealed.begin(), revealed.end());
    EXPECT_EQ(revealed, (std::vector<std::string>{"44.zip", "export.zip", "q3.pdf", "report.csv"}));
    for (const std::string path : {"/api/attachments/42", "/api/attachments/43", "/api/attachments/44"}) {
        const auto asked = service.requests("GET", path);
        ASSERT_EQ(asked.size(), 1u) << path;
        // Each attachment was fetched once, asking for HTML as a page would and with the panel's
        // user agent.
        EXPECT_EQ(asked[0].header("accept"), "text/html,application/xhtml+xml") << path;
        EXPECT_EQ(asked[0].header("user-agent"), PanelWebView::userAgent) << path;
    }
    EXPECT_EQ(address(), service.baseURL() + "/app/home");
    // No download touched the desktop browser or counted as a lapsed session.
    EXPECT_TRUE(browser->opened.empty());
    EXPECT_EQ(lapses, 0);
}

// The page that started a download stays as it was, whether or not it listens for the events.
TEST_F(ChromiumPanelHostTest, APageThatDoesNotListenIsLeftAsItWasByItsDownloads) {
    // This page has no listener, so the 404 can be seen only in the log.
    CapturedPlainLog log;
    service.answer("GET", "/app/home",
                   page("<script>window.kept = 'kept';</script><a id=main href='/api/attachments/42'>main</a>"
                        "<a id=missing href='/api/attachments/404'>missing</a>"));
    service.answer("GET", "/api/attachments/42", file("application/pdf", "%PDF-1.4 main"));
    service.answer("GET", "/api/attachments/404", ScriptedAnswer{.status = 404, .body = "gone"});
    run(host->navigate(service.baseURL() + "/app/home", patience));

    click("#main");
    ASSERT_TRUE(eventually([&] { return files->revealed.size() == 1; }));
    click("#missing");
    // The refusal is waited for through its log line, since the page hears nothing.
    ASSERT_TRUE(eventually([&] {
        const auto lines = log.lines();
        return std::find(lines.begin(), lines.end(), "tarvo: not saving a download the server refused with 404") !=
               lines.end();
    }));

    // The page's own variable is still there and home was fetched once: neither download reloaded
    // or replaced the page.
    EXPECT_EQ(run(host->evaluate("window.kept", patience)), "kept");
    EXPECT_EQ(address(), service.baseURL() + "/app/home");
    EXPECT_EQ(namesIn(downloads()), std::set<std::string>{"42.pdf"});
    EXPECT_EQ(service.requests("GET", "/app/home").size(), 1u);
}

TEST_F(ChromiumPanelHostTest, AFileThatIsRefusedRedirectedToTheSignInOrUnreachableIsNotSaved) {
    CapturedPlainLog log;
    // A service made and destroyed at once leaves a port that nothing listens on, so fetching from
    // it is refused.
    const std::string nowhere = [] {
        FakeService gone;
        return "http://127.0.0.1:" + std::to_string(gone.port());
    }();
    service.answer("GET", "/app/home",
                   page(listener + "<a id=missing href='/api/attachments/404'>missing</a>"
                                   "<a id=moved target=_blank href='/api/attachments/45'>moved</a>"
                                   "<a id=unreachable download href='" +
                        nowhere + "/lost.csv'>lost</a>"));
    service.answer("GET", "/api/attachments/404", ScriptedAnswer{.status = 404, .body = "gone"});
    // A file whose fetch is sent on to the sign-in page.
    service.answer("GET", "/api/attachments/45", ScriptedAnswer{.status = 302, .headers = {{"Location", "/login"}}});
    service.answer("GET", "/login", page("<form>sign in</form>"));
    run(host->navigate(service.baseURL() + "/app/home", patience));

    // Each failure reaches the page as a "failed" event whose reason the user can read.
    const std::string missing = "failed The server refused that file (404), so nothing was saved.";
    click("#missing");
    EXPECT_EQ(heard(missing), missing);
    const std::string refused = missing + "|failed That file needs the panel to sign in again, so nothing was saved.";
    click("#moved");
    EXPECT_EQ(heard(refused), refused);
    const std::string unreachable =
        refused + "|failed The file could not be fetched (connection refused), so nothing was saved.";
    click("#unreachable");
    EXPECT_EQ(heard(unreachable), unreachable);

    EXPECT_TRUE(namesIn(downloads()).empty());
    EXPECT_TRUE(files->opened.empty() && files->revealed.empty());
    // The redirect was followed once by the download's own fetch and never by the page.
    EXPECT_EQ(service.requests("GET", "/login").size(), 1u);
    // A download sent to the sign-in page does not count as a lapsed session.
    EXPECT_EQ(lapses, 0);
    EXPECT_EQ(address(), service.baseURL() + "/app/home");
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "tarvo: not saving a download the server refused with 404"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "tarvo: not saving a download that was redirected away from the file"),
              lines.end());
}

TEST_F(ChromiumPanelHostTest, TwoDownloadsOfOneNameAtOnceAreBothKeptAndEachIsMarkedWithWhereItCameFrom) {
    auto slowReport = file("application/pdf", "first", "attachment; filename=\"report.pdf\"");
    // The first download answers 300 ms late, so both are under way at the same time.
    slowReport.delay = 300ms;
    service.answer("GET", "/app/home",
                   page(listener + "<a id=one target=_blank href='/api/attachments/1'>1</a>"
                                   "<a id=two target=_blank href='/api/attachments/2'>2</a>"));
    service.answer("GET", "/api/attachments/1", slowReport);
    service.answer("GET", "/api/attachments/2", file("application/pdf", "second", "attachment; filename=\"report.pdf\""));
    run(host->navigate(service.baseURL() + "/app/home", patience));

    click("#one");
    click("#two");
    // Both attachments arrive as _blank links and are opened, so two opens mean both were saved.
    ASSERT_TRUE(eventually([&] { return files->opened.size() == 2; }));

    // The second file of a name takes " 2" before its extension.
    EXPECT_EQ(namesIn(downloads()), (std::set<std::string>{"report.pdf", "report 2.pdf"}));
    const std::set<std::string> contents{readFile(downloads() / "report.pdf"), readFile(downloads() / "report 2.pdf")};
    // Compared as a set, since which download finished first, and so took the plain name, is not
    // fixed.
    EXPECT_EQ(contents, (std::set<std::string>{"first", "second"}));

    char origin[512] = {};
    const ssize_t size = ::getxattr((downloads() / "report.pdf").c_str(), "user.xdg.origin.url", origin, sizeof origin);
    // Where the file system keeps no user attributes there is nothing to check, and the test is
    // skipped.
    if (size < 0 && errno == ENOTSUP) GTEST_SKIP() << "this file system keeps no user attributes";
    ASSERT_GT(size, 0);
    const std::string from(origin, static_cast<std::size_t>(size));
    EXPECT_TRUE(from == service.baseURL() + "/api/attachments/1" || from == service.baseURL() + "/api/attachments/2")
        << from;
    char referrer[512] = {};
    const ssize_t referrerSize =
        ::getxattr((downloads() / "report.pdf").c_str(), "user.xdg.referrer.url", referrer, sizeof referrer);
    // A missing referrer attribute gives a negative size, clamped to zero, so it compares as an
    // empty string.
    EXPECT_EQ(std::string(referrer, static_cast<std::size_t>(std::max<ssize_t>(referrerSize, 0))),
              service.baseURL() + "/app/home");
}

TEST_F(ChromiumPanelHostTest, ThePageGetsTheJarsCookiesTheUserAgentAndTheMarkersInItsTopFrameOnly) {
    Cookie session;
    session.name = "tarvo_session";
    session.value = "s1";
    session.domain = "127.0.0.1";
    session.path = "/";
    session.httpOnly = true;
    // An HttpOnly session cookie kept in the shared jar under the loop clock's date; the page's
    // own request must carry it.
    cookies->keep(session, loop.clock().date());
    service.answer("GET", "/app/home", page("<iframe id=frame src='/app/frame'></iframe>"));
    service.answer("GET", "/app/frame", page("<p>frame</p>"));
    run(host->navigate(service.baseURL() + "/app/home", patience));

    EXPECT_EQ(service.requests("GET", "/app/home").at(0).header("cookie"), "tarvo_session=s1");
    EXPECT_EQ(run(host->evaluate("navigator.userAgent", patience)), PanelWebView::userAgent);
    // The inner frame's marker is undefined, which join turns into an empty last field:
    // "true,true," means the top frame only.
    EXPECT_EQ(run(pageValueOnceItIs(host.get(),
                                    "[window.__tarvoCompanion, window.__tarvoCompanionOpensFiles,"
                                    " document.getElementById('frame').contentWindow.__tarvoCompanion].join()",
                                    "true,true,")),
              "true,true,");
}

// As when the companion starts again while its last panel browser still writes its profile: the
// new browser is refused at first, and once started it is the panel's all the same.
TEST_F(ChromiumPanelHostTest, APanelStartedWhileTheLastBrowserStillHoldsItsProfileComesUpOnceItIsFree) {
    const std::string other = "http://localhost:" + std::to_string(elsewhere.port());
    service.answer("GET", "/app/home", page("<title>home</title><a id=other href='" + other + "/news'>news</a>"));
    run(host->navigate(service.baseURL() + "/app/home", patience));
    // The first browser's process, to show a different one serves the second host.
    const std::optional<pid_t> firstBrowser = host->browserProcess();
    // A second host on the same profile, cookies, saved files and navigation; the first is let go
    // a second later, while the second is being refused.
    auto second = std::make_shared<ChromiumPanelHost>(ChromiumPanelHost::Options{.profileFolder = profile.path()},
                                                      cookies, files);
    second->useNavigation(navigation);
    loop.schedule(1s, [this] { host.reset(); });

    run(second->navigate(service.baseURL() + "/app/home", patience));

    EXPECT_EQ(host, nullptr);
    EXPECT_NE(second->browserProcess(), firstBrowser);
    EXPECT_EQ(run(second->evaluate("[document.title, window.__tarvoCompanion].join()", patience)), "home,true");
    // The second host hands links leaving the panel to the desktop browser just as the first did.
    run(second->evaluate("document.getElementById('other').click()", patience));
    ASSERT_TRUE(eventually([&] { return !browser->opened.empty(); }));
    EXPECT_EQ(browser->opened, std::vector<std::string>{other + "/news"});
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_EQ(run(second->currentAddress(patience)), service.baseURL() + "/app/home");
}

TEST_F(ChromiumPanelHostTest, WithoutADisplayAFileInputIsAnsweredWithNoFiles) {
    CapturedPlainLog log;
    service.answer("GET", "/app/home",
                   page("<input id=pick type=file multiple><script>window.changed = 0;"
                        "document.getElementById('pick').addEventListener('change', () => ++changed);</script>"));
    run(host->navigate(service.baseURL() + "/app/home", patience));

    // There is no display here, so the chooser is answered with no files and the page's input
    // stays empty.
    click("#pick");
    const std::string asked =
        "tarvo: the panel's page asked for files (selectMultiple), and with no display to choose them on it was "
        "given none";
    ASSERT_TRUE(eventually([&] {
        const auto lines = log.lines();
        return std::find(lines.begin(), lines.end(), asked) != lines.end();
    }));
    EXPECT_EQ(run(host->evaluate("String(document.getElementById('pick').files.length)", patience)), "0");
    // A second click is answered and logged as well, not only the first.
    click("#pick");
    ASSERT_TRUE(eventually([&] {
        const auto lines = log.lines();
        return std::count(lines.begin(), lines.end(), asked) == 2;
    }));
}

} // namespace
} // namespace tarvo
