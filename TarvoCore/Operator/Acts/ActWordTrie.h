#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvo {

// Words letter by letter, so a text is searched for all of them in one walk from each place a
// word may start, which ends as soon as no word goes on with the text's next letter.
class ActWordTrie {
public:
    using Node = std::uint32_t;
    static constexpr Node root = 0;

    void add(std::u32string_view word);
    // The node a word that has reached `node` goes on to with `letter`, if any word does.
    std::optional<Node> next(Node node, char32_t letter) const;
    // A whole word ends at the node.
    bool endsAWord(Node node) const { return ends_[node]; }

private:
    // An edge is its node and letter in one key; the edges lie in one table of a power of two
    // slots, each key in the first free slot from where its hash points, since a walk asks for an
    // edge at each letter of a text.
    struct Slot {
        std::uint64_t key;
        Node to;
    };
    static constexpr std::uint64_t noKey = ~std::uint64_t{0};

    static std::uint64_t edge(Node node, char32_t letter) { return (std::uint64_t{node} << 32) | letter; }
    std::size_t slotOf(std::uint64_t key) const;
    void grow();

    std::vector<bool> ends_{false};
    std::vector<Slot> slots_;
    std::size_t edges_ = 0;
    // The edges from the root by an ASCII letter, where every walk starts and most end: 0 for none
    // (no edge leads back to the root).
    std::array<Node, 0x80> fromRoot_{};
};

} // namespace tarvo
