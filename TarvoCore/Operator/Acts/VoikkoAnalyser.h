#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct VoikkoHandle;

namespace tarvo {

// Voikko's reading of a Finnish word: its dictionary forms ("poistetaanko" to "poistaa"), from the
// system's Voikko dictionary. One analyser serves every thread, one word at a time. Without the
// dictionary's files it knows no word.
class VoikkoAnalyser {
public:
    static constexpr std::string_view dictionaryFolder = "/usr/lib/voikko";
    // The files of the dictionary Debian's voikko-fi brings, in the folder Voikko reads first.
    static constexpr std::string_view indexFile = "/usr/lib/voikko/5/mor-standard/index.txt";
    static constexpr std::string_view morphologyFile = "/usr/lib/voikko/5/mor-standard/mor.vfst";

    explicit VoikkoAnalyser(std::string_view language);

    // The dictionary forms of a word in UTF-8; none when the dictionary does not know it.
    std::vector<std::string> baseForms(std::string_view word) const;

private:
    struct Terminate {
        void operator()(VoikkoHandle* handle) const;
    };
    mutable std::mutex mutex_;
    std::unique_ptr<VoikkoHandle, Terminate> handle_;
};

} // namespace tarvo
