#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "TarvoBase/Json.h"

namespace tarvo {

// Builds one JSON value from the parser's events, in time and memory linear in the text: each
// value is placed once where it belongs, and a member's name is looked up in an index of its
// object once the object is past a few members (ordered objects are lists, so a plain look-up
// there makes one object of many members quadratic). Containers nest at most `maximumDepth`
// deep; the event that would open one more stops the parse. A repeated member name keeps its
// first place and its last value, as the plain parse does. The handler the parser's `sax_parse`
// takes; used once.
class JsonTreeBuilder {
public:
    explicit JsonTreeBuilder(std::size_t maximumDepth) : maximumDepth_(maximumDepth) {}

    bool null();
    bool boolean(bool value);
    bool number_integer(Json::number_integer_t value);
    bool number_unsigned(Json::number_unsigned_t value);
    bool number_float(Json::number_float_t value, const Json::string_t& text);
    bool string(Json::string_t& value);
    bool binary(Json::binary_t& value);
    bool start_object(std::size_t elements);
    bool key(Json::string_t& name);
    bool end_object();
    bool start_array(std::size_t elements);
    bool end_array();
    bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& error);

    // The value the events built.
    Json take() { return std::move(root_); }

private:
    using Members = Json::object_t::Container;
    // A member name's hash to its places in the object.
    using MemberIndex = std::unordered_multimap<std::size_t, std::size_t>;

    struct Open {
        Json* container;
        std::unique_ptr<MemberIndex> index;
    };

    Json* place(Json value);
    bool open(Json container);
    Json* existingMember(Open& object, const std::string& name, std::size_t hash);

    std::size_t maximumDepth_;
    Json root_;
    std::vector<Open> open_;
    Json* member_ = nullptr;
};

} // namespace tarvo
