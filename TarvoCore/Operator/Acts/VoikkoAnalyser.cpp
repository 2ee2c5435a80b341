/*
 * Looks up the dictionary forms of Finnish words through libvoikko. The constructor first checks
 * that the dictionary's index and morphology files can be read, and only then starts a Voikko
 * handle. If a file check or the start fails, `handle_` stays empty and `baseForms` answers
 * nothing. `baseForms` holds the mutex around each analysis, so one handle serves every thread. It
 * also hands every buffer Voikko returns to one of the deleters below.
 */
#include "TarvoCore/Operator/Acts/VoikkoAnalyser.h"

#include <algorithm>

#include <libvoikko/voikko.h>

#include "TarvoCore/Operator/Acts/WordFile.h"

namespace tarvo {
namespace {

// Deleter that gives the analysis array back to Voikko's own free call, on every path out of
// `baseForms`.
struct FreeAnalyses {
    void operator()(voikko_mor_analysis** analyses) const { voikko_free_mor_analysis(analyses); }
};
struct FreeValue {
    void operator()(char* value) const { voikko_free_mor_analysis_value_cstr(value); }
};

} // namespace

void VoikkoAnalyser::Terminate::operator()(VoikkoHandle* handle) const { voikkoTerminate(handle); }

VoikkoAnalyser::VoikkoAnalyser(std::string_view language) {
    // Voikko reads its files itself and says only that it could not: both are looked at first, so
    // a missing one is said in the log and leaves no analyser.
    const bool index = WordFile::isReadable(std::string(indexFile));
    const bool morphology = WordFile::isReadable(std::string(morphologyFile));
    if (!index || !morphology) return;
    const char* error = nullptr;
    // Voikko shows a failed start only by a null handle, and sometimes by a reason in `error`. The
    // log line uses a fixed reason when Voikko gives none.
    handle_.reset(voikkoInit(&error, std::string(language).c_str(), std::string(dictionaryFolder).c_str()));
    if (!handle_) TarvoLog::operatorWordFileUnread(morphologyFile, error ? error : "Voikko does not read it");
}

std::vector<std::string> VoikkoAnalyser::baseForms(std::string_view word) const {
    if (!handle_) return {};
    std::vector<std::string> forms;
    // The lock is taken before the analysis and is held until the analyses are freed, so two
    // threads never use the handle at once.
    const std::lock_guard lock(mutex_);
    const std::unique_ptr<voikko_mor_analysis*, FreeAnalyses> analyses(
        voikkoAnalyzeWordCstr(handle_.get(), std::string(word).c_str()));
    // The array ends at a null pointer. A null array, for a word Voikko cannot analyse, ends the
    // loop at once and gives no forms.
    for (voikko_mor_analysis** analysis = analyses.get(); analysis && *analysis; ++analysis) {
        const std::unique_ptr<char, FreeValue> form(voikko_mor_analysis_value_cstr(*analysis, "BASEFORM"));
        // Several readings can share one dictionary form. For example, two analyses that both give
        // "poistaa" add it once, and forms keep the order of the analyses.
        if (form && std::ranges::find(forms, form.get()) == forms.end()) forms.emplace_back(form.get());
    }
    return forms;
}

} // namespace tarvo
