#include "TarvoCore/Operator/Acts/ActWordTrie.h"

namespace tarvo {

void ActWordTrie::add(std::u32string_view word) {
    if (word.empty()) return;
    Node at = root;
    for (const char32_t letter : word) {
        const auto [found, added] = edges_.try_emplace(edge(at, letter), static_cast<Node>(ends_.size()));
        if (added) ends_.push_back(false);
        if (at == root && letter < fromRoot_.size()) fromRoot_[letter] = found->second;
        at = found->second;
    }
    ends_[at] = true;
}

std::optional<ActWordTrie::Node> ActWordTrie::next(Node node, char32_t letter) const {
    if (node == root && letter < fromRoot_.size()) {
        if (fromRoot_[letter] == root) return std::nullopt;
        return fromRoot_[letter];
    }
    const auto found = edges_.find(edge(node, letter));
    if (found == edges_.end()) return std::nullopt;
    return found->second;
}

} // namespace tarvo
