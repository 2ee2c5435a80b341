/*
 * Serves one chunked answer on a loopback port picked by the system, from a background thread. The
 * constructor returns only once the server is running, and the destructor stops it and joins the
 * thread.
 */
#include "Support/UnmeasuredAnswer.h"

#include <cstddef>

namespace tarvo::testing {

UnmeasuredAnswer::UnmeasuredAnswer() : piece_(256 * 1024, 'e') {
    server_.Get("/80mib", [this](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json", [this](std::size_t offset, httplib::DataSink& sink) {
            // `offset` counts the bytes sent so far, so 320 pieces of 256 KiB reach 80 MiB and end
            // the body.
            if (offset >= std::size_t{80} * 1024 * 1024) {
                sink.done();
                return true;
            }
            return sink.write(piece_.data(), piece_.size());
        });
    });
    const int port = server_.bind_to_any_port("127.0.0.1");
    url_ = "http://127.0.0.1:" + std::to_string(port) + "/80mib";
    // Binding happens before this thread starts, so `url_` already holds the real port.
    serving_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
}

UnmeasuredAnswer::~UnmeasuredAnswer() {
    server_.stop();
    serving_.join();
}

} // namespace tarvo::testing
