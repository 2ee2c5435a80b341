#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "TarvoBase/WorkerPool.h"

namespace tarvo {

// A few threads that do the bands of one picture's work at once (the rows of a scale, the
// restart intervals of a JPEG), so that a picture takes the time of a band rather than of them
// all. The caller's thread works too, and takes the bands no worker has come for: on a busy
// machine a picture waits for no thread.
class BandWorkers {
public:
    // At most this many bands run at once, the caller's thread among them; more threads would
    // only queue for the cores.
    static constexpr std::size_t mostAtOnce = 8;

    // The process's one set, made when the first holder asks and gone with the last.
    static std::shared_ptr<BandWorkers> shared();

    // `helpers` threads beside the caller's, started as the work first needs them.
    explicit BandWorkers(std::size_t helpers);

    // How many bands may run at once.
    std::size_t atOnce() const { return helpers_ + 1; }

    // Runs `band` for each index below `count`, some at once, and returns when every one has run.
    // When bands throw, every band still runs and the first exception is thrown after.
    void run(std::size_t count, const std::function<void(std::size_t)>& band);

private:
    struct Run;

    std::size_t helpers_;
    WorkerPool pool_;
};

} // namespace tarvo
