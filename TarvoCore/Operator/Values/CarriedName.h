#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// A file or folder name in a form the service can carry, and back. Names on Linux are bytes;
// the service takes UTF-8 text. A UTF-8 name is carried as itself; in any other, each byte
// that is no part of a UTF-8 character is written "%" and two hex digits, and "%" itself "%25",
// so that the name read back leads to the very same file.
class CarriedName {
public:
    static std::string of(std::string_view raw);
    // The name `carried` stands for: itself when it is no carried form of another name.
    static std::string raw(std::string_view carried);
};

} // namespace tarvo
