#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "FuzzCheck.h"
#include "TarvoCore/Panel/PanelRoute.h"
#include "TarvoCore/Panel/WebAddress.h"

// Any text as an address the panel's page navigates to, in each frame, beside the service's home.
// The first byte picks how the address is spelled again: each bit, one way of writing the same
// address (the scheme and the host in capitals, the default port written out, letters of the
// host and the path percent-escaped, backslashes for the slashes before the host).
//
// A decision is the same for every spelling of one address, and nothing outside the service's
// origin is ever shown in the panel: an address it allows either has no host or is, read by the
// browser's rules (written here apart from the program's reader), on the home's scheme, host
// and port.
namespace {

using namespace tarvo;
using fuzz::require;
using Frame = PanelRoute::Frame;
using Decision = PanelRoute::Decision;

constexpr std::string_view homeText = "https://tarvo.example/app";

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string lower(std::string_view text) {
    std::string out;
    for (char c : text) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size() && hexDigit(text[at + 1]) >= 0 && hexDigit(text[at + 2]) >= 0) {
            out.push_back(static_cast<char>(hexDigit(text[at + 1]) * 16 + hexDigit(text[at + 2])));
            at += 2;
        } else {
            out.push_back(text[at]);
        }
    }
    return out;
}

// The origin of an http or https address as the browser finds it: after the scheme and any
// slashes or backslashes, the authority runs to the first slash, backslash, "?" or "#"; its host
// follows the last "@", its port the last ":".
std::optional<Origin> webOrigin(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    Origin origin{lower(text.substr(0, colon)), "", ""};
    if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
    std::string_view rest = text.substr(colon + 1);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/\\?#"), rest.size()));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (const auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
        origin.port = std::string(authority.substr(portColon + 1));
        authority = authority.substr(0, portColon);
    }
    origin.host = lower(unescaped(authority));
    origin.port.erase(0, std::min(origin.port.find_first_not_of('0'), origin.port.size()));
    if (origin.port == (origin.scheme == "https" ? "443" : "80")) origin.port.clear();
    return origin;
}

// The address written again another way, as the first byte picks.
std::string respelled(std::string_view text, std::uint8_t ways) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || text.substr(colon, 3) != "://") return std::string(text);
    std::string scheme(text.substr(0, colon));
    // The browser reads a backslash as a slash in the addresses of its special schemes.
    constexpr std::array<std::string_view, 6> special{"http", "https", "ws", "wss", "ftp", "file"};
    const bool slashlike = std::find(special.begin(), special.end(), lower(scheme)) != special.end();
    std::string_view rest = text.substr(colon + 3);
    const std::size_t authorityEnd = std::min(rest.find_first_of(slashlike ? "/\\?#" : "/?#"), rest.size());
    // With nothing between "//" and the next slash, a web address's host comes after the further
    // slashes: which part is the path depends on the scheme, so the text is left as it is.
    if (authorityEnd == 0) return std::string(text);
    std::string authority(rest.substr(0, authorityEnd));
    std::string_view after = rest.substr(authorityEnd);
    const auto pathEnd = std::min(after.find_first_of("?#"), after.size());
    std::string path(after.substr(0, pathEnd));
    const std::string tail(after.substr(pathEnd));
    // Only a plain host is spelled again; a user part or a port would move what "host" means.
    const bool plainHost = !authority.empty() && authority.find_first_of("@:[]%\\") == std::string::npos;
    if (ways & 1) std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::toupper(c); });
    if ((ways & 2) && plainHost) {
        std::transform(authority.begin(), authority.end(), authority.begin(), [](unsigned char c) { return std::toupper(c); });
    }
    const std::string lowered = lower(scheme);
    const auto escapeLetters = [](std::string& part) {
        std::string out;
        for (char c : part) out += std::isalnum(static_cast<unsigned char>(c)) ? fmt::format("%{:02X}", c) : std::string(1, c);
        part = out;
    };
    if ((ways & 8) && plainHost) escapeLetters(authority);
    if ((ways & 4) && plainHost && (lowered == "http" || lowered == "https")) authority += lowered == "https" ? ":443" : ":80";
    // An escape is decoded once: escaping the digits of one written there would make another path.
    if ((ways & 16) && path.find('%') == std::string::npos) escapeLetters(path);
    const std::string slashes = (ways & 32) && (lowered == "http" || lowered == "https") ? "\\\\" : "//";
    return scheme + ":" + slashes + authority + path + tail;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::text(data + 1, size - 1);
    static const WebAddress home = *WebAddress::parse(homeText);
    const std::optional<WebAddress> target = WebAddress::parse(text);
    if (!target) return 0;
    const std::string again = respelled(text, data[0]);
    const std::optional<WebAddress> other = WebAddress::parse(again);
    require(other.has_value());
    require(std::tie(other->scheme, other->host, other->port, other->path) ==
            std::tie(target->scheme, target->host, target->port, target->path));
    for (const Frame frame : {Frame::main, Frame::sub, Frame::newWindow}) {
        const Decision decision = PanelRoute::decide(*target, home, frame);
        require(PanelRoute::decide(*other, home, frame) == decision);
        if (decision != Decision::allow || !target->host) continue;
        require(webOrigin(text) == webOrigin(homeText));
    }
    return 0;
}
