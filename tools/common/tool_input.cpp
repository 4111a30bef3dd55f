/*
 * Reads an input document from a named file or standard input without exceeding max_input_bytes,
 * and decides which language reads it from --from and the text. It also parses "--name VALUE" and
 * "--name=VALUE" options. Errors end in exit status 1 and usage errors in status 2, each message
 * prefixed with the program's name. run_main wraps a program's run function so that an escaping
 * std::exception becomes one error line and status 1.
 */
#include "tool_input.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <vector>

#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/reader3.hpp"

namespace zemble::tool {

Input read_all(const std::string& path) {
  Input in;
  const bool is_stdin = path == "-";
  std::FILE* f = is_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) {
    // An open failure names the raw path; "-" is never opened, so it cannot reach this.
    in.error = path + ": cannot open: " + std::strerror(errno);
    return in;
  }
  const auto refuse = [&](const std::string& why) {
    // A refused input never carries partial text, and a named file is closed before returning.
    in.text = std::string();
    in.error = input_name(path) + ": " + why;
    if (!is_stdin) std::fclose(f);
    return in;
  };
  const auto too_large = [&] {
    // The limit shifted right by 20 is in MiB: 2^30 >> 20 = 1024.
    return refuse("the input is larger than " + std::to_string(max_input_bytes >> 20) +
                  " MiB, the most that is read");
  };
  // A regular file is read straight into a string of its size. Any other
  // input (a pipe, a terminal) is read in blocks that are then joined into a
  // string of the exact size, each block freed as it is copied: a growing
  // string would hold up to twice the text, and more while it moves. A named
  // file must be a regular file or a pipe: a device such as /dev/zero never
  // ends. Whatever it is, input beyond the limit is refused, never cut.
  struct stat st {};
  // When fstat fails, the type check is skipped and the input is read in blocks.
  const bool known = fstat(fileno(f), &st) == 0;
  if (!is_stdin && known && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
    return refuse("cannot read: not a regular file");
  // A regular file reporting size 0 takes the block path, which still reads whatever it yields.
  if (known && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<std::uint64_t>(st.st_size) > max_input_bytes) return too_large();
    // The extra byte makes the first read ask for more than the size, so a file of exactly that
    // size ends in one read with n < room.
    in.text.reserve(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
      const std::size_t had = in.text.size();
      // Checked on every round, so a file that grows while it is read is still refused.
      if (had > max_input_bytes) return too_large();
      // Once capacity is used up, each read asks for at least 64 KiB, and resize grows the string.
      const std::size_t room = std::max<std::size_t>(in.text.capacity() - had, 1 << 16);
      in.text.resize(had + room);
      const std::size_t n = std::fread(in.text.data() + had, 1, room, f);
      // The string is shrunk back to the bytes actually read. A short read means end of file or an
      // error; ferror tells which below.
      in.text.resize(had + n);
      if (n < room) break;
    }
  } else {
    constexpr std::size_t block = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t total = 0;
    // Starting at a full block enters the loop, which continues while each read fills its block.
    std::size_t last = block;
    while (last == block) {
      // Checked before allocating, so at most one block past the limit is read. An input of
      // exactly 2^30 bytes ends with an empty last read and is accepted.
      if (total > max_input_bytes) return too_large();
      blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
      last = std::fread(blocks.back().get(), 1, block, f);
      total += last;
    }
    in.text.reserve(total);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      // Every block but the last is full; the last holds `last` bytes, possibly 0. Freeing each
      // block once copied keeps the peak near the text plus the blocks not yet copied.
      in.text.append(blocks[k].get(), k + 1 == blocks.size() ? last : block);
      blocks[k].reset();
    }
  }
  // A read error is reported while in.text keeps what was read before it.
  if (std::ferror(f))
    in.error = input_name(path) + ": cannot read: " + std::strerror(errno);
  if (!is_stdin) std::fclose(f);
  return in;
}

std::string input_name(const std::string& path) { return path == "-" ? "<stdin>" : path; }

bool known_language(std::string_view from) {
  return from == "ascii" || from == "qasm" || from == "qasm3";
}

bool reads_as_qasm(std::string_view from, std::string_view text) {
  // OpenQASM 3 takes precedence, so --from qasm with an "OPENQASM 3" version line reads as
  // OpenQASM 3, not 2.0.
  return !reads_as_qasm3(from, text) &&
         (from == "qasm" || (from == "auto" && looks_like_qasm(text)));
}

bool reads_as_qasm3(std::string_view from, std::string_view text) {
  return from == "qasm3" ||
         ((from == "qasm" || from == "auto") && qasm_version_of(text) == 3);
}

QasmVersionLine version_line(std::string_view program, std::string_view from,
                             std::string_view name, std::string_view text) {
  // Optional is returned only for --from qasm on text with no version line, which also prints the
  // warning.
  if (from != "qasm" || looks_like_qasm(text)) return QasmVersionLine::Required;
  std::cerr << program << ": warning: " << name
            << " has no \"OPENQASM 2.0;\" line; it is read as OpenQASM 2.0\n";
  return QasmVersionLine::Optional;
}

std::optional<std::string> option_value(std::string_view name, int argc, char** argv,
                                        int& i, bool& missing) {
  const std::string_view arg = argv[i];
  if (arg == name) {
    // A name given last yields an empty value with `missing` set. has_value is still true, so
    // callers must test `missing` first.
    if (i + 1 == argc) {
      missing = true;
      return std::string();
    }
    return std::string(argv[++i]);
  }
  // "--name=" gives an empty value, not a missing one. "--namex" and other longer words are not
  // this option and give nullopt.
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
      arg[name.size()] == '=')
    return std::string(arg.substr(name.size() + 1));
  return std::nullopt;
}

int fail(std::string_view program, std::string_view message) {
  // Flushing first keeps earlier standard-error output ahead of this line. The prefix is added
  // only when the message does not already begin with it.
  std::cerr.flush();
  const std::string prefix = std::string(program) + ": ";
  if (message.substr(0, prefix.size()) != prefix) std::cerr << prefix;
  std::cerr << message << "\n";
  return 1;
}

int usage_error(std::string_view program, std::string_view usage_line,
                std::string_view message) {
  // usage_line is written as given, so it must end with its own newline.
  std::cerr << program << ": " << message << "\n" << usage_line;
  return 2;
}

int run_main(std::string_view program, int (*run)(int, char**), int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  try {
    // Only exceptions derived from std::exception are caught here; any other kind leaves run_main.
    return run(argc, argv);
  } catch (const std::exception& e) {
    return fail(program, e.what());
  }
}

}  // namespace zemble::tool
