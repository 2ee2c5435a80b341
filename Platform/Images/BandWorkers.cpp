/*
 * Spreads one call's bands over pool helpers and the calling thread. Each thread takes the next
 * index from a shared atomic counter. The caller then waits until every band has reported done,
 * and rethrows the first exception caught. The workers are held weakly in one static, so holders
 * at the same time share one set, and it goes once no one holds it.
 */
#include "Platform/Images/BandWorkers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace tarvo {

// One call's bands. A helper that starts after the caller has returned finds no band left and
// touches nothing else, so the call's band function may die with the call.
struct BandWorkers::Run {
    const std::function<void(std::size_t)>* band;
    std::size_t count;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t done = 0;
    std::exception_ptr error;

    void work() {
        // Each increment hands out a distinct index, and a thread stops once the index passes
        // count, so surplus helpers do nothing.
        for (std::size_t index = next++; index < count; index = next++) {
            std::exception_ptr thrown;
            try {
                (*band)(index);
            } catch (...) {
                thrown = std::current_exception();
            }
            const std::lock_guard hold(mutex);
            if (thrown && !error) error = thrown;
            // Counting under the mutex lets run's wait see done reach count without a lost wakeup.
            if (++done == count) allDone.notify_all();
        }
    }
};

std::shared_ptr<BandWorkers> BandWorkers::shared() {
    static std::mutex mutex;
    static std::weak_ptr<BandWorkers> kept;
    const std::lock_guard hold(mutex);
    auto workers = kept.lock();
    if (!workers) {
        const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        // The caller's own thread runs bands too, hence the minus one; with one core there are no
        // helpers.
        workers = std::make_shared<BandWorkers>(std::min(cores, mostAtOnce) - 1);
        kept = workers;
    }
    return workers;
}

BandWorkers::BandWorkers(std::size_t helpers) : helpers_(helpers), pool_(helpers) {}

void BandWorkers::run(std::size_t count, const std::function<void(std::size_t)>& band) {
    if (count == 0) return;
    auto run = std::make_shared<Run>();
    run->band = &band;
    run->count = count;
    // At most count - 1 helpers, since the caller always takes a band itself: 3 bands with 7
    // helpers submit 2.
    for (std::size_t i = 0; i < std::min(helpers_, count - 1); ++i) pool_.submit([run] { run->work(); });
    run->work();
    std::unique_lock hold(run->mutex);
    run->allDone.wait(hold, [&] { return run->done == count; });
    if (run->error) std::rethrow_exception(run->error);
}

} // namespace tarvo
