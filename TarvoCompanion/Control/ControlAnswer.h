#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "TarvoCompanion/Control/ControlAlertPresenter.h"

namespace tarvo {

// What the control command prints, and how it ends; or a question for its person, after which the
// command sends "answer TOKEN [BUTTON]" and is answered in turn.
struct ControlAnswer {
    ControlAnswer(int exitStatus = 0, std::string shown = {}) : status(exitStatus), text(std::move(shown)) {}
    static ControlAnswer asking(ControlAlertPresenter::Question put) {
        ControlAnswer answer;
        answer.question = std::move(put);
        return answer;
    }

    // The answer as it crosses the socket: its status (one digit), a line break, its text; or "?",
    // then the question's token, texts and buttons a line each. Nothing when the bytes are not one.
    static std::string encoded(const ControlAnswer& answer);
    static std::optional<ControlAnswer> decoded(std::string_view bytes);

    int status = 0;
    std::string text;
    std::optional<ControlAlertPresenter::Question> question;
    bool operator==(const ControlAnswer&) const = default;
};

} // namespace tarvo
