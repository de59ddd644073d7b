/*
 * Checks read_config_text, which parses TOML text into a Config with an optional connection.serial
 * and a list of usb_device entries holding hexadecimal vid and pid strings. The accepted documents
 * show which spellings reach the model: tables, inline tables, dotted keys, arrays standing in for
 * records, multi-line strings, a byte-order mark and CRLF. Keys outside the model are ignored
 * whatever their type. The refused documents pin each exact message, which names the key path,
 * line and column, for duplicate or missing fields, wrong types or lengths, bad hex ids, invalid
 * UTF-8, and the reader's limits on key parts, nesting and document size.
 */
#include <gtest/gtest.h>

#include "burnkit/cli/config/config_reader.h"
#include "burnkit/cli/config/toml_guard.h"

namespace {

using burnkit::Config;
using burnkit::UsbDevice;
using burnkit::read_config_text;

// `count` copies of `part` joined by `separator`.
std::string repeated(std::string_view part, std::size_t count, std::string_view separator = "") {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The separator goes only between copies, so repeated("a", 3, ".") gives "a.a.a".
        if (i > 0) text += separator;
        text += part;
    }
    return text;
}

// One document that must parse, with the serial and the device list it must yield.
struct Accepted {
    std::string name;
    std::string text;
    // nullopt when the document sets no serial; an empty string stays an empty string.
    std::optional<std::string> serial;
    std::vector<UsbDevice> devices;
};

// An array fills a record in field order, so connection = ["COM4"] sets serial and ["3", "4"]
// gives vid 3 and pid 4. Ids are read as one to four hex digits in either case, so "f" gives 0xF
// and "10C4" equals "10c4". A listed pair is kept each time it appears.
TEST(ConfigReading, AcceptedDocuments) {
    const Accepted cases[] = {
        {"empty file", "", std::nullopt, {}},
        {"only other keys and tables", "title = 'x'\nnumbers = [1, 'a', {b = 2}]\n[other]\nserial = 5\n[[more]]\nvid = 3\n",
         std::nullopt, {}},
        {"connection without serial", "[connection]\nbaud = 9600\n", std::nullopt, {}},
        {"empty serial", "[connection]\nserial = \"\"\n", "", {}},
        {"escapes in serial", "[connection]\nserial = \"CO\\u004D3\\t\"\n", "COM3\t", {}},
        {"inline connection", "connection = { serial = 'COM9' }\n", "COM9", {}},
        {"dotted keys", "connection.serial = '/dev/ttyUSB0'\n", "/dev/ttyUSB0", {}},
        {"connection as array", "connection = [\"COM4\"]\n", "COM4", {}},
        {"upper-case and literal ids", "[[usb_device]]\nvid = \"10C4\"\npid = 'ea60'\n", std::nullopt,
         {{0x10C4, 0xEA60}}},
        {"short ids and order kept",
         "[[usb_device]]\npid = \"7523\"\nvid = \"1a86\"\nname = 1\n\n[[usb_device]]\nvid = \"f\"\npid = \"fff\"\n",
         std::nullopt, {{0x1A86, 0x7523}, {0xF, 0xFFF}}},
        {"multi-line strings without backslash", "[[usb_device]]\nvid = \"\"\"403\"\"\"\npid = '''6001'''\n",
         std::nullopt, {{0x403, 0x6001}}},
        {"inline array of inline tables and of arrays",
         "usb_device = [{vid = \"1\", pid = \"2\"}, [\"3\", \"4\"]]\n", std::nullopt, {{1, 2}, {3, 4}}},
        {"same pair twice", "usb_device = [[\"1\", \"2\"], [\"1\", \"2\"]]\n", std::nullopt, {{1, 2}, {1, 2}}},
        {"byte-order mark", "\xEF\xBB\xBF[connection]\nserial = \"COM3\"\n", "COM3", {}},
        {"CRLF lines", "[connection]\r\nserial = \"COM3\"\r\n", "COM3", {}},
        {"non-ASCII in strings and comments",
         "# caf\u00e9 \u2615\n[connection] # \xEF\xBB\x9F\nserial = \"/dev/tty\u00e9\"\nn = '''\u00a1'''\n",
         "/dev/tty\u00e9", {}},
        {"non-ASCII after a line-ending backslash",
         "[connection]\nserial = \"\"\"C\\\n  \u00e9\\\r\n\n\t\xEF\xBB\x9F\\ \n\U0001F600\"\"\"\n",
         "C\u00e9\xEF\xBB\x9F\U0001F600", {}},
        {"every kind of bare value",
         "v = [true, false, 0, +17, -5_000, 0xDEAD_beef, 0o755, 0b1101, 3.14, -0.01, 5e+22, 1E06, 6.626e-34,\n"
         "  1_000.000_1, inf, +inf, -nan, 1979-05-27T07:32:00Z, 1979-05-27t00:32:00.999999-07:00,\n"
         "  1979-05-27 07:32:00, 1979-05-27, 07:32:00, 00:32:00.5]\nw = {a = 1,b=2}#c\n[connection]\nserial = 'x'\n",
         "x", {}},
        {"keys of 32 parts, values nested 32 deep",
         "x = " + repeated("[", 32) + repeated("]", 32) + "\n" + repeated("a", 32, ".") + " = 1\n[" +
             repeated("b", 31, ".") + ".connection]\nserial = 1\n",
         std::nullopt, {}},
    };
    // The last case meets each limit exactly: 32 brackets, a key of 32 parts, and a table name of
    // 32 parts. Its serial = 1 lies under b rather than at the top level, so it is not read as a
    // port.
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = read_config_text(c.text);
        ASSERT_TRUE(config.has_value()) << config.error();
        EXPECT_EQ(config->connection.serial, c.serial);
        EXPECT_EQ(config->usb_device, c.devices);
        // Text read without a file leaves file_path empty; only Config::load sets it.
        EXPECT_TRUE(config->file_path.empty());
    }
}

// One document that must fail, with the whole message it must give.
struct Refused {
    std::string text;
    std::string message;
};

// The duplicate cases below show that a second serial, connection, usb_device, vid or pid is
// reported at its own place, even when the two keys are spelled differently, as serial and
// "serial" are. A [connection] header after connection = 'a' also counts as a duplicate. A
// repeated key outside the model keeps the TOML reader's own wording.
TEST(ConfigReading, RefusedDocumentsNameTheProblemKeyAndPlace) {
    const Refused cases[] = {
        // Repeated keys among the five the model reads.
        {"[connection]\nserial = \"a\"\nserial = \"b\"\n",
         "duplicate field `serial` for key `connection` at line 3 column 10"},
        {"connection.serial = 'a'\nconnection.serial = 'b'\n",
         "duplicate field `serial` for key `connection` at line 2 column 21"},
        {"connection = {serial = 'a', \"serial\" = 'b'}\n",
         "duplicate field `serial` for key `connection` at line 1 column 40"},
        {"[connection]\n[connection]\n", "duplicate field `connection` at line 2 column 1"},
        {"connection = 'a'\n[connection]\n", "duplicate field `connection` at line 2 column 1"},
        {"usb_device = []\n[[usb_device]]\n", "duplicate field `usb_device` at line 2 column 1"},
        {"[[usb_device]]\nvid = \"1\"\npid = \"2\"\n  vid = \"3\"\n",
         "duplicate field `vid` for key `usb_device` at line 4 column 9"},
        {"usb_device = [{vid = '1', pid = '2', 'pid' = '3'}]\n",
         "duplicate field `pid` for key `usb_device` at line 1 column 46"},
        // A repeated key elsewhere stays the reader's own syntax error.
        {"[other]\nserial = 1\nserial = 2\n",
         "Error while parsing key-value pair: cannot redefine existing integer 'serial' at line 3 column 10"},
        {"[connection]\nserial = \"x\" y\n",
         "Error while parsing key-value pair: expected a comment or whitespace, saw 'y' at line 2 column 14"},
        // Missing fields: vid first.
        {"[[usb_device]]\npid = \"1\"\n", "missing field `vid` for key `usb_device` at line 1 column 1"},
        {"[[usb_device]]\n", "missing field `vid` for key `usb_device` at line 1 column 1"},
        {"usb_device = [{vid = \"1\"}]\n", "missing field `pid` for key `usb_device` at line 1 column 15"},
        // Values of the wrong kind.
        {"connection = 5\n", "invalid type: integer `5`, expected struct Connection for key `connection` at line 1 column 14"},
        {"usb_device = \"x\"\n",
         "invalid type: string \"x\", expected a sequence for key `usb_device` at line 1 column 14"},
        {"[usb_device]\nvid = '1'\n", "invalid type: map, expected a sequence for key `usb_device` at line 1 column 1"},
        {"usb_device = [true]\n",
         "invalid type: boolean `true`, expected struct UsbDevice for key `usb_device` at line 1 column 15"},
        {"[connection]\nserial = 7\n",
         "invalid type: integer `7`, expected a string for key `connection.serial` at line 2 column 10"},
        {"connection = [[1]]\n", "invalid type: sequence, expected a string for key `connection` at line 1 column 15"},
        {"[[usb_device]]\nvid = 4292\npid = '1'\n",
         "invalid type: integer `4292`, expected a borrowed byte array for key `usb_device.vid` at line 2 column 7"},
        {"[[usb_device]]\nvid = '1'\npid = \"\\u0031\"\n",
         "invalid type: string \"1\", expected a borrowed byte array for key `usb_device.pid` at line 3 column 7"},
        {"[[usb_device]]\nvid = \"\"\"\\\n  10c4\"\"\"\npid = '1'\n",
         "invalid type: string \"10c4\", expected a borrowed byte array for key `usb_device.vid` at line 2 column 7"},
        {"usb_device = [[1.5, '1']]\n",
         "invalid type: floating point `1.5`, expected a borrowed byte array for key `usb_device` at line 1 column 16"},
        // Records written as arrays of the wrong length.
        {"connection = []\n", "invalid length 0, expected struct Connection with 1 element for key `connection` at line 1 column 14"},
        {"connection = ['a', 'b']\n", "invalid length 2, expected 1 element in sequence for key `connection` at line 1 column 14"},
        {"usb_device = [[]]\n",
         "invalid length 0, expected struct UsbDevice with 2 elements for key `usb_device` at line 1 column 15"},
        {"usb_device = [['10c4']]\n",
         "invalid length 1, expected struct UsbDevice with 2 elements for key `usb_device` at line 1 column 15"},
        {"usb_device = [['1', '2', '3']]\n",
         "invalid length 3, expected 2 elements in sequence for key `usb_device` at line 1 column 15"},
        // Ids that are no 1 to 4 hexadecimal digits.
        {"[[usb_device]]\nvid = \"0x10c4\"\npid = '1'\n",
         "expected buff size in `1...4`, got `6` for key `usb_device.vid` at line 2 column 7"},
        {"[[usb_device]]\nvid = \"0x10\"\npid = '1'\n", "non-hex character `x` for key `usb_device.vid` at line 2 column 7"},
        {"[[usb_device]]\nvid = ''\npid = '1'\n", "expected buff size in `1...4`, got `0` for key `usb_device.vid` at line 2 column 7"},
        {"[[usb_device]]\nvid = '1'\npid = ' 1'\n", "non-hex character ` ` for key `usb_device.pid` at line 3 column 7"},
        {"[[usb_device]]\nvid = 'é'\npid = '1'\n", "non-hex character `é` for key `usb_device.vid` at line 2 column 7"},
        // The first problem in document order wins.
        {"[[usb_device]]\npid = 'zz'\n", "non-hex character `z` for key `usb_device.pid` at line 2 column 7"},
        {"usb_device = 1\nconnection = 2\n",
         "invalid type: integer `1`, expected a sequence for key `usb_device` at line 1 column 14"},
        // Bytes that are not UTF-8.
        {"serial = \"\xff\"\n", "invalid utf-8 sequence of 1 bytes from index 10"},
        {"a = 'x\xe4\xb8'\n", "invalid utf-8 sequence of 2 bytes from index 6"},
        {"a = 1 # \xe4\xb8", "incomplete utf-8 byte sequence from index 8"},
        // Kept from the TOML library: characters its white-space tables cannot classify, a second
        // byte-order mark, table names it takes for granted, and documents past its recursion limits.
        {"\xEF\xBB\xBF\xEF\xBB\xBF[connection]\n", "unexpected character U+FEFF at line 1 column 1"},
        {"\xEF\xBB\x9F", "unexpected character U+FEDF at line 1 column 1"},
        {"a = 1\xEF\xBB\x9F\n", "invalid value `1\xEF\xBB\x9F` at line 1 column 5"},
        {"a = 1 \xEF\xBB\x9F\n", "unexpected character U+FEDF at line 1 column 7"},
        {"[connection]\nserial = 'x'\u00a1\n", "unexpected character U+00A1 at line 2 column 13"},
        {"[.", "expected a table name, saw `.` at line 1 column 2"},
        {"x = [1, }]\n", "expected a value, saw `}` at line 1 column 9"},
        {"97 = -05-2\"\xEF\xBB\xBB\"\n", "invalid value `-05-2\"\xEF\xBB\xBB\"` at line 1 column 6"},
        {"n = 1979-05-27Tfalse\n", "invalid value `1979-05-27Tfalse` at line 1 column 5"},
        {"[connection]\nserial = 'a'\nx = [1, 2x]\n", "invalid value `2x` at line 3 column 9"},
        {"x = [{a = [}]}]\n", "expected a value, saw `}` at line 1 column 12"},
        {"[[ =]]\n", "expected a table name, saw `=` at line 1 column 4"},
        {"x = \"\"\"\\\u00e9\"\"\"\n", "unknown escape sequence '\\\u00e9' at line 1 column 9"},
        {"x = \"\"\"\\ \u00e9\n\"\"\"\n",
         "a line-ending backslash must be the last character on its line at line 1 column 10"},
        {repeated("a", 33, ".") + " = 1\n", "a key of more than 32 parts at line 1 column 64"},
        {"[" + repeated("a", 33, ".") + "]\n", "a key of more than 32 parts at line 1 column 65"},
        {"[t]\n" + repeated("a", 100000, ".") + " = 1\n", "a key of more than 32 parts at line 2 column 64"},
        {"x = {y = " + repeated("[", 32) + "\n", "values nested more than 32 deep at line 1 column 41"},
        {std::string(burnkit::MAX_CONFIG_BYTES + 1, '#'), "a document larger than 1048576 bytes"},
    };
    // An id must be a plain string whose text is taken as written. An integer is refused, and so
    // is a string needing an escape or a line-ending backslash, even when its value is valid hex.
    // An empty array for connection reports the struct with 1 element, while too many elements
    // report the sequence length instead.
    for (const Refused& c : cases) {
        // The size check comes before the digit check: "0x10c4" has six characters and fails on
        // size, while "0x10" has four and fails on its x. A bad pid before a missing vid is
        // reported first, because the first problem in document order wins.
        SCOPED_TRACE(c.text);
        // UTF-8 errors give a byte index counted from 0, not a line and column. The \xff after
        // serial = " sits at index 10.
        const auto config = read_config_text(c.text);
        // At the limits, the error points at the dot before the 33rd key part: parts sit two
        // columns apart, so that dot is column 64, or 65 after a leading bracket. With 100000
        // parts the error still lands at column 64. In x = {y = , the brace counts as one level,
        // so the 32nd bracket, at column 41, is one level too deep.
        ASSERT_FALSE(config.has_value());
        // The oversized case expects a message naming the limit of 1048576 bytes.
        EXPECT_EQ(config.error(), c.message);
    }
}

}  // namespace
