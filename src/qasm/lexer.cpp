/*
 * Cuts OpenQASM source into tokens one at a time and supplies the text helpers its messages use.
 * Lexer::advance skips blanks and comments, then picks a token kind from a 256-entry class table
 * keyed by the first byte. OpenQASM 3 operators and non-ASCII names are read only in the V3
 * dialect. Numbers are converted as they are cut, and below_one decides whether an out-of-range
 * literal becomes 0 or an error. check_utf8 and printable guard input and messages, and
 * NearestName ranks known names by edit distance for hints.
 */
#include "lexer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/core/text.hpp"

namespace zemble::qasm {

void check_utf8(std::string_view text, const std::string& file) {
  // Programs are mostly ASCII: that part is passed over eight bytes at a
  // time, and the check starts at the first byte outside it (the first
  // byte of a character).
  std::size_t ascii = 0;
  for (; ascii + 8 <= text.size(); ascii += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + ascii, 8);
    // The word holding a high bit is rechecked from its start, which begins a character because
    // every earlier byte is ASCII. With 20 bytes, words at 0 and 8 are scanned here and bytes 16
    // to 19 go to the full check.
    if (word & 0x8080808080808080u) break;
  }
  auto bad = utf8_first_invalid(text.substr(ascii));
  // The offset is relative to the substring, so it is shifted back before counting the line: 1
  // plus the line ends before the bad byte.
  if (bad) *bad += ascii;
  if (bad) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < *bad; ++i) line += text[i] == '\n';
    throw Error(file + ":" + std::to_string(line) + ": the text is not valid UTF-8");
  }
}

std::string describe(const Token& t) {
  switch (t.kind) {
    case Tok::Ident:
      return "'" + std::string(t.text) + "'";
    case Tok::Number:
      return "the number " + std::string(t.text);
    case Tok::String:
      // String contents pass through utf8_sanitize before entering a message.
      return "the string \"" + utf8_sanitize(t.text) + "\"";
    case Tok::Symbol:
      return "'" + std::string(t.text) + "'";
    case Tok::End:
      return "the end of the file";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

namespace {

// Character classes, looked up by byte: the lexer's inner loops test one
// table entry per character.
enum : unsigned char { IdentStart = 1, Digit = 2, Blank = 4, Single = 8 };

// Bytes 0x80 and above have class 0. In V2 they are neither name nor symbol, so they reach the
// unexpected-character error.
constexpr std::array<unsigned char, 256> char_classes = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = IdentStart;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = IdentStart;
  t['_'] = IdentStart;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = Digit;
  for (char c : std::string_view(" \t\r\f\v")) t[static_cast<unsigned char>(c)] = Blank;
  for (char c : std::string_view("()[]{};,+-*/^"))
    t[static_cast<unsigned char>(c)] |= Single;
  return t;
}();

unsigned char class_of(char c) { return char_classes[static_cast<unsigned char>(c)]; }
bool digit(char c) { return (class_of(c) & Digit) != 0; }

}  // namespace

std::string printable(std::string_view message) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(message.size());
  for (char c : message) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 on pass through, so multi-byte UTF-8 characters stay whole; ESC (0x1b)
    // becomes the four characters \x1b.
    if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool ident_char(char c) { return (class_of(c) & (IdentStart | Digit)) != 0; }

// Whether a decimal number ("12.5e-3", digits, point, exponent) is below 1:
// its first significant digit lies after the point once the exponent is
// applied. A number without significant digits is 0.
bool below_one(std::string_view s) {
  // "12.5e-3" gives exponent -3, point 2, first significant digit at 0, place 2, and 2 - 3 = -1,
  // so true (0.0125). "0.05" has place -1, and "1e400" has 1 + 400, which is not below one.
  const std::size_t e = s.find_first_of("eE");
  const std::string_view mantissa = s.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::size_t i = e + 1;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    for (; i < s.size(); ++i) {
      // The cap keeps the digits from overflowing a long long; an exponent that large settles the
      // answer either way.
      exponent = std::min<long long>(exponent * 10 + (s[i] - '0'), 1LL << 40);
    }
    if (negative) exponent = -exponent;
  }
  // The number lies in [10^(place-1), 10^place) * 10^exponent.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return true;
  const long long place = first < point ? static_cast<long long>(point - first)
                                        : -static_cast<long long>(first - point - 1);
  return place + exponent <= 0;
}

void NearestName::consider(std::string_view known) {
  // Names over 64 characters are not compared, which bounds the cost of each call.
  if (name_.size() > 64) return;
  // The edit distance (insertions, deletions, changes), one row at a time.
  std::vector<std::size_t> row(known.size() + 1);
  for (std::size_t j = 0; j <= known.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= name_.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= known.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (name_[i - 1] != known[j - 1])});
      diagonal = above;
    }
  }
  // Only a strictly smaller distance replaces the best, so among ties the first name considered
  // wins. For "hh" the limit starts at 2, so "h" at distance 1 is taken. best_ views `known`,
  // which must outlive the hint call.
  if (row[known.size()] < best_distance_) {
    best_ = known;
    best_distance_ = row[known.size()];
  }
}

std::string NearestName::hint() const {
  if (best_.empty()) return "";
  return "; did you mean '" + std::string(best_) + "'?";
}

// line_ and line_start_ advance at each line end; columns are byte offsets from line_start_, plus
// 1.
void Lexer::skip_spaces() {
  for (const std::size_t n = text_.size(); pos_ < n;) {
    const char c = text_[pos_];
    if (class_of(c) & Blank) {
      ++pos_;
    } else if (c == '\n') {
      ++line_;
      line_start_ = ++pos_;
    } else {
      break;
    }
  }
}

void Lexer::skip_blanks() {
  for (;;) {
    skip_spaces();
    // A lone '/', or one that ends the text, is not a comment and is left for advance to read as a
    // symbol.
    if (pos_ + 1 >= text_.size() || text_[pos_] != '/') break;
    // A line comment stops before its '\n', so the next skip_spaces counts that line.
    if (text_[pos_ + 1] == '/') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (text_[pos_ + 1] == '*') {
      // The start is saved so that an unclosed comment is reported where it opens.
      const int line = line_;
      const int column = static_cast<int>(pos_ - line_start_) + 1;
      pos_ += 2;
      for (;;) {
        if (pos_ + 1 >= text_.size())
          fail_at(line, column, "comment is not closed by */");
        if (text_[pos_] == '*' && text_[pos_ + 1] == '/') {
          pos_ += 2;
          break;
        }
        if (text_[pos_] == '\n') {
          ++line_;
          line_start_ = pos_ + 1;
        }
        ++pos_;
      }
    } else {
      break;
    }
  }
}

std::size_t Lexer::v3_symbol() const {
  const std::string_view rest = text_.substr(pos_);
  static constexpr std::string_view pairs[] = {
      "**", "==", "!=", "<=", ">=", "&&", "||", "<<",
      ">>", "->", "++", "+=", "-=", "*=", "/="};
  for (std::string_view p : pairs) {
    // Two-character operators are tried first, so "**" and "+=" are never cut into two symbols.
    if (rest.starts_with(p)) return 2;
  }
  // A '.' before a digit is left to the number branch, so ".5" is a number.
  if (std::string_view("@:=!<>%~&|.").find(rest[0]) != std::string_view::npos &&
      !(rest[0] == '.' && rest.size() > 1 && digit(rest[1])))
    return 1;
  return 0;
}

void Lexer::advance() {
  // Comments are rare: skip_blanks is called only at a '/'.
  skip_spaces();
  if (pos_ < text_.size() && text_[pos_] == '/') skip_blanks();
  token_start_ = pos_;
  Token& t = current_;
  t.line = line_;
  t.column = static_cast<int>(pos_ - line_start_) + 1;
  t.value = 0;
  t.integer = false;
  const std::size_t size = text_.size();
  // At the end of the text, each further call again yields End with empty text.
  if (pos_ >= size) {
    t.kind = Tok::End;
    t.text = {};
    return;
  }
  const char* const data = text_.data();
  const std::size_t start = pos_;
  const char c = data[pos_];
  const unsigned char cls = class_of(c);
  const bool v3 = dialect_ == Dialect::V3;
  // OpenQASM 3 names may hold letters beyond ASCII: any byte of a multi-byte
  // character continues one (the text is valid UTF-8).
  auto name_char = [v3](char ch) {
    return (class_of(ch) & (IdentStart | Digit)) != 0 ||
           (v3 && static_cast<unsigned char>(ch) >= 0x80);
  };
  std::size_t v3_length = 0;
  if (v3 && (c == '$' || c == '#') && pos_ + 1 < size &&
      (c == '$' ? digit(data[pos_ + 1]) : (class_of(data[pos_ + 1]) & IdentStart) != 0)) {
    // A physical qubit `$3`, or a directive `#pragma`: one symbol, never a
    // name that a declaration could take.
    ++pos_;
    while (pos_ < size && name_char(data[pos_])) ++pos_;
    t.kind = Tok::Symbol;
  } else if ((cls & IdentStart) || (v3 && static_cast<unsigned char>(c) >= 0x80)) {
    ++pos_;
    while (pos_ < size && name_char(data[pos_])) ++pos_;
    t.kind = Tok::Ident;
  } else if (v3 && (v3_length = v3_symbol()) > 0) {
    pos_ += v3_length;
    t.kind = Tok::Symbol;
  } else if ((cls & Single) && !(c == '-' && pos_ + 1 < size && data[pos_ + 1] == '>')) {
    ++pos_;
    t.kind = Tok::Symbol;
  } else if ((cls & Digit) || (c == '.' && pos_ + 1 < size && digit(data[pos_ + 1]))) {
    bool integer = true;
    while (pos_ < size && digit(data[pos_])) ++pos_;
    if (pos_ < size && data[pos_] == '.') {
      integer = false;
      ++pos_;
      while (pos_ < size && digit(data[pos_])) ++pos_;
    }
    // An exponent is taken only with digits after it. "2e" reads as the number 2 followed by the
    // name e, while "2e5" is 200000 with integer false.
    if (pos_ < size && (data[pos_] == 'e' || data[pos_] == 'E')) {
      std::size_t p = pos_ + 1;
      if (p < size && (data[p] == '+' || data[p] == '-')) ++p;
      if (p < size && digit(data[p])) {
        integer = false;
        pos_ = p;
        while (pos_ < size && digit(data[pos_])) ++pos_;
      }
    }
    t.kind = Tok::Number;
    t.integer = integer;
    const char* first = data + start;
    const char* last = data + pos_;
    // The length counts every digit, leading zeros included. Fifteen digits stay below 10^15, well
    // within the 2^53 that a double holds exactly.
    if (integer && last - first <= 15) {
      // Up to 15 digits the value is exact as a double: summed digit by
      // digit, as from_chars would read it.
      std::int64_t v = 0;
      for (const char* p = first; p != last; ++p) v = v * 10 + (*p - '0');
      t.value = static_cast<double>(v);
    } else {
      auto [ptr, ec] = std::from_chars(first, last, t.value);
      if (ec == std::errc::result_out_of_range) {
        // Out of range either way: a number below the smallest subnormal
        // reads as 0, the nearest double; one beyond the largest double is
        // refused.
        if (!below_one(std::string_view(first, static_cast<std::size_t>(last - first))))
          fail_at(t.line, t.column,
                  "number " + std::string(first, last) + " is too large");
        t.value = 0;
      } else if (ec != std::errc() || ptr != last) {
        fail_at(t.line, t.column, "malformed number " + std::string(first, last));
      }
    }
  } else if (c == '"') {
    // Strings have no escapes and must close on their own line. The early return keeps t.text
    // without its quotes.
    ++pos_;
    const std::size_t body = pos_;
    while (pos_ < size && data[pos_] != '"' && data[pos_] != '\n') ++pos_;
    if (pos_ >= size || data[pos_] != '"') {
      fail_at(t.line, t.column, "string is not closed by '\"' on its line");
    }
    t.kind = Tok::String;
    t.text = std::string_view(data + body, pos_ - body);
    ++pos_;
    return;
  } else if ((c == '-' || c == '=') && pos_ + 1 < size &&
             data[pos_ + 1] == (c == '-' ? '>' : '=')) {
    pos_ += 2;
    t.kind = Tok::Symbol;
  } else {
    std::size_t i = pos_;
    // The message shows the whole character at pos_, decoded from its UTF-8 bytes, rather than a
    // lone byte.
    const char32_t cp = utf8_next(text_, i);
    std::string shown;
    append_utf8(shown, cp);
    fail_at(t.line, t.column, "unexpected character '" + shown + "'");
  }
  // t.text views the lexer's text, so a token's text stays valid only while that text lives.
  t.text = std::string_view(data + start, pos_ - start);
}

}  // namespace zemble::qasm
