#include "TarvoCore/Operator/Acts/SnowballStemmer.h"

#include <stdexcept>

#include <libstemmer.h>

namespace tarvo {

SnowballStemmer::SnowballStemmer(std::string_view algorithm)
    : stemmer_(sb_stemmer_new(std::string(algorithm).c_str(), "UTF_8")) {
    if (!stemmer_) throw std::logic_error("Snowball has no stemmer named " + std::string(algorithm));
}

std::string SnowballStemmer::stem(std::string_view word) {
    const sb_symbol* stemmed =
        sb_stemmer_stem(stemmer_.get(), reinterpret_cast<const sb_symbol*>(word.data()), static_cast<int>(word.size()));
    // Only running out of memory leaves no stem; the word as written is then its own.
    if (!stemmed) return std::string(word);
    return {reinterpret_cast<const char*>(stemmed), static_cast<std::size_t>(sb_stemmer_length(stemmer_.get()))};
}

void SnowballStemmer::Close::operator()(sb_stemmer* stemmer) const { sb_stemmer_delete(stemmer); }

} // namespace tarvo
