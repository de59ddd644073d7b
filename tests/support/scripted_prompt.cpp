/*
 * Replays scripted answers in order, with separate queues for confirmations and selections, after
 * recording each question or list it was asked.
 */
#include "tests/support/scripted_prompt.h"

#include <gtest/gtest.h>

namespace testing_support {

namespace {

template <class Answer>
Answer next(std::deque<Answer>& answers, const std::string& asked) {
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected prompt: " << asked;
        // An empty queue fails the test and returns an Other I/O error, which converts to either
        // answer type.
        return common::unexpected(serial::IoError{serial::IoKind::Other, "no scripted answer"});
    }
    Answer answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

}  // namespace

ScriptedPrompt::ConfirmAnswer ScriptedPrompt::confirm(const std::string& question) {
    questions_.push_back(question);
    return next(confirms_, question);
}

ScriptedPrompt::SelectAnswer ScriptedPrompt::select(const std::vector<std::string>& items) {
    lists_.push_back(items);
    return next(selects_, "selection list");
}

}  // namespace testing_support
