#include "TarvoClient/BodyStream.h"

#include <chrono>
#include <thread>

namespace tarvo {

std::string BodyStream::readAll(BodyStream& stream) {
    std::string body(stream.length(), '\0');
    for (std::size_t have = 0; have < body.size();) {
        const std::size_t got = stream.take(body.data() + have, body.size() - have);
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        have += got;
    }
    return body;
}

} // namespace tarvo
