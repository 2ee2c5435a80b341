/*
 * Holds act words as a trie whose edges sit in one open-addressed hash table, keyed by parent node
 * and letter; the root's edges to small letters are also cached in a direct array. add() builds
 * paths and marks word ends, and next() steps one letter.
 */
#include "TarvoCore/Operator/Acts/ActWordTrie.h"

namespace tarvo {

std::size_t ActWordTrie::slotOf(std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    // Multiplies the key, keeps the bits from 32 up and masks them to the power-of-two size, then
    // probes forward until it meets the key or a free slot.
    std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
    while (slots_[at].key != key && slots_[at].key != noKey) at = (at + 1) & mask;
    return at;
}

void ActWordTrie::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{noKey, root});
    for (const Slot& slot : old) {
        if (slot.key != noKey) slots_[slotOf(slot.key)] = slot;
    }
}

void ActWordTrie::add(std::u32string_view word) {
    if (word.empty()) return;
    Node at = root;
    for (const char32_t letter : word) {
        // At most half the slots are taken, so a search soon meets a free one.
        if ((edges_ + 1) * 2 > slots_.size()) grow();
        const std::uint64_t key = edge(at, letter);
        Slot& slot = slots_[slotOf(key)];
        if (slot.key == noKey) {
            slot = Slot{key, static_cast<Node>(ends_.size())};
            ends_.push_back(false);
            ++edges_;
        }
        if (at == root && letter < fromRoot_.size()) fromRoot_[letter] = slot.to;
        at = slot.to;
    }
    ends_[at] = true;
}

std::optional<ActWordTrie::Node> ActWordTrie::next(Node node, char32_t letter) const {
    if (node == root && letter < fromRoot_.size()) {
        // A root entry in the cache marks a missing edge.
        if (fromRoot_[letter] == root) return std::nullopt;
        return fromRoot_[letter];
    }
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[slotOf(edge(node, letter))];
    if (slot.key == noKey) return std::nullopt;
    return slot.to;
}

} // namespace tarvo
