/*
 * Builds and searches the index of an address book. The constructor walks the vCards once,
 * numbering each card by its position, keeping its name and each normalised address in shared text
 * buffers and each phone number as an integer key, then sorts and de-duplicates the address and
 * number entries by key and card. A lookup normalises its query the same way, binary-searches to
 * the first equal key and walks that run; because a run is ordered by card, the names come out in
 * file order.
 */
#include "Platform/Contacts/ContactIndex.h"

#include <algorithm>
#include <optional>

#include "Platform/Contacts/VCard.h"
#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

constexpr std::size_t nationalDigits = 10;

std::string addressKey(std::string_view address) {
    return Text::lowercased(Text::trimmingWhitespaceAndNewlines(address));
}

// Two numbers of ten digits or more agree on their last ten; a shorter one only with itself,
// leading zeros included. Both kinds fit one integer: the last ten digits with a flag above them,
// or the digits with their count above them. Nothing for a number without digits.
std::optional<std::uint64_t> numberKey(std::string_view number) {
    const std::string digits = Text::decimalDigits(number);
    if (digits.empty()) return std::nullopt;
    const bool national = digits.size() >= nationalDigits;
    std::uint64_t value = 0;
    for (std::size_t i = national ? digits.size() - nationalDigits : 0; i < digits.size(); ++i) {
        value = value * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    }
    // Ten digits stay below 10^10 < 2^34, under the flag at bit 40; at most nine stay below 2^30,
    // with their count of 1 to 9 in bits 35 to 38, so the two kinds never meet. "+44 20 7946 0018"
    // and "020 7946 0018" both keep 2079460018 and share a key, while "0112" (count 4) and "112"
    // (count 3) differ.
    return value | (national ? std::uint64_t{1} << 40 : std::uint64_t{digits.size()} << 35);
}

} // namespace

ContactIndex::ContactIndex(std::string_view addressBook) {
    VCard::forEach(addressBook, [this](VCard&& card) {
        // Every card pushes exactly one Name, even without a full name, so this index into names_
        // stays in step with the file's order.
        const auto index = static_cast<std::uint32_t>(names_.size());
        names_.push_back(card.fullName ? Name{kept(nameTexts_, *card.fullName), true} : Name{});
        for (const std::string& address : card.emailAddresses) {
            const std::string key = addressKey(address);
            // Spans are offsets, not pointers, so later growth of the buffer leaves earlier
            // entries right.
            if (!key.empty()) addresses_.push_back({kept(addressTexts_, key), index});
        }
        for (const std::string& number : card.phoneNumbers) {
            if (const auto key = numberKey(number)) numbers_.push_back({*key, index});
        }
    });
    std::sort(numbers_.begin(), numbers_.end());
    // After the sort, equal pairs sit together, so a card listing one number in two spellings
    // keeps a single entry.
    numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
    const auto byKeyThenCard = [this](const Address& a, const Address& b) {
        const int order = addressOf(a).compare(addressOf(b));
        // Ties go to the lower card, so each run of one key lists its cards in file order.
        return order != 0 ? order < 0 : a.card < b.card;
    };
    std::sort(addresses_.begin(), addresses_.end(), byKeyThenCard);
    addresses_.erase(std::unique(addresses_.begin(), addresses_.end(),
                                 [this](const Address& a, const Address& b) {
                                     return a.card == b.card && addressOf(a) == addressOf(b);
                                 }),
                     addresses_.end());
    for (auto* texts : {&nameTexts_, &addressTexts_}) texts->shrink_to_fit();
    names_.shrink_to_fit();
    addresses_.shrink_to_fit();
    numbers_.shrink_to_fit();
}

ContactIndex::Span ContactIndex::kept(std::string& texts, std::string_view text) {
    const Span span{static_cast<std::uint32_t>(texts.size()), static_cast<std::uint32_t>(text.size())};
    texts.append(text);
    return span;
}

std::string_view ContactIndex::addressOf(const Address& address) const {
    // The view lasts only while addressTexts_ is not appended to.
    return std::string_view(addressTexts_).substr(address.key.offset, address.key.length);
}

std::vector<ContactStore::FullName> ContactIndex::namesOf(const std::vector<std::uint32_t>& cards) const {
    std::vector<ContactStore::FullName> names;
    for (const std::uint32_t card : cards) {
        const Name& name = names_[card];
        if (name.present) names.emplace_back(nameTexts_.substr(name.text.offset, name.text.length));
        else names.emplace_back(std::nullopt);
    }
    return names;
}

std::vector<ContactStore::FullName> ContactIndex::namesWithEmailAddress(const std::string& address) const {
    const std::string key = addressKey(address);
    if (key.empty()) return {};
    // Finds the first entry not below the key; the loop then walks the run of equal keys.
    const auto first = std::partition_point(addresses_.begin(), addresses_.end(),
                                            [&](const Address& held) { return addressOf(held) < key; });
    std::vector<std::uint32_t> cards;
    for (auto at = first; at != addresses_.end() && addressOf(*at) == key; ++at) cards.push_back(at->card);
    return namesOf(cards);
}

std::vector<ContactStore::FullName> ContactIndex::namesWithPhoneNumber(const std::string& number) const {
    const auto key = numberKey(number);
    if (!key) return {};
    std::vector<std::uint32_t> cards;
    // Card 0 is the smallest card, so this lands on the first entry with the key.
    for (auto at = std::lower_bound(numbers_.begin(), numbers_.end(), Number{*key, 0});
         at != numbers_.end() && at->key == *key; ++at) {
        cards.push_back(at->card);
    }
    return namesOf(cards);
}

} // namespace tarvo
