#include "TarvoCore/Operator/Acts/HunspellStemmer.h"

#include <optional>

#include <hunspell/hunspell.hxx>
#include <unicode/unistr.h>

#include "TarvoCore/Operator/Acts/DictionaryCut.h"
#include "TarvoCore/Operator/Acts/WordFile.h"

namespace tarvo {
namespace {

icu::UnicodeString unicode(std::string_view text, const std::string& encoding) {
    return {text.data(), static_cast<int32_t>(text.size()), encoding.c_str()};
}

std::string encoded(const icu::UnicodeString& text, const std::string& encoding) {
    const int32_t length = text.extract(0, text.length(), nullptr, 0U, encoding.c_str());
    std::string out(static_cast<std::size_t>(length), '\0');
    text.extract(0, text.length(), out.data(), static_cast<uint32_t>(out.size()), encoding.c_str());
    return out;
}

} // namespace

HunspellStemmer::HunspellStemmer(std::string_view dictionary) {
    const std::string path = std::string(dictionaryFolder) + std::string(dictionary);
    // Hunspell reads its files itself and says on standard error only that it could not: both are
    // looked at first, so a missing one is said in the log and leaves no stemmer.
    const bool affixes = WordFile::isReadable(path + ".aff");
    const bool words = WordFile::isReadable(path + ".dic");
    if (!affixes || !words) return;
    open(path + ".aff", path + ".dic");
}

HunspellStemmer::HunspellStemmer(std::string_view dictionary, const DictionaryCut& cut) {
    const std::string path = std::string(dictionaryFolder) + std::string(dictionary);
    const bool affixes = WordFile::isReadable(path + ".aff");
    const bool words = WordFile::isReadable(path + ".dic");
    if (!affixes || !words) return;
    const std::optional<DictionaryCut::Cut> kept = cut.of(path + ".aff", path + ".dic");
    // Hunspell has read the cut's file once it is made, and the file goes with `kept`. It reaches
    // the file by its descriptor's path, which is looked at first as the dictionary's files are.
    if (kept && WordFile::isReadable(DictionaryCut::pathOf(kept->file))) open(path + ".aff", DictionaryCut::pathOf(kept->file));
}

HunspellStemmer::HunspellStemmer(const std::filesystem::path& affixes, const std::filesystem::path& words) {
    open(affixes.string(), words.string());
}

void HunspellStemmer::open(const std::string& affixes, const std::string& words) {
    hunspell_ = std::make_unique<Hunspell>(affixes.c_str(), words.c_str());
    encoding_ = hunspell_->get_dict_encoding();
}

HunspellStemmer::~HunspellStemmer() = default;

std::vector<std::string> HunspellStemmer::stems(std::string_view word) const {
    if (!hunspell_) return {};
    const icu::UnicodeString letters = icu::UnicodeString::fromUTF8(
        icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
    const std::string written = encoded(letters, encoding_);
    // A letter the dictionary's encoding has no byte for comes back as another: no word of it.
    if (unicode(written, encoding_) != letters) return {};
    std::vector<std::string> found;
    {
        const std::lock_guard lock(mutex_);
        found = hunspell_->stem(written);
    }
    for (std::string& stem : found) {
        std::string utf8;
        unicode(stem, encoding_).toUTF8String(utf8);
        stem = std::move(utf8);
    }
    return found;
}

} // namespace tarvo
