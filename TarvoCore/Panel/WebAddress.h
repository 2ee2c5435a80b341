#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// An absolute address taken apart into the pieces the panel judges it by, read as the browser
// reads it, so that every spelling of one origin gives the same scheme, host and port: the
// scheme and the host in lower case, the host's percent escapes decoded, a default port left
// out, and in a web address a backslash before the query taken for a slash. Queries stay as
// written.
struct WebAddress {
    std::string scheme;
    // Absent when the address names no authority or an empty one ("about:blank", "file:///x").
    std::optional<std::string> host;
    // Absent when the address names none, or its scheme's default (80 for http, 443 for https).
    std::optional<int> port;
    // With percent escapes decoded; for an address without an authority, all after the scheme.
    std::string path;
    // As written, without the "?"; absent when there is no "?".
    std::optional<std::string> query;

    // Nothing for text that is no absolute address: no scheme, a space or control byte, a port
    // that is not a number below 65536, or a host holding what no host may (a space, "/", "?",
    // "#", "@", ":" outside brackets, "%" or "\\" once decoded).
    static std::optional<WebAddress> parse(std::string_view text);

    bool operator==(const WebAddress&) const = default;
};

} // namespace tarvo
