#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct mecab_t;

namespace tarvo {

// MeCab's reading of Japanese text, with Debian's IPA dictionary: the dictionary form of each of its
// words ("送りますか" as "送る", "ます", "か"), so that a verb in its polite, past or question form is
// read as the dictionary writes it. The dictionary is mapped from its files when the analyser is
// made, and one analyser serves every thread, one text at a time. Without the dictionary's files it
// knows no word.
class MecabAnalyser {
public:
    // The folder Debian's mecab-ipadic-utf8 compiles the dictionary into.
    static constexpr std::string_view dictionaryFolder = "/var/lib/mecab/dic/ipadic-utf8";
    // The files MeCab reads from it.
    static constexpr std::array<std::string_view, 5> dictionaryFiles{"dicrc", "sys.dic", "matrix.bin", "char.bin", "unk.dic"};

    MecabAnalyser();
    ~MecabAnalyser();
    MecabAnalyser(const MecabAnalyser&) = delete;
    MecabAnalyser& operator=(const MecabAnalyser&) = delete;

    // The dictionary form of each word of a UTF-8 text that the dictionary knows, in the text's
    // order; none when the dictionary is missing.
    std::vector<std::string> baseForms(std::string_view text) const;

private:
    struct Destroy {
        void operator()(mecab_t* mecab) const;
    };
    mutable std::mutex mutex_;
    std::unique_ptr<mecab_t, Destroy> mecab_;
};

} // namespace tarvo
