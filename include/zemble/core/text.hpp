// The text forms of plain values that every output format uses: int, num,
// fixed and str, the record text of records and variants, and the UTF-8
// helpers behind them.
//
// Text is std::string holding UTF-8. Text that is not valid UTF-8 never makes
// a printer crash or write invalid UTF-8: every byte that does not start a
// well-formed sequence (a stray continuation byte, a truncated or overlong
// sequence, a surrogate, a value above U+10FFFF) is read as the replacement
// character U+FFFD, one replacement per offending byte. str therefore writes
// such a byte as \65533, and text written raw (utf8_sanitize) carries U+FFFD
// in its place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmpxx.h>

namespace zemble {

// ---------------------------------------------------------------------------
// UTF-8.

inline constexpr char32_t replacement_character = 0xFFFD;

// Decodes the code point that starts at s[i] and advances i past it. A byte
// that does not start a well-formed sequence gives U+FFFD and advances i by
// one. Requires i < s.size().
char32_t utf8_next(std::string_view s, std::size_t& i);

// Appends the UTF-8 encoding of a code point (U+FFFD for a surrogate or a
// value above U+10FFFF).
void append_utf8(std::string& out, char32_t c);
// The same, written at p (at most four bytes); returns the end.
char* put_utf8(char* p, char32_t c);

// The offset of the first byte that does not start a well-formed sequence,
// or nothing when the whole text is valid UTF-8.
std::optional<std::size_t> utf8_first_invalid(std::string_view s);

// The text with every invalid byte replaced by U+FFFD; valid text is
// returned unchanged.
std::string utf8_sanitize(std::string_view s);

// ---------------------------------------------------------------------------
// The four value forms. The append_ forms write onto the end of `out`; they
// serve printers that build a line in one buffer.

// Decimal digits, "-" in front of a negative number; no sign, no grouping.
std::string int_text(std::int64_t i);
std::string int_text(const mpz_class& i);
void append_int(std::string& out, std::int64_t i);

// The shortest digits that read back exactly, in positional form for
// 0.1 <= |x| < 10^7 (and for zero), otherwise as d.ddde<exp>. NaN,
// Infinity, -Infinity; negative zero is -0.0.
std::string num_text(double x);
void append_num(std::string& out, double x);

// The shortest digits that read back exactly, always positional.
std::string fixed_text(double x);
void append_fixed(std::string& out, double x);

// The text between double quotes, with the escapes of the format: \" \\,
// \DEL, \a ... \r, the control names \NUL ... \US, \<code> above 127, and \&
// where an escape would otherwise run into the next character.
std::string str_text(std::string_view s);
void append_str(std::string& out, std::string_view s);

// ---------------------------------------------------------------------------
// Record text. Every record_text(value, p) writes the value at precedence p:
// 0 at the top, 11 for an argument of a constructor. Records of the library
// provide their own record_text overloads next to their types; the templates
// below find them by argument-dependent lookup.

std::string record_text(std::int64_t i, int p);
std::string record_text(int i, int p);
std::string record_text(const mpz_class& i, int p);
std::string record_text(double x, int p);
std::string record_text(bool b, int p);
std::string record_text(std::string_view s, int p);
std::string record_text(const std::string& s, int p);
std::string record_text(const char* s, int p);

// Encloses `text` in parentheses when `parenthesize` holds.
std::string paren_if(bool parenthesize, std::string text);

template <class T>
std::string record_text(const std::optional<T>& v, int p) {
  if (!v) return "Nothing";
  return paren_if(p >= 11, "Just " + record_text(*v, 11));
}

template <class A, class B>
std::string record_text(const std::pair<A, B>& v, int) {
  return "(" + record_text(v.first, 0) + "," + record_text(v.second, 0) + ")";
}

template <class T>
std::string record_text(const std::vector<T>& v, int) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ",";
    out += record_text(v[i], 0);
  }
  return out + "]";
}

// An alternative with positional fields: the name, then each field at
// precedence 11 after a blank; parenthesized when p >= 11 and there are
// fields.
template <class... A>
std::string record_ctor(int p, std::string_view name, const A&... fields) {
  std::string out(name);
  if constexpr (sizeof...(A) == 0) {
    return out;
  } else {
    ((out += " ", out += record_text(fields, 11)), ...);
    return paren_if(p >= 11, std::move(out));
  }
}

// A record with named fields, each given as (field name, field text at
// precedence 0): Name {a = 1, b = 2}.
std::string record_named(
    int p, std::string_view name,
    const std::vector<std::pair<std::string_view, std::string>>& fields);

}  // namespace zemble
