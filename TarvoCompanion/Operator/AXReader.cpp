#include "TarvoCompanion/Operator/AXReader.h"

#include <chrono>
#include <string>
#include <utility>

#include "Platform/AtSpi/AXUISource.h"
#include "TarvoCompanion/Operator/AXUIReads.h"
#include "TarvoCore/Operator/Accessibility/AXWalk.h"
#include "TarvoCore/Operator/Steps/OperatorPortFailure.h"

namespace tarvo {

AXReader::AXReader(std::shared_ptr<AtSpiRegistry> registry, std::shared_ptr<AtSpiWorker> worker,
                   std::function<bool()> trusted, std::chrono::nanoseconds walkLimit)
    : registry_(std::move(registry)), worker_(std::move(worker)), trusted_(std::move(trusted)), walkLimit_(walkLimit) {}

Task<AXSnapshot> AXReader::snapshot(RunningApp of, std::int64_t generation, std::size_t budget) {
    auto read = [registry = registry_, trusted = trusted_, app = std::move(of), generation, budget, limit = walkLimit_] {
        if (!trusted()) throw OperatorPortFailure(std::string(notTrustedSentence));
        // A word longer than the whole budget cannot fit one way or the other: one unit over it
        // keeps it too long.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
        AXUISource source(budget + 1, walkBytes, deadline, static_cast<std::size_t>(maxNodes));
        const auto application = source.application(app.pid);
        const auto window = application ? AXUIReads::frontWindow(source, *application) : std::nullopt;
        if (!window) throw OperatorPortFailure(app.name + std::string(noWindowSentence));
        auto kept = AXWalk::buildKeeping<AtSpiElement>(source, *window, maxDepth, maxNodes);
        AXSnapshot snapshot = AXSnapshot::serialize(kept.tree, app.name, generation, budget);
        // A window larger than the walk may take is not all there even when its text fitted.
        snapshot.truncated = snapshot.truncated || kept.nodeLimitLeftOut || source.cutShort();
        registry->install(app.pid, snapshot, kept.elements);
        return snapshot;
    };
    co_return co_await worker_->run(read);
}

} // namespace tarvo
