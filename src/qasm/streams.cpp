// The reader's entry points: a program read whole or as a stream, included
// files read from the file system, and the tests of what a text looks like.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "parser.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/core/text.hpp"

namespace zemble {

using qasm::check_utf8;
using qasm::Lexer;
using qasm::Reader;
using qasm::Tok;
using qasm::Token;

std::string qasm_include_path(const std::string& path, const std::string& from_file) {
  if (path.empty() || path[0] == '/') return path;
  const auto slash = from_file.rfind('/');
  if (slash == std::string::npos) return path;
  return from_file.substr(0, slash + 1) + path;
}

QasmIncludeReader qasm_file_includes() {
  return [](const std::string& path, const std::string& from) {
    const std::string full = qasm_include_path(path, from);
    const std::string shown = "included file \"" + utf8_sanitize(full) + "\"";
    // Only regular files are read: a folder, a device or a pipe would read
    // as empty or never end.
    struct stat st {};
    if (full.find('\0') != std::string::npos || ::stat(full.c_str(), &st) != 0)
      throw Error("cannot read " + shown);
    if (!S_ISREG(st.st_mode)) throw Error(shown + " is not a regular file");
    constexpr std::uintmax_t max_size = std::uintmax_t{1} << 30;
    if (static_cast<std::uintmax_t>(st.st_size) > max_size)
      throw Error(shown + " is larger than 1 GiB");
    std::ifstream in(full, std::ios::binary);
    if (!in) throw Error("cannot read " + shown);
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.gcount() != static_cast<std::streamsize>(text.size()) || in.bad())
      throw Error("reading " + shown + " failed");
    // Files of the system (those under /proc) state a size of 0 and hold
    // text all the same: refused rather than read as empty.
    if (in.peek() != std::ifstream::traits_type::eof())
      throw Error(shown + " holds more than its size says (a file of the system?)");
    return text;
  };
}

BCircuit read_qasm(std::string_view text, const std::string& file,
                   const QasmIncludeReader& includes, QasmVersionLine version_line) {
  check_utf8(text, file);
  return Reader(text, file, includes, version_line).run();
}

namespace {

// The stream of a program whose text is UTF-8: checked whole first.
DBCircuit<Unit> checked_stream(std::string_view text, const std::string& file,
                               QasmIncludeReader includes, QasmVersionLine version_line) {
  // The first pass checks the whole program and finds the inputs, which a
  // stream must announce before its first gate.
  Arity inputs;
  {
    Reader dry(text, file, includes, version_line);
    dry.stream_to(nullptr, true);
    dry.run_stream(&inputs);
  }
  return DBCircuit<Unit>{std::move(inputs), [text, file, includes = std::move(includes),
                                             version_line](ReadWriteConsumer& consumer) {
                           Reader reader(text, file, includes, version_line);
                           reader.stream_to(&consumer, false);
                           return reader.run_stream(nullptr);
                         }};
}

// Whether `word` occurs in a text as a whole word, not inside a longer name.
// Comments and strings are not told apart: a word there counts too. The
// text is searched for the word's letter `key`, chosen among those that gate
// statements seldom hold.
bool holds_word(std::string_view text, std::string_view word, std::size_t key) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* from = begin + key;
  while (from < end) {
    const void* hit = std::memchr(from, word[key], static_cast<std::size_t>(end - from));
    if (!hit) return false;
    const char* at = static_cast<const char*>(hit) - key;
    const char* after = at + word.size();
    if (after <= end && std::string_view(at, word.size()) == word &&
        (at == begin || !qasm::ident_char(at[-1])) &&
        (after == end || !qasm::ident_char(*after)))
      return true;
    from = static_cast<const char*>(hit) + 1;
  }
  return false;
}

}  // namespace

DBCircuit<Unit> qasm_dbcircuit(std::string_view text, const std::string& file,
                               QasmIncludeReader includes, QasmVersionLine version_line) {
  check_utf8(text, file);
  return checked_stream(text, file, std::move(includes), version_line);
}

DBCircuit<Unit> qasm_dbcircuit_one_pass(std::string_view text, const std::string& file,
                                        QasmIncludeReader includes,
                                        QasmVersionLine version_line) {
  check_utf8(text, file);
  // The declarations at the top announce the inputs: the qubits of the
  // registers. The rest of the program makes no input when it declares no
  // register (a bit register makes no input), includes nothing and
  // conditions nothing (a condition on a bit never written makes that bit
  // an input). Otherwise the program is checked whole first.
  std::optional<std::string_view> rest;
  Arity inputs;
  {
    Reader header(text, file, includes, version_line);
    header.stream_to(nullptr, true);
    inputs = header.run_header(&rest);
  }
  if (!rest || holds_word(*rest, "qreg", 3) || holds_word(*rest, "include", 3) ||
      holds_word(*rest, "if", 1))
    return checked_stream(text, file, std::move(includes), version_line);
  return DBCircuit<Unit>{
      inputs, [text, file, includes = std::move(includes), inputs,
               version_line](ReadWriteConsumer& consumer) {
        Reader reader(text, file, includes, version_line);
        reader.stream_to(&consumer, false);
        Arity found;
        DBResult<Unit> result = reader.run_stream(&found);
        if (found != inputs)
          throw std::logic_error(
              "qasm_dbcircuit_one_pass: the program made inputs after its first gate");
        return result;
      }};
}

namespace {

// Whether the first token of a text is the word `word`.
bool starts_with_word(std::string_view text, std::string_view word) {
  try {
    Lexer lex("", text);
    const Token& t = lex.peek();
    return t.kind == Tok::Ident && t.text == word;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

bool looks_like_qasm(std::string_view text) { return starts_with_word(text, "OPENQASM"); }

bool looks_like_qasm_without_version(std::string_view text) {
  return starts_with_word(text, "include") || starts_with_word(text, "qreg");
}

}  // namespace zemble
