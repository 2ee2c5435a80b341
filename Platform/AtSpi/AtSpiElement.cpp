/*
 * Binds an adopted bus object to the current worker queue and connection count, so its release
 * reaches the worker's thread.
 */
#include "Platform/AtSpi/AtSpiElement.h"

#include <atspi/atspi.h>

namespace tarvo {

AtSpiElement AtSpiElement::adopt(AtspiAccessible* object) {
    return AtSpiElement(std::shared_ptr<Held>(new Held{object, AtSpiWorker::Queue::current(), AtSpiWorker::connection()}));
}

AtSpiElement::Held::~Held() {
    if (!object) return;
    const auto onThread = AtSpiWorker::Queue::current();
    if (onThread) {
        g_object_unref(object);
        return;
    }
    // Elsewhere the unref is posted; a closed or vanished worker drops it.
    if (const auto worker = queue.lock()) worker->post([object = object] { g_object_unref(object); });
}

} // namespace tarvo
