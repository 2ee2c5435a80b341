#include "TarvoCore/Operator/Acts/MecabAnalyser.h"

#include <mecab.h>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/WordFile.h"

namespace tarvo {
namespace {

// The IPA dictionary's features of a word, between commas: part of speech and its three
// subdivisions, conjugation type and form, then the dictionary form ("*" where it has none).
constexpr std::size_t baseFormField = 6;

std::string_view field(std::string_view features, std::size_t index) {
    for (std::size_t at = 0; at < index; ++at) {
        const std::size_t comma = features.find(',');
        if (comma == std::string_view::npos) return {};
        features.remove_prefix(comma + 1);
    }
    return features.substr(0, features.find(','));
}

} // namespace

void MecabAnalyser::Destroy::operator()(mecab_t* mecab) const { mecab_destroy(mecab); }

MecabAnalyser::MecabAnalyser() {
    // MeCab says only that it could not read its dictionary: the files are looked at first, so a
    // missing one is said in the log and leaves no analyser.
    const std::string folder(dictionaryFolder);
    bool readable = true;
    for (const std::string_view file : dictionaryFiles) readable = WordFile::isReadable(folder + "/" + std::string(file)) && readable;
    if (!readable) return;
    // No configuration file is read: the dictionary is named here, and MeCab would otherwise look
    // for one in the user's home and the system's.
    const std::string arguments = "-r /dev/null -d " + folder;
    mecab_.reset(mecab_new2(arguments.c_str()));
    if (mecab_) return;
    const char* why = mecab_strerror(nullptr);
    TarvoLog::operatorWordFileUnread(folder + "/sys.dic", why && *why ? Text::wellFormed(why) : "MeCab does not read it");
}

MecabAnalyser::~MecabAnalyser() = default;

std::vector<std::string> MecabAnalyser::baseForms(std::string_view text) const {
    if (!mecab_) return {};
    std::vector<std::string> forms;
    const std::lock_guard lock(mutex_);
    for (const mecab_node_t* node = mecab_sparse_tonode2(mecab_.get(), text.data(), text.size()); node; node = node->next) {
        if (node->stat != MECAB_NOR_NODE || !node->feature) continue;
        const std::string_view form = field(node->feature, baseFormField);
        if (!form.empty() && form != "*") forms.emplace_back(form);
    }
    return forms;
}

} // namespace tarvo
