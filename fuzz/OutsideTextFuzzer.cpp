#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Accessibility/AXSnapshot.h"

// Text other programs hand over, through the snapshot the service reads: the application's name
// and its window's title (window properties), and each element's role, title, value and label
// (accessibility strings; roles are the reader's own words). The bytes are fields ended by NUL;
// each field's first byte says what it is, and two more open and close a child.
//
// The text keeps within its budget in UTF-16 units, is well-formed UTF-8, and holds exactly one
// line per element: no word of another program starts a line of its own, whatever it holds.
namespace {

using namespace tarvo;
using fuzz::require;

constexpr std::size_t deepest = 64;

std::vector<std::string_view> fields(std::string_view bytes) {
    std::vector<std::string_view> found;
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find('\0'), bytes.size());
        found.push_back(bytes.substr(0, end));
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return found;
}

AXNode tree(const std::vector<std::string_view>& parts, std::size_t& ref) {
    AXNode root;
    root.role = "AXWindow";
    std::vector<AXNode*> open{&root};
    for (const std::string_view part : parts) {
        if (part.empty()) continue;
        const std::string text(part.substr(1));
        AXNode& node = *open.back();
        switch (static_cast<unsigned char>(part[0]) % 7) {
        case 0:
            // Roles are the reader's own words, one of the actionable ones or another.
            node.role = text.empty() ? "AXGroup" : AXSnapshot::actionableRoles[static_cast<unsigned char>(text[0]) % AXSnapshot::actionableRoles.size()];
            node.ref = ref++;
            break;
        case 1: node.title = text; break;
        case 2: node.value = text; break;
        case 3: node.label = text; break;
        case 4: node.subrole = text; break;
        case 5:
            if (open.size() < deepest) {
                node.children.emplace_back();
                open.push_back(&node.children.back());
            }
            break;
        default:
            if (open.size() > 1) open.pop_back();
        }
    }
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // A budget of up to 64 kibi-units, the step's own among them.
    const std::size_t budget = (std::size_t{data[0]} << 8 | data[1]) % 65536;
    const std::vector<std::string_view> parts = fields(fuzz::text(data + 2, size - 2));
    if (parts.empty()) return 0;
    std::size_t ref = 0;
    const AXNode root = tree({parts.begin() + 1, parts.end()}, ref);
    const AXSnapshot snapshot = AXSnapshot::serialize(root, std::string(parts.front()), 7, budget);

    require(Text::utf16Length(snapshot.text) <= budget);
    require(fuzz::wellFormedUtf8(snapshot.text));
    const auto breaks = std::count(snapshot.text.begin(), snapshot.text.end(), '\n');
    require(static_cast<std::size_t>(breaks) + (snapshot.text.empty() ? 0 : 1) == snapshot.elementCount);
    const std::u32string scalars = Text::scalars(snapshot.text);
    require(scalars.find_first_of(U"\r\v\f\x1c\x1d\x1e\x85\u2028\u2029") == std::u32string::npos);
    require(snapshot.elements.size() <= MacElementInfo::limit);
    for (const MacElementInfo& element : snapshot.elements) {
        require(fuzz::wellFormedUtf8(element.label) && fuzz::wellFormedUtf8(element.role));
        require(element.label.find('\n') == std::string::npos && element.role.find('\n') == std::string::npos);
        require(snapshot.elementRefs.contains(element.id));
    }
    return 0;
}
