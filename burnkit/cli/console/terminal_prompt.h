#pragma once

#include "burnkit/cli/console/prompt.h"

namespace burnkit {

// Prompts drawn on a terminal, read key by key with the terminal in raw mode, which is restored on every
// way out. Without a terminal every prompt fails with an I/O error.
//   yes/no: y or n in either case; Esc or q cancels.
//   list: arrows, j/k or Tab move, Enter chooses, Esc or q cancels.
//   Ctrl-C fails the prompt as interrupted.
class TerminalPrompt final : public Prompt {
public:
    // Draws on standard error; reads standard input when it is a terminal, else the controlling terminal.
    TerminalPrompt();
    // Draws on `output` and reads `input` (file descriptors the caller keeps open).
    TerminalPrompt(int input, int output);

    common::Result<std::optional<bool>, serial::IoError> confirm(const std::string& question) override;
    common::Result<std::optional<std::size_t>, serial::IoError> select(const std::vector<std::string>& items) override;

private:
    int input_;
    int output_;
};

}  // namespace burnkit
