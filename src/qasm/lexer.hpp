// The tokens of an OpenQASM program, cut from its text on demand.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "zemble/core/circuit.hpp"

namespace zemble::qasm {

enum class Tok { Ident, Number, String, Symbol, End };

struct Token {
  Tok kind = Tok::End;
  std::string_view text;  // the token as written (a string without its quotes)
  double value = 0;       // a number's value
  bool integer = false;   // a number written without point or exponent
  int line = 1;
  int column = 1;
};

// Raises Error "FILE:LINE: the text is not valid UTF-8" at the first byte
// that is not UTF-8.
void check_utf8(std::string_view text, const std::string& file);

// A message as it may be shown on a terminal: control characters (a NUL,
// an escape sequence, a line end) written as "\x1b", so that text from a
// program can neither rewrite the screen nor cut the message short.
std::string printable(std::string_view message);

// Whether a character may continue a name.
bool ident_char(char c);

// A token as messages show it: "'h'", "the number 2", "the end of the file".
std::string describe(const Token& t);

// The token set of a language version: OpenQASM 3 adds operators (`@`, `:`,
// `=`, `**`, comparisons, logic and bit operators) and names in letters
// beyond ASCII (`π`, `θ`).
enum class Dialect { V2, V3 };

// The known name nearest to an unknown one, for a "did you mean" hint: a
// typing slip away (one edit for names of up to three letters, two for
// longer ones).
class NearestName {
 public:
  explicit NearestName(std::string_view name)
      : name_(name), best_distance_(name.size() <= 3 ? 2 : 3) {}
  void consider(std::string_view known);
  // "; did you mean 'h'?", or empty when no name was near enough.
  std::string hint() const;

 private:
  std::string_view name_;
  std::string_view best_;
  std::size_t best_distance_;
};

// One source file, cut into tokens on demand. The text is owned when it was
// read from an include.
class Lexer {
 public:
  Lexer(std::string file, std::string_view text, std::unique_ptr<std::string> owned = {},
        Dialect dialect = Dialect::V2)
      : file_(std::move(file)),
        owned_(std::move(owned)),
        text_(owned_ ? *owned_ : text),
        dialect_(dialect) {
    advance();
  }

  const Token& peek() const { return current_; }
  // Moves to the next token.
  void skip() { advance(); }
  const std::string& file() const { return file_; }
  // The text from the current token on.
  std::string_view rest() const { return text_.substr(token_start_); }

  [[noreturn]] void fail_at(int line, int column, const std::string& what) const {
    throw Error(printable(file_ + ":" + std::to_string(line) + ":" +
                          std::to_string(column) + ": " + what));
  }

 private:
  void advance();
  // Passes over blanks and line ends.
  void skip_spaces();
  // Passes over blanks, line ends and comments.
  void skip_blanks();
  // The length of an OpenQASM 3 operator at `pos_`, or 0.
  std::size_t v3_symbol() const;

  std::string file_;
  std::unique_ptr<std::string> owned_;
  std::string_view text_;
  Dialect dialect_ = Dialect::V2;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::size_t line_start_ = 0;
  std::size_t token_start_ = 0;
  Token current_;
};

}  // namespace zemble::qasm
