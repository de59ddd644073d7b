#pragma once

#include <cstdio>
#include <string>

namespace bench {

// A figure a benchmark measured, under a fixed key; a later run of the same key replaces it.
void note(const std::string& key, double value);

// The one table of the suite, in Markdown, from the figures noted; rows without figures are left out.
void print_summary(std::FILE* out);

}  // namespace bench
