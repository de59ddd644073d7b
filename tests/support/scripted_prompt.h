#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "burnkit/cli/console/prompt.h"

namespace testing_support {

// A prompt that gives answers scripted in advance and records what it was asked. A prompt without a
// scripted answer fails the test and the prompt.
class ScriptedPrompt final : public burnkit::Prompt {
public:
    using ConfirmAnswer = common::Result<std::optional<bool>, serial::IoError>;
    using SelectAnswer = common::Result<std::optional<std::size_t>, serial::IoError>;

    void script_confirm(ConfirmAnswer answer) { confirms_.push_back(std::move(answer)); }
    void script_select(SelectAnswer answer) { selects_.push_back(std::move(answer)); }

    ConfirmAnswer confirm(const std::string& question) override;
    SelectAnswer select(const std::vector<std::string>& items) override;

    const std::vector<std::string>& questions() const { return questions_; }
    const std::vector<std::vector<std::string>>& lists() const { return lists_; }
    // True when every scripted answer was used.
    bool used_up() const { return confirms_.empty() && selects_.empty(); }

private:
    std::deque<ConfirmAnswer> confirms_;
    std::deque<SelectAnswer> selects_;
    std::vector<std::string> questions_;
    std::vector<std::vector<std::string>> lists_;
};

}  // namespace testing_support
