#include "common/console.h"

#include <iostream>

namespace common {

// Through the standard streams rather than stdio, so that a redirected stream buffer sees the lines
// too; tied to stdio as they are by default, every write still reaches the file descriptor at once.
void print(ConsoleStream stream, std::string_view text) {
    std::ostream& out = stream == ConsoleStream::Out ? std::cout : std::cerr;
    if (stream == ConsoleStream::Err) std::cout.flush();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
}

}  // namespace common
