#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoCore/Ports/ContactStore.h"

namespace tarvo {

// The cards of an address book kept for lookups: each card's name, and each address and number
// in the form it is compared in, sorted, pointing at the cards that hold it. A lookup costs a
// search, whatever the number of cards; the texts lie in one buffer each, so a large book costs
// a few tens of bytes a card beyond its names and addresses.
class ContactIndex {
public:
    // The cards of a vCard file's text (see `VCard`).
    explicit ContactIndex(std::string_view addressBook);

    // The names of the matching cards in the file's order, each card once. Addresses match
    // whatever their surrounding blanks and letter case. Numbers match when their digits agree,
    // whatever the script of the digits; numbers of ten digits or more match on their last ten,
    // so a country code or trunk prefix may differ.
    std::vector<ContactStore::FullName> namesWithEmailAddress(const std::string& address) const;
    std::vector<ContactStore::FullName> namesWithPhoneNumber(const std::string& number) const;

    std::size_t cardCount() const { return names_.size(); }

private:
    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct Name {
        Span text;
        bool present = false;
    };
    struct Address {
        Span key;
        std::uint32_t card = 0;
    };
    struct Number {
        std::uint64_t key = 0;
        std::uint32_t card = 0;
        auto operator<=>(const Number&) const = default;
    };

    static Span kept(std::string& texts, std::string_view text);
    std::string_view addressOf(const Address& address) const;
    std::vector<ContactStore::FullName> namesOf(const std::vector<std::uint32_t>& cards) const;

    std::string nameTexts_;
    std::vector<Name> names_;
    std::string addressTexts_;
    std::vector<Address> addresses_;
    std::vector<Number> numbers_;
};

} // namespace tarvo
