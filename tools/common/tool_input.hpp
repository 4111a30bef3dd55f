// What the command-line programs share: reading the input document, choosing
// its language, and reporting errors and usage mistakes the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zemble/qasm/reader.hpp"

namespace zemble::tool {

// The most bytes of input read: a larger input, or one that never ends, is
// refused in bounded memory.
inline constexpr std::uint64_t max_input_bytes = std::uint64_t{1} << 30;

// The whole content of a file (standard input for "-"), or an error text
// "PATH: cannot open: REASON" / "PATH: cannot read: REASON" / "PATH: the
// input is larger than 1024 MiB, the most that is read". A named file that is
// neither a regular file nor a pipe (a device, a directory) cannot be read.
struct Input {
  std::string text;
  std::string error;
};
Input read_all(const std::string& path);

// The name of the input in messages: "<stdin>" for "-", else the path.
std::string input_name(const std::string& path);

// Whether "--from" names a language we read: "ascii", "qasm" or "qasm3".
bool known_language(std::string_view from);

// Whether a document is read as OpenQASM 2.0: --from qasm, or no --from
// ("auto") and a first statement that is an OPENQASM line, of a version
// other than 3.
bool reads_as_qasm(std::string_view from, std::string_view text);

// How a document read as OpenQASM takes a missing version line: a program
// that --from qasm names OpenQASM is read as OpenQASM 2.0 without it, after a
// one-line warning on standard error ("PROGRAM: warning: NAME has no ...").
QasmVersionLine version_line(std::string_view program, std::string_view from,
                             std::string_view name, std::string_view text);

// Whether a document is read as OpenQASM 3: --from qasm3, or --from qasm or
// no --from and an "OPENQASM 3" line first.
bool reads_as_qasm3(std::string_view from, std::string_view text);

// The value of an option "--name VALUE" or "--name=VALUE" at argv[i] (i moves
// past a separate value), or nothing when argv[i] is not that option.
// `missing` is set when the option is last and has no value.
std::optional<std::string> option_value(std::string_view name, int argc, char** argv,
                                        int& i, bool& missing);

// Writes "PROGRAM: " and the message on standard error (unless the message
// already starts with it); returns 1, the exit status of an error.
int fail(std::string_view program, std::string_view message);

// Writes "PROGRAM: " and the message, then the usage line, on standard
// error; returns 2, the exit status of a usage error.
int usage_error(std::string_view program, std::string_view usage_line,
                std::string_view message);

// The whole program: run(argc, argv) with standard output unsynchronised
// from C's, an escaping error reported by fail; its exit status.
int run_main(std::string_view program, int (*run)(int, char**), int argc, char** argv);

}  // namespace zemble::tool
