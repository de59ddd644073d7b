#pragma once

#include "burnkit/partition_table/partition_table.h"

namespace fuzzing {

// Writes the table in binary and reads it back; it must come back as the binary form keeps it: names cut
// to 16 bytes (a character cut there read as U+FFFD), outer NULs dropped, no source lines. Tables the
// binary form cannot hold (too many entries, a name that comes back empty) are let pass.
void check_binary_round_trip(burnkit::PartitionTable table);

}  // namespace fuzzing
