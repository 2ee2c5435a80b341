/*
 * Tests how a command line run asks the running copy, puts any question the copy asks back to the
 * person, and returns their choice. AnsweringCopy plays the running copy: it records each question
 * and answers with the next queued string, first the encoded login question, then a final page
 * with status 0. pressDone runs `setup press done` against it and gathers the exit status, both
 * streams and every question sent. The typed lines come from a reader one by one, or there is no
 * reader at all.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TarvoCompanion/Control/CommandLine.h"
#include "TarvoCompanion/Control/ControlCommand.h"

namespace tarvo::testing {
namespace {

// A running copy that answers each question with the next of its answers, keeping the questions.
class AnsweringCopy final : public SingleInstance {
public:
    Claim claim(const std::vector<std::string>&, bool) override { return Claim::handedOver; }
    Asked ask(const std::vector<std::string>& question) override {
        asked.push_back(question);
        // Once the queue is empty, every further question comes back unreachable instead of
        // answered.
        if (answers.empty()) return {Asked::Outcome::unreachable, {}};
        std::string answer = std::move(answers.front());
        answers.pop_front();
        return {Asked::Outcome::answered, std::move(answer)};
    }
    void listen(Listener, Answerer) override {}

    std::deque<std::string> answers;
    std::vector<std::vector<std::string>> asked;
};

// The question carries the token "t0k3n" and two choices, so a choice goes back as index 0 or 1
// after that token.
const std::string loginQuestion =
    ControlAnswer::encoded(ControlCommand::Answer::asking({"t0k3n",
                                                            "Open Tarvo when you log in?",
                                                            "Tarvo can only read new iMessages while it is running.",
                                                            {"Yes, open it at login", "No, I will open it myself"}}));

struct Asked {
    int status;
    std::string out;
    std::string err;
    std::vector<std::vector<std::string>> questions;
};

// `setup press done` asked of a copy that asks the login question back, with `lines` typed.
Asked pressDone(std::optional<std::vector<std::string>> lines) {
    AnsweringCopy copy;
    copy.answers = {loginQuestion, ControlAnswer::encoded({0, "Set up Tarvo — Connect this Mac\n"})};
    std::deque<std::string> typed;
    if (lines) typed.assign(lines->begin(), lines->end());
    // Left empty when `lines` is nullopt; with no reader, the question is never shown.
    CommandLine::ReadLine reader;
    if (lines) {
        // The deadline is ignored, and nullopt once the lines run out stands for input ending.
        reader = [&typed](std::chrono::steady_clock::time_point) -> std::optional<std::string> {
            if (typed.empty()) return std::nullopt;
            std::string line = typed.front();
            typed.pop_front();
            return line;
        };
    }
    std::ostringstream out;
    std::ostringstream err;
    const auto status = CommandLine({"setup", "press", "done"}).askRunningCopy(copy, out, err, reader);
    // -1 marks a command that produced no status.
    return {status.value_or(-1), out.str(), err.str(), copy.asked};
}

TEST(CommandLineQuestion, TheRunningCopysQuestionIsPutToThePersonAndTheirChoiceSentBack) {
    struct Case {
        std::optional<std::vector<std::string>> typed;
        std::vector<std::string> sent;
    };
    // An answer with no index leaves the choice to the running copy.
    const std::vector<std::string> none{"control", "answer", "t0k3n"};
    const std::vector<std::string> yes{"control", "answer", "t0k3n", "0"};
    const std::vector<std::string> no{"control", "answer", "t0k3n", "1"};
    // "  No, I  " is expected to pick the second choice by its trimmed start. "2" counts from one,
    // so it sends index 1. In the fourth case, "maybe", "3" and "0" are each turned down before
    // "Y" picks the first choice.
    const Case cases[] = {
        {std::vector<std::string>{"yes"}, yes},
        {std::vector<std::string>{"  No, I  "}, no},
        {std::vector<std::string>{"2"}, no},
        {std::vector<std::string>{"maybe", "3", "0", "Y"}, yes},
        {std::vector<std::string>{""}, none},
        {std::vector<std::string>{}, none},
        {std::nullopt, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.typed));
        const Asked asked = pressDone(c.typed);
        EXPECT_EQ(asked.status, 0);
        EXPECT_EQ(asked.out, "Set up Tarvo — Connect this Mac\n");
        // There are exactly two questions, the command and then the answer, whatever was typed.
        ASSERT_EQ(asked.questions.size(), 2u);
        EXPECT_EQ(asked.questions[0], (std::vector<std::string>{"control", "setup", "press", "done"}));
        EXPECT_EQ(asked.questions[1], c.sent);
        // The question reaches the error stream only when there was a reader to put it to.
        EXPECT_EQ(asked.err.find("Open Tarvo when you log in?\n") != std::string::npos, c.typed.has_value())
            << asked.err;
    }
}

TEST(CommandLineQuestion, ThePersonSeesTheQuestionItsChoicesAndWhyATypedLineWasNotOne) {
    const Asked asked = pressDone(std::vector<std::string>{"maybe", "1"});
    // A turned-down line gets its reason and then the prompt again. The prompt before the accepted
    // "1" ends without a newline.
    EXPECT_EQ(asked.err, "Open Tarvo when you log in?\n"
                         "Tarvo can only read new iMessages while it is running.\n"
                         "  1. Yes, open it at login\n"
                         "  2. No, I will open it myself\n"
                         "Choose 1 to 2 (Enter alone, or nothing within 60 s, leaves it to Tarvo): "
                         "\"maybe\" is none of the choices.\n"
                         "Choose 1 to 2 (Enter alone, or nothing within 60 s, leaves it to Tarvo): ");
}

} // namespace
} // namespace tarvo::testing
