#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "serial/io_error.h"
#include "common/result.h"

namespace burnkit {

// Questions put to the operator; each answer is absent when the operator cancelled.
class Prompt {
public:
    virtual ~Prompt() = default;
    // A yes/no question without a default answer.
    virtual common::Result<std::optional<bool>, serial::IoError> confirm(const std::string& question) = 0;
    // A selection list, the first item preselected; the chosen item's index.
    virtual common::Result<std::optional<std::size_t>, serial::IoError> select(const std::vector<std::string>& items) = 0;
};

}  // namespace burnkit
