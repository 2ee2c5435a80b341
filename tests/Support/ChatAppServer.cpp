/*
 * Serves a chat app page from a file with a bridge script put before its last closing body tag,
 * and drives it through a fixture protocol. Tests queue numbered commands (scan, deliver, change).
 * The page polls for commands past the last one it applied, applies them, and posts back its
 * state, the number it reached and its finished events, which the server appends to a record tests
 * read or wait on. The state and applied number live in the server across loads, so a reloaded
 * page resumes where the last one stopped. One mutex guards all of these, and every post wakes
 * waiters.
 */
#include "Support/ChatAppServer.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "TarvoBase/JsonReader.h"

namespace tarvo::testing {
namespace {

// Runs in the page after the chat app's own script, before the document has loaded: it takes the
// state the page last handed back (synchronously, so the app's first drawing shows it), then
// applies what the test asks for and hands back the state and what the page saw.
const std::string bridge = R"(<script>
(() => {
  const linkedKey = 'fixture.linked';
  const ask = (path) => {
    const request = new XMLHttpRequest();
    request.open('GET', path, false);
    request.send();
    return JSON.parse(request.responseText);
  };
  const start = ask('/fixture/page');
  let applied = start.applied;
  // This server keeps the page across loads, not the tab's session storage.
  sessionStorage.removeItem('fixture.carried');
  Object.assign(fixture.state, start.state, { view: localStorage.getItem(linkedKey) ? 'chats' : 'link' });
  fixture.events = [];
  let handed = 0;

  const apply = (command) => {
    if (command.scan) {
      localStorage.setItem(linkedKey, 'yes');
      fixture.setState({ view: 'chats' });
    }
    if (command.receive) {
      const chat = fixture.state.chats.find((c) => c.ref === command.receive.ref);
      if (chat) fixture.receive(chat.ref, command.receive.message);
    }
    if (command.change) fixture.setState(command.change);
    applied = command.seq;
  };
  // A file's record is whole once its hash is.
  const ready = () => {
    let end = handed;
    while (end < fixture.events.length && (fixture.events[end].type !== 'fileSent' || fixture.events[end].hash)) ++end;
    return end;
  };
  const handBack = () => {
    const end = ready();
    const events = fixture.events.slice(handed, end);
    handed = end;
    return JSON.stringify({ state: fixture.state, applied, events });
  };

  let busy = false;
  const step = async () => {
    if (busy) return;
    busy = true;
    try {
      const commands = await (await fetch(`/fixture/commands?after=${applied}`)).json();
      for (const command of commands) if (command.seq > applied) apply(command);
      await fetch('/fixture/page', { method: 'POST', body: handBack() });
    } catch (_) {
      // The server is going; the next step tries again.
    }
    busy = false;
  };
  setInterval(step, 250);
  window.addEventListener('pagehide', () => navigator.sendBeacon('/fixture/page', handBack()));
})();
</script>
)";

// Reads the whole file and puts the bridge before the last </body>; an unreadable file, or one
// without that tag, throws.
std::string pageWithBridge(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    const auto end = page.rfind("</body>");
    if (!in || end == std::string::npos) throw std::runtime_error("the chat app " + file + " is not readable");
    return page.insert(end, bridge);
}

ScriptedAnswer jsonAnswer(const Json& body) {
    return {.status = 200, .body = body.dump(), .headers = {{"Content-Type", "application/json"}}};
}

} // namespace

ChatAppServer::ChatAppServer(const std::string& pageFile, Json state, int port)
    : page_(pageWithBridge(pageFile)), state_(std::move(state)), service_(port) {
    service_.answerRest([this](const RecordedRequest& request) { return answer(request); });
}

std::string ChatAppServer::address() const { return service_.baseURL() + "/"; }

void ChatAppServer::scan() { command(Json{{"scan", true}}); }

void ChatAppServer::deliver(const std::string& ref, const Json& message) {
    command(Json{{"receive", Json{{"ref", ref}, {"message", message}}}});
}

void ChatAppServer::change(const Json& state) { command(Json{{"change", state}}); }

// Numbers start at 1 and equal position plus one, so a page that has applied n commands is sent
// commands_[n] onward: with applied_ at 2 it gets the command numbered 3 first.
void ChatAppServer::command(Json command) {
    const std::lock_guard lock(mutex_);
    command["seq"] = static_cast<std::int64_t>(commands_.size()) + 1;
    commands_.push_back(std::move(command));
}

std::vector<Json> ChatAppServer::record() const {
    const std::lock_guard lock(mutex_);
    return record_;
}

int ChatAppServer::loads() const {
    const std::lock_guard lock(mutex_);
    return loads_;
}

// Waits with the mutex released until done holds for the record, checked again after each post;
// returns false if the limit passes first.
bool ChatAppServer::waitUntil(const std::function<bool(const std::vector<Json>&)>& done, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return grew_.wait_for(lock, limit, [&] { return done(record_); });
}

ScriptedAnswer ChatAppServer::answer(const RecordedRequest& request) {
    // The query, such as ?after=3, is cut off; the commands sent follow the server's applied_, not
    // the page's number.
    const std::string path = request.path.substr(0, request.path.find('?'));
    const std::lock_guard lock(mutex_);
    if (request.method == "GET" && path == "/fixture/page") {
        // A page asks for its start state once as it loads, so this counts loads.
        ++loads_;
        return jsonAnswer(Json{{"state", state_}, {"applied", applied_}});
    }
    if (request.method == "GET" && path == "/fixture/commands") {
        Json waiting = Json::array();
        for (auto at = static_cast<std::size_t>(applied_); at < commands_.size(); ++at) waiting.push_back(commands_[at]);
        return jsonAnswer(waiting);
    }
    if (request.method == "POST" && path == "/fixture/page") {
        const auto handed = JsonReader::parse(request.body);
        // A body that is not a JSON object is refused with 400 and changes nothing.
        if (!handed || !handed->is_object()) return {.status = 400};
        // A page that ended after the next had loaded hands back an older state: it is not kept.
        if (handed->value("applied", std::int64_t{0}) >= applied_) {
            // A post without a state keeps the current one.
            state_ = handed->value("state", state_);
            applied_ = handed->value("applied", std::int64_t{0});
        }
        // Events are recorded from every post, including one whose state was not kept.
        for (const Json& event : handed->value("events", Json::array())) record_.push_back(event);
        grew_.notify_all();
        return jsonAnswer(Json::object());
    }
    // Any other GET, the root included, gets the page with the bridge in it.
    if (request.method == "GET") {
        return {.status = 200, .body = page_, .headers = {{"Content-Type", "text/html; charset=utf-8"}}};
    }
    // Anything else is answered 404.
    return {.status = 404};
}

} // namespace tarvo::testing
