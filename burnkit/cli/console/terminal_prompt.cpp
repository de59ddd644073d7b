/*
 * Asks yes/no and list questions on a terminal. Each prompt opens a Session that puts the input
 * into raw mode, draws with ANSI escapes and reads decoded keys until an answer, a cancel or
 * Ctrl-C. The prompt is then redrawn as a one-line outcome. The Session destructor restores the
 * saved settings and closes any terminal it opened, so every return path leaves the terminal as it
 * was. Read and write failures come back as I/O errors, and a cancel comes back as an absent
 * answer.
 */
#include "burnkit/cli/console/terminal_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/broken_assumption.h"

namespace burnkit {

namespace {

// Passed by the default constructor to mean standard input, falling back to the controlling
// terminal.
constexpr int STANDARD_TERMINAL = -1;
// How long the rest of an escape sequence may lag behind its Esc byte.
constexpr int ESCAPE_SEQUENCE_MS = 25;

constexpr const char* CLEAR_LINE = "\r\x1b[2K";
constexpr const char* QUESTION_MARK = "\x1b[33m?\x1b[0m ";
constexpr const char* CHECK_MARK = "\x1b[32m\xE2\x9C\x94\x1b[0m ";
constexpr const char* CROSS_MARK = "\x1b[31m\xE2\x9C\x98\x1b[0m ";
constexpr const char* POINTER = "\x1b[36m\xE2\x9D\xAF\x1b[0m ";

// Other carries any byte without a meaning of its own, and confirm still checks that byte for y or
// n.
enum class Key { Up, Down, Enter, Cancel, Interrupt, Other };

struct KeyPress {
    Key key;
    char character;
};

serial::IoError last_error() {
    return serial::io_error_from_errno(errno);
}

// The terminal for the length of one prompt: raw input without echo or signals, put back as it was on
// the way out, whichever way that is.
class Session {
public:
    Session(int input, int output) : output_(output) {
        if (input == STANDARD_TERMINAL) {
            input = STDIN_FILENO;
            if (isatty(input) != 1) {
                // When standard input is redirected, the prompt reads the controlling terminal
                // instead. A failed open leaves -1, which the check below reports as not a
                // terminal.
                owned_input_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
                input = owned_input_;
            }
        }
        input_ = input;
        if (input_ < 0 || isatty(input_) != 1 || isatty(output_) != 1) {
            failure_ = serial::IoError{serial::IoKind::Unsupported, "not a terminal"};
            return;
        }
        if (tcgetattr(input_, &saved_) != 0) {
            failure_ = last_error();
            return;
        }
        termios raw = saved_;
        // Without ICANON, bytes arrive one at a time; without ECHO, keys are not printed. Without
        // ISIG, Ctrl-C arrives as byte 0x03 instead of a signal, so the prompt can report it as
        // interrupted.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        // Clearing IXON lets Ctrl-S and Ctrl-Q through. Clearing ICRNL delivers Enter as '\r',
        // which read_key accepts along with '\n'.
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
        // A read blocks until at least one byte arrives, with no timer.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(input_, TCSANOW, &raw) != 0) {
            failure_ = last_error();
            return;
        }
        // Only once raw mode is set does the destructor restore the saved settings.
        raw_ = true;
    }

    ~Session() {
        if (raw_) tcsetattr(input_, TCSANOW, &saved_);
        if (owned_input_ >= 0) close(owned_input_);
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::optional<serial::IoError>& failure() const { return failure_; }

    common::Result<void, serial::IoError> write(std::string_view text) {
        while (!text.empty()) {
            // Loops because a write may take only part of the text, and retries calls that a
            // signal interrupted.
            const ssize_t written = ::write(output_, text.data(), text.size());
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) return common::unexpected(last_error());
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        return {};
    }

    common::Result<KeyPress, serial::IoError> read_key() {
        auto byte = read_byte();
        RETURN_IF_ERROR(byte);
        switch (*byte) {
            case '\r':
            case '\n': return KeyPress{Key::Enter, *byte};
            case '\t': return KeyPress{Key::Down, *byte};
            case 0x03: return KeyPress{Key::Interrupt, *byte};
            case 'q': return KeyPress{Key::Cancel, *byte};
            case 'k': return KeyPress{Key::Up, *byte};
            case 'j': return KeyPress{Key::Down, *byte};
            case 0x1b: return escape_sequence();
            default: return KeyPress{Key::Other, *byte};
        }
    }

private:
    common::Result<char, serial::IoError> read_byte() {
        char byte = 0;
        while (true) {
            const ssize_t got = ::read(input_, &byte, 1);
            if (got == 1) return byte;
            // A read of zero bytes means terminal input has ended, so waiting for a key would
            // never finish.
            if (got == 0) return common::unexpected(serial::IoError{serial::IoKind::UnexpectedEof, "end of terminal input"});
            if (errno != EINTR) return common::unexpected(last_error());
        }
    }

    bool more_input_soon() const {
        pollfd wait{input_, POLLIN, 0};
        // An Esc with nothing after it within 25 ms is taken as the Esc key itself, while an arrow
        // key sends its remaining bytes together.
        return poll(&wait, 1, ESCAPE_SEQUENCE_MS) == 1;
    }

    // Esc alone cancels; Esc [ A and Esc [ B (or with O) are the arrow keys.
    common::Result<KeyPress, serial::IoError> escape_sequence() {
        if (!more_input_soon()) return KeyPress{Key::Cancel, 0x1b};
        auto introducer = read_byte();
        RETURN_IF_ERROR(introducer);
        // An Esc followed by any other byte yields that byte as Other.
        if (*introducer != '[' && *introducer != 'O') return KeyPress{Key::Other, *introducer};
        auto final_byte = read_byte();
        RETURN_IF_ERROR(final_byte);
        if (*final_byte == 'A') return KeyPress{Key::Up, *final_byte};
        if (*final_byte == 'B') return KeyPress{Key::Down, *final_byte};
        return KeyPress{Key::Other, *final_byte};
    }

    int input_ = -1;
    int output_;
    int owned_input_ = -1;
    termios saved_{};
    bool raw_ = false;
    std::optional<serial::IoError> failure_;
};

serial::IoError interrupted() {
    return serial::IoError{serial::IoKind::Interrupted, "read interrupted"};
}

std::string list_lines(const std::vector<std::string>& items, std::size_t selected) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += CLEAR_LINE;
        // Every line is cleared first, so a redraw fully overwrites the previous draw.
        text += i == selected ? POINTER : "  ";
        text += items[i] + "\n";
    }
    return text;
}

}  // namespace

TerminalPrompt::TerminalPrompt() : TerminalPrompt(STANDARD_TERMINAL, STDERR_FILENO) {}

TerminalPrompt::TerminalPrompt(int input, int output) : input_(input), output_(output) {}

common::Result<std::optional<bool>, serial::IoError> TerminalPrompt::confirm(const std::string& question) {
    Session terminal(input_, output_);
    if (terminal.failure()) return common::unexpected(*terminal.failure());
    const std::string asked = fmt::format("{}\x1b[1m{}\x1b[0m \x1b[90m[y/n]\x1b[0m ", QUESTION_MARK, question);
    if (auto shown = terminal.write(CLEAR_LINE + asked); !shown) return common::unexpected(shown.error());

    std::optional<bool> answer;
    // Keys other than y, n, a cancel and Ctrl-C are ignored, Enter included, since there is no
    // default answer.
    while (true) {
        auto key = terminal.read_key();
        RETURN_IF_ERROR(key);
        if (key->key == Key::Interrupt) return common::unexpected(interrupted());
        if (key->key == Key::Cancel) break;
        if (key->character == 'y' || key->character == 'Y') answer = true;
        if (key->character == 'n' || key->character == 'N') answer = false;
        if (answer) break;
    }
    // The question line is rewritten as its outcome: a check mark with yes or no, or a cross when
    // cancelled.
    const std::string result = answer ? fmt::format("{}{} \x1b[90m\xC2\xB7\x1b[0m {}\n", CHECK_MARK, question,
                                                    *answer ? "yes" : "no")
                                      : fmt::format("{}{}\n", CROSS_MARK, question);
    if (auto shown = terminal.write(CLEAR_LINE + result); !shown) return common::unexpected(shown.error());
    return answer;
}

common::Result<std::optional<std::size_t>, serial::IoError> TerminalPrompt::select(const std::vector<std::string>& items) {
    // The wrap-around moves below divide by the item count, so it must be nonzero.
    common::assume(!items.empty(), "a selection list without items was shown");
    Session terminal(input_, output_);
    if (terminal.failure()) return common::unexpected(*terminal.failure());
    // Each list line ends in a newline, so after a draw the cursor sits one line per item below
    // the first item. Moving up that many lines returns to the top for the redraw.
    const std::string back_to_top = fmt::format("\x1b[{}A", items.size());

    std::size_t selected = 0;
    std::optional<std::size_t> chosen;
    if (auto shown = terminal.write(list_lines(items, selected)); !shown) return common::unexpected(shown.error());
    while (true) {
        auto key = terminal.read_key();
        RETURN_IF_ERROR(key);
        if (key->key == Key::Interrupt) return common::unexpected(interrupted());
        if (key->key == Key::Cancel) break;
        if (key->key == Key::Enter) {
            chosen = selected;
            break;
        }
        // Moves wrap around: with 3 items, Up from 0 gives (0 + 3 - 1) % 3 = 2, and Down from 2
        // gives 0.
        if (key->key == Key::Up) selected = (selected + items.size() - 1) % items.size();
        if (key->key == Key::Down) selected = (selected + 1) % items.size();
        if (auto shown = terminal.write(back_to_top + list_lines(items, selected)); !shown) {
            return common::unexpected(shown.error());
        }
    }
    // The list gives way to the choice, or to nothing when cancelled.
    std::string erase = back_to_top;
    // Blanks every list line, then returns to the top, where the chosen item is written with a
    // check mark.
    for (std::size_t i = 0; i < items.size(); ++i) erase += std::string(CLEAR_LINE) + "\n";
    erase += back_to_top;
    if (chosen) erase += CHECK_MARK + items[*chosen] + "\n";
    if (auto shown = terminal.write(erase); !shown) return common::unexpected(shown.error());
    return chosen;
}

}  // namespace burnkit
