#include "lexer.hpp"

#include <charconv>
#include <string>

#include "zemble/circuit.hpp"
#include "zemble/text.hpp"

namespace zemble::qasm {

void check_utf8(std::string_view text, const std::string& file) {
  if (auto bad = utf8_first_invalid(text)) {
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
      return "the string \"" + utf8_sanitize(t.text) + "\"";
    case Tok::Symbol:
      return "'" + std::string(t.text) + "'";
    case Tok::End:
      return "the end of the file";
  }
  return "?";
}

bool ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether a decimal number ("12.5e-3", digits, point, exponent) is below 1:
// its first significant digit lies after the point once the exponent is
// applied. A number without significant digits is 0.
bool below_one(std::string_view s) {
  const std::size_t e = s.find_first_of("eE");
  const std::string_view mantissa = s.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::size_t i = e + 1;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    for (; i < s.size(); ++i) {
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

void Lexer::skip_blanks() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '\n') {
      ++line_;
      line_start_ = ++pos_;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++pos_;
    } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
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

void Lexer::advance() {
  skip_blanks();
  Token t;
  t.line = line_;
  t.column = static_cast<int>(pos_ - line_start_) + 1;
  if (pos_ >= text_.size()) {
    t.kind = Tok::End;
    current_ = t;
    return;
  }
  const std::size_t start = pos_;
  const char c = text_[pos_];
  if (ident_start(c)) {
    while (pos_ < text_.size() && ident_char(text_[pos_])) ++pos_;
    t.kind = Tok::Ident;
  } else if (digit(c) ||
             (c == '.' && pos_ + 1 < text_.size() && digit(text_[pos_ + 1]))) {
    bool integer = true;
    while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      integer = false;
      ++pos_;
      while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      std::size_t p = pos_ + 1;
      if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
      if (p < text_.size() && digit(text_[p])) {
        integer = false;
        pos_ = p;
        while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
      }
    }
    t.kind = Tok::Number;
    t.integer = integer;
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    auto [ptr, ec] = std::from_chars(first, last, t.value);
    if (ec == std::errc::result_out_of_range) {
      // Out of range either way: a number below the smallest subnormal reads
      // as 0, the nearest double; one beyond the largest double is refused.
      if (!below_one(std::string_view(first, static_cast<std::size_t>(last - first))))
        fail_at(t.line, t.column, "number " + std::string(first, last) + " is too large");
      t.value = 0;
    } else if (ec != std::errc() || ptr != last) {
      fail_at(t.line, t.column, "malformed number " + std::string(first, last));
    }
  } else if (c == '"') {
    ++pos_;
    const std::size_t body = pos_;
    while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\n') ++pos_;
    if (pos_ >= text_.size() || text_[pos_] != '"') {
      fail_at(t.line, t.column, "string is not closed by '\"' on its line");
    }
    t.kind = Tok::String;
    t.text = text_.substr(body, pos_ - body);
    ++pos_;
    current_ = t;
    return;
  } else if ((c == '-' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '>') ||
             (c == '=' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '=')) {
    pos_ += 2;
    t.kind = Tok::Symbol;
  } else if (std::string_view("()[]{};,+-*/^").find(c) != std::string_view::npos) {
    ++pos_;
    t.kind = Tok::Symbol;
  } else {
    std::size_t i = pos_;
    const char32_t cp = utf8_next(text_, i);
    std::string shown;
    append_utf8(shown, cp);
    fail_at(t.line, t.column, "unexpected character '" + shown + "'");
  }
  t.text = text_.substr(start, pos_ - start);
  current_ = t;
}

}  // namespace zemble::qasm
