/*
 * Loads the file-reference key from the settings store, or makes one. A stored value that is not a
 * string, or that does not decode to exactly 32 bytes, is replaced by fresh random bytes. The new
 * key is written back so later calls get the same key.
 */
#include "TarvoCore/Operator/Files/FileRefKey.h"

#include <algorithm>

#include "TarvoBase/Base64.h"
#include "TarvoBase/RandomBytes.h"

namespace tarvo {

FileRefKey::Bytes FileRefKey::current(SettingsStore& in) {
    Bytes bytes{};
    if (const auto stored = in.object(key); stored && stored->is_string()) {
        const auto decoded = Base64::decode(stored->get<std::string>());
        if (decoded && decoded->size() == bytes.size()) {
            std::ranges::copy(*decoded, bytes.begin());
            return bytes;
        }
    }
    fillWithRandomBytes(bytes);
    in.set(Json(Base64::encode(bytes)), key);
    return bytes;
}

} // namespace tarvo
