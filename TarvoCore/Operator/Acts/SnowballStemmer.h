#pragma once

#include <memory>
#include <string>
#include <string_view>

struct sb_stemmer;

namespace tarvo {

// One of Snowball's stemmers (libstemmer), by its algorithm's name ("german", "russian"). A
// stemmer keeps its work in itself, so each thread takes its own.
class SnowballStemmer {
public:
    explicit SnowballStemmer(std::string_view algorithm);

    // The stem of a small-lettered word in UTF-8.
    std::string stem(std::string_view word);

private:
    struct Close {
        void operator()(sb_stemmer* stemmer) const;
    };
    std::unique_ptr<sb_stemmer, Close> stemmer_;
};

} // namespace tarvo
