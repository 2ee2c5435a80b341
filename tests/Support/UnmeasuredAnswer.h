#pragma once

#include <string>
#include <thread>

#include <httplib.h>

namespace tarvo::testing {

// A server on 127.0.0.1 whose one answer states no length and runs to 80 MiB in chunks, so that
// a client can only refuse it once the body passes its limit. Serves from construction to
// destruction.
class UnmeasuredAnswer {
public:
    UnmeasuredAnswer();
    ~UnmeasuredAnswer();

    UnmeasuredAnswer(const UnmeasuredAnswer&) = delete;
    UnmeasuredAnswer& operator=(const UnmeasuredAnswer&) = delete;

    // "http://127.0.0.1:<port>/80mib"
    const std::string& url() const { return url_; }

private:
    const std::string piece_;
    httplib::Server server_;
    std::string url_;
    std::thread serving_;
};

} // namespace tarvo::testing
