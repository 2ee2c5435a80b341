#pragma once

#include "TarvoCore/Panel/WebAddress.h"

namespace tarvo {

// Where each navigation of the panel's page may go. Pure: addresses and a frame kind in, a
// verdict out.
struct PanelRoute {
    enum class Frame { main, sub, newWindow };

    enum class Decision { allow, download, signedOut, sessionLapsed, external, downloadAndOpen, refuse };

    // `home` is the panel's first page: its origin (scheme, host and port, as `WebAddress` reads
    // them whatever their spelling) marks the service's own site, and two addresses without a
    // host are the same site. Path tests are plain prefix tests ("/app" also takes "/apple").
    static Decision decide(const WebAddress& target, const WebAddress& home, Frame frame);
};

} // namespace tarvo
