/*
 * Reads an absolute address as a browser would and splits it into the scheme, host, port, path and
 * query that `WebAddress` holds. `parse` first refuses text with a space or control byte, or
 * without a scheme, then drops the fragment and takes off the query. For the schemes in
 * `specialSchemePort` it turns backslashes into slashes, and `hostOf` then splits the authority
 * into host and port. Port and host are checked, and a default port is dropped, so that two
 * spellings of one origin compare equal.
 */
#include "TarvoCore/Panel/WebAddress.h"

#include <algorithm>
#include <cctype>

namespace tarvo {
namespace {

bool isSchemeByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An escape that is not two hex digits stays as written.
std::string decoded(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // An escape is decoded only when two hex digits follow the "%": "a%2Fb" gives "a/b", while
        // "%zz" and a "%4" at the end are copied unchanged.
        if (text[at] == '%' && at + 2 < text.size() && hexValue(text[at + 1]) >= 0 && hexValue(text[at + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[at + 1]) * 16 + hexValue(text[at + 2])));
            at += 2;
        } else {
            out.push_back(text[at]);
        }
    }
    return out;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The schemes whose addresses the browser reads with a backslash for a slash, with their default
// ports (0: none).
std::optional<int> specialSchemePort(std::string_view scheme) {
    // "file" gets 0 so that its backslashes are still read as slashes while `parse` does not
    // require it to have a host.
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    if (scheme == "file") return 0;
    return std::nullopt;
}

bool isForbiddenHostByte(char c) {
    return c == '/' || c == '?' || c == '#' || c == '@' || c == '%' || c == '\\' || c == ' ' ||
           static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// The host of "user@host:port", lower case and decoded; `valid` turns false for a port that is
// not a number below 65536 or a host no browser takes.
std::optional<std::string> hostOf(std::string_view authority, std::optional<int>& port, bool& valid) {
    // The user part ends at the last "@", so "u@x@host" leaves "host".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    // A colon counts as the port separator only after the last "]". "[::1]:8080" splits at the
    // final colon, while "[::1]" keeps its colons in the host.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        const std::string_view digits = authority.substr(colon + 1);
        // At most five digits are allowed, so `std::stoi` cannot overflow. "99999" passes here and
        // is then refused on the next lines. An empty port, as in "host:", is valid and leaves the
        // port absent.
        valid = digits.size() <= 5 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (valid && !digits.empty()) port = std::stoi(std::string(digits));
        valid = valid && port.value_or(0) < 65536;
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) return std::nullopt;
    // Decoding comes before lower-casing, so "%41" ends up as "a".
    std::string host = lowered(decoded(authority));
    const bool bracketed = host.starts_with('[') && host.ends_with(']');
    for (const char c : host) {
        // A colon is allowed only in a bracketed host, so "a:b" left over from a split such as
        // "a:b:80" is refused.
        if (isForbiddenHostByte(c) || (c == ':' && !bracketed)) valid = false;
    }
    return host;
}

} // namespace

std::optional<WebAddress> WebAddress::parse(std::string_view text) {
    const bool clean = std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
    const auto colon = text.find(':');
    // `colon == 0` means an empty scheme. The scheme must also start with a letter.
    if (!clean || colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(text[0])) ||
        !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), isSchemeByte)) {
        return std::nullopt;
    }
    WebAddress address;
    address.scheme = lowered(std::string(text.substr(0, colon)));
    std::string_view written = text.substr(colon + 1);
    // The fragment is cut first, so a "?" inside it does not start a query.
    written = written.substr(0, written.find('#'));
    if (const auto mark = written.find('?'); mark != std::string_view::npos) {
        address.query = std::string(written.substr(mark + 1));
        written = written.substr(0, mark);
    }
    const std::optional<int> defaultPort = specialSchemePort(address.scheme);
    std::string slashed(written);
    // Backslashes are replaced only after the query is removed, so a backslash in the query is
    // kept.
    if (defaultPort) std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::string_view rest = slashed;
    // A web address has an authority however many slashes, even none, come before it.
    const bool needsHost = defaultPort.value_or(0) != 0;
    const bool hasAuthority = needsHost || rest.starts_with("//");
    if (hasAuthority) {
        rest.remove_prefix(needsHost ? std::min(rest.find_first_not_of('/'), rest.size()) : 2);
        const auto slash = rest.find('/');
        bool valid = true;
        address.host = hostOf(rest.substr(0, slash), address.port, valid);
        if (!valid || (needsHost && !address.host)) return std::nullopt;
        if (address.port == defaultPort) address.port.reset();
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // The path keeps its leading "/". Without an authority it is everything after the scheme, so
    // "mailto:a@b" gives the path "a@b".
    address.path = decoded(rest);
    return address;
}

} // namespace tarvo
