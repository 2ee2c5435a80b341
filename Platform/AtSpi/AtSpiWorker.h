#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "TarvoBase/OnWorker.h"
#include "TarvoBase/UserEnvironment.h"

typedef struct _AtspiApplication AtspiApplication;

namespace tarvo {

// The one thread that talks to the accessibility bus. The bus library keeps caches and a
// connection that are not safe to share between threads, so every read and act on an element,
// and the release of the last reference to one, runs here, in the order asked.
// The bus library's connection is the process's: a later worker carries on with it. When the
// accessibility bus goes (restarted, or the session it belonged to ended), the worker notices
// within `checkEvery` or at the next read, and makes the connection again, to the bus the
// session names now; meanwhile nothing is read and `connectionLost` says so.
// `co_await worker.run(work)` runs named `work` here and resumes on the caller's loop with its
// result, or with its exception rethrown.
class AtSpiWorker {
public:
    // The method time-out of every call on the bus: an application that does not answer within
    // it reads as one without the attribute.
    static constexpr int callTimeoutMilliseconds = 1000;
    // How often an idle worker looks whether its connection still stands.
    static constexpr std::chrono::seconds checkEvery{1};

    // What is queued for the thread. Elements hold it weakly, to hand back their reference.
    class Queue {
    public:
        // False once the worker has gone; the job is then dropped.
        bool post(std::function<void()> job);
        // The queue of the thread this is called on, when it is a worker's.
        static std::shared_ptr<Queue> current();

    private:
        friend class AtSpiWorker;
        std::mutex mutex_;
        std::condition_variable wake_;
        std::deque<std::function<void()>> jobs_;
        bool closed_ = false;
    };

    // The session bus the accessibility bus is asked of, and a bus the user chose instead; where
    // neither is named the bus library looks on its own.
    struct Buses {
        std::string session;
        std::string chosen;

        // As the program's environment names them.
        static Buses of(const UserEnvironment& environment);
    };

    // Its connections are made to `buses`.
    explicit AtSpiWorker(Buses buses);
    // Runs what was queued and joins the thread.
    ~AtSpiWorker();
    AtSpiWorker(const AtSpiWorker&) = delete;
    AtSpiWorker& operator=(const AtSpiWorker&) = delete;

    void submit(std::function<void()> job) { queue_->post(std::move(job)); }

    // Reaches the bus the first time it is called, and again when the connection was lost; on
    // a worker's thread only. Not before: a read refused for want of accessibility never touches
    // the bus. False when there is no accessibility bus to reach now.
    static bool connect();
    // The connection was made and has been lost since, and not made again yet. Any thread.
    static bool connectionLost();
    // Counts the connections made; an element of an earlier one is stale. Any thread.
    static std::uint64_t connection();
    // The bus library keeps each application it met, by its name on the bus, for the life of the
    // process, and a new bus hands its unique names out from the start again. Each connection
    // therefore first uses up, on its new bus, every unique name met before; and an application
    // the library kept from an earlier connection that a read meets again (one whose name an
    // application took before the names were used up) is made afresh, as the library makes one
    // it meets for the first time. Called with every application a read meets. On a worker's
    // thread only.
    static void renew(AtspiApplication* application);

    // Named work only, as `onWorker` takes it (GCC 12 destroys a lambda written in place twice).
    template <class F>
    auto run(F& work) {
        using R = std::invoke_result_t<F&>;
        return OnWorker<R>(std::function<R()>(work), [queue = queue_](std::function<void()> job) {
            queue->post(std::move(job));
        });
    }
    template <class F>
    void run(F&& work) = delete;

private:
    void work();
    static void lookAtConnection();

    Buses buses_;
    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

} // namespace tarvo
