#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Support/FakeService.h"
#include "TarvoBase/Json.h"

namespace tarvo::testing {

// The fixture chat app served on 127.0.0.1 as the program's WhatsApp page, for running the
// program against: the page file at "/" and at the deep link ("/send?phone=…"), with a small
// bridge that keeps the page and this server in step while the program drives it.
//
// The page's state lives here: each load of the page starts from the state the page last handed
// back, so a reload, a deep link or a new browser shows the same chats. What a test asks for
// (messages delivered, a change of view, the scan that links it) reaches the page within a
// moment, in order, once each, across reloads. The page hands back what it saw (presses,
// controls, words sent, files with name, type, size and bytes hash, each with the chat it went
// to): `record`. What was sent shows in its chat as the user's own message (the chat app's doing),
// and is kept with the rest of the page's state.
//
// Linked is kept where the real page keeps it, in the page's own local storage: only a browser
// whose profile saw the scan shows the chats; any other shows the linking code.
class ChatAppServer {
public:
    // `state` is the chat app's starting state (see the page file for its options). At `port`,
    // or at a free one when it is 0.
    ChatAppServer(const std::string& pageFile, Json state, int port = 0);

    ChatAppServer(const ChatAppServer&) = delete;
    ChatAppServer& operator=(const ChatAppServer&) = delete;

    // "http://127.0.0.1:<port>/"
    std::string address() const;

    void scan();
    void deliver(const std::string& ref, const Json& message);
    void change(const Json& state);

    // What the page saw, in order.
    std::vector<Json> record() const;
    // Waits until `done` holds for the record; false when it did not within `limit`.
    bool waitUntil(const std::function<bool(const std::vector<Json>&)>& done, std::chrono::seconds limit);
    // How many times the page asked for its state: each load asks once.
    int loads() const;

private:
    ScriptedAnswer answer(const RecordedRequest& request);
    void command(Json command);

    const std::string page_;
    mutable std::mutex mutex_;
    std::condition_variable grew_;
    Json state_;
    // What the page has applied of `commands_`, as it last said.
    std::int64_t applied_ = 0;
    std::vector<Json> commands_;
    std::vector<Json> record_;
    int loads_ = 0;
    // Declared last: requests may arrive as soon as it listens, and stop before the rest goes.
    FakeService service_;
};

} // namespace tarvo::testing
