/*
 * Builds a value from the parser's SAX events in place. `open_` is a stack of the containers still
 * open, each a pointer into the tree, and `member_` points at the slot a key event reserved for
 * the next value. Scalars and new containers both go through `place`, which puts them at the root,
 * at the end of the innermost array, or into that slot. Objects switch from a linear name scan to
 * a hash index once they pass `scannedMembers` members.
 */
#include "TarvoBase/JsonTreeBuilder.h"

#include <functional>
#include <string_view>
#include <utility>

namespace tarvo {
namespace {

// Up to this many members a scan of the object is cheaper than keeping an index.
constexpr std::size_t scannedMembers = 8;

std::size_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

Json::object_t::Container& membersOf(Json& object) { return object.get_ref<Json::object_t&>(); }

} // namespace

Json* JsonTreeBuilder::place(Json value) {
    if (open_.empty()) {
        root_ = std::move(value);
        return &root_;
    }
    // The pointers in `open_` stay valid because a container's parent gets no new element until
    // that container is closed.
    Json& container = *open_.back().container;
    if (container.is_array()) {
        auto& elements = container.get_ref<Json::array_t&>();
        elements.push_back(std::move(value));
        return &elements.back();
    }
    *member_ = std::move(value);
    return member_;
}

bool JsonTreeBuilder::open(Json container) {
    // With a depth of 256, the 257th nested container returns false, which stops `sax_parse` and
    // makes it report failure.
    if (open_.size() >= maximumDepth_) return false;
    open_.push_back(Open{place(std::move(container)), nullptr});
    return true;
}

Json* JsonTreeBuilder::existingMember(Open& object, const std::string& name, std::size_t hash) {
    Members& members = membersOf(*object.container);
    if (!object.index) {
        for (auto& [existing, value] : members) {
            if (existing == name) return &value;
        }
        return nullptr;
    }
    const auto [first, last] = object.index->equal_range(hash);
    // Equal hashes can belong to different names, so each candidate's name is compared.
    for (auto at = first; at != last; ++at) {
        if (members[at->second].first == name) return &members[at->second].second;
    }
    return nullptr;
}

bool JsonTreeBuilder::key(Json::string_t& name) {
    Open& object = open_.back();
    const std::size_t hash = hashOf(name);
    // A repeated name reuses its first slot, so the later value overwrites it in place.
    if (Json* existing = existingMember(object, name, hash)) {
        member_ = existing;
        return true;
    }
    Members& members = membersOf(*object.container);
    members.emplace_back(std::move(name), nullptr);
    member_ = &members.back().second;
    if (object.index) {
        object.index->emplace(hash, members.size() - 1);
    } else if (members.size() > scannedMembers) {
        object.index = std::make_unique<MemberIndex>();
        for (std::size_t at = 0; at < members.size(); ++at) object.index->emplace(hashOf(members[at].first), at);
    }
    return true;
}

bool JsonTreeBuilder::null() { return place(nullptr) != nullptr; }

bool JsonTreeBuilder::boolean(bool value) { return place(value) != nullptr; }

bool JsonTreeBuilder::number_integer(Json::number_integer_t value) { return place(value) != nullptr; }

bool JsonTreeBuilder::number_unsigned(Json::number_unsigned_t value) { return place(value) != nullptr; }

bool JsonTreeBuilder::number_float(Json::number_float_t value, const Json::string_t&) {
    return place(value) != nullptr;
}

bool JsonTreeBuilder::string(Json::string_t& value) { return place(std::move(value)) != nullptr; }

bool JsonTreeBuilder::binary(Json::binary_t& value) { return place(Json::binary(std::move(value))) != nullptr; }

bool JsonTreeBuilder::start_object(std::size_t) { return open(Json::object()); }

bool JsonTreeBuilder::end_object() {
    // Popping an object also frees its index.
    open_.pop_back();
    return true;
}

bool JsonTreeBuilder::start_array(std::size_t) { return open(Json::array()); }

bool JsonTreeBuilder::end_array() {
    open_.pop_back();
    return true;
}

bool JsonTreeBuilder::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    // Returning false stops `sax_parse`, which then reports failure instead of throwing.
    return false;
}

} // namespace tarvo
