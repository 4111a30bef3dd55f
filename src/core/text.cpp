/*
 * Converts between UTF-8 bytes and code points, and renders integers, doubles, string literals and
 * record fields as text. utf8_sequence_length is the one validator: utf8_next, utf8_first_invalid
 * and utf8_sanitize all rely on it, so a byte it rejects is read as replacement_character. The
 * double formatters share shortest_digits, which splits a finite double into its significant
 * digits and a decimal exponent; append_num and append_fixed then choose the layout. Each append_*
 * function writes onto the caller's string, and the matching *_text function wraps it in a fresh
 * string.
 */
#include "zemble/core/text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace zemble {

// ---------------------------------------------------------------------------
// UTF-8

namespace {

// A continuation byte has the bit pattern 10xxxxxx.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed sequence at s[i], or 0 when the byte there
// does not start one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  // Precondition: i < s.size(). Bytes 0x00 to 0x7F are one-byte ASCII sequences.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t len;
  // Only the second byte has a lead-dependent range; the third and fourth bytes just need to be
  // continuation bytes.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are excluded because they could only start overlong two-byte forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    // E0 followed by 80 to 9F would encode a code point below U+0800, which fits in two bytes.
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    // F4 followed by 90 or higher would reach U+110000.
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // Stray continuation bytes 80 to BF, C0, C1 and F5 to FF start no sequence.
    return 0;
  }
  // A sequence cut short by the end of the string is rejected. The subtraction cannot wrap because
  // i < s.size().
  if (s.size() - i < len) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t k = 2; k < len; ++k)
    if (!is_continuation(static_cast<unsigned char>(s[i + k]))) return 0;
  return len;
}

}  // namespace

// Decodes the code point at i and advances i past it. A byte that starts no valid sequence is
// consumed alone and yields replacement_character, so decoding resumes at the next byte. For
// example, a truncated E2 82 gives two replacement characters. Precondition: i < s.size().
char32_t utf8_next(std::string_view s, std::size_t& i) {
  const std::size_t len = utf8_sequence_length(s, i);
  const auto b0 = static_cast<unsigned char>(s[i]);
  switch (len) {
    case 1:
      i += 1;
      return b0;
    case 2: {
      // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      char32_t c = (b0 & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      i += 2;
      return c;
    }
    case 3: {
      char32_t c = (b0 & 0x0Fu) << 12 |
                   (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6 |
                   (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      i += 3;
      return c;
    }
    case 4: {
      char32_t c = (b0 & 0x07u) << 18 |
                   (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12 |
                   (static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6 |
                   (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      i += 4;
      return c;
    }
    default:
      i += 1;
      return replacement_character;
  }
}

// Writes 1 to 4 bytes at p and returns the position after them, so the caller needs room for 4.
// Surrogates and values above U+10FFFF are replaced first, so the output is always well-formed.
char* put_utf8(char* p, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacement_character;
  if (c < 0x80) {
    *p++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *p++ = static_cast<char>(0xC0 | (c >> 6));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (c >> 18));
    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return p;
}

void append_utf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, put_utf8(bytes, c));
}

// Returns the offset of the first byte that starts no well-formed sequence, or nullopt when the
// whole string is valid. An empty string gives nullopt.
std::optional<std::size_t> utf8_first_invalid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = utf8_sequence_length(s, i);
    if (len == 0) return i;
    i += len;
  }
  return std::nullopt;
}

// When the input is valid it is copied unchanged. Otherwise the valid prefix is copied as is, and
// the rest is decoded and re-encoded, so each rejected byte becomes one replacement character.
std::string utf8_sanitize(std::string_view s) {
  auto bad = utf8_first_invalid(s);
  if (!bad) return std::string(s);
  std::string out(s.substr(0, *bad));
  for (std::size_t i = *bad; i < s.size();) append_utf8(out, utf8_next(s, i));
  return out;
}

// ---------------------------------------------------------------------------
// int

void append_int(std::string& out, std::int64_t i) {
  // 24 chars hold any int64, including the 20-character minimum with its sign.
  std::array<char, 24> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), i);
  out.append(buf.data(), r.ptr);
}

std::string int_text(std::int64_t i) {
  std::string out;
  append_int(out, i);
  return out;
}

std::string int_text(const mpz_class& i) { return i.get_str(10); }

// ---------------------------------------------------------------------------
// Digits of a double

namespace {

// The digits of a finite double held without allocating: a shortest
// round-trip string has at most 17 digits.
struct Digits {
  // The digits have no point and no sign, and the value is 0.digits × 10^exponent.
  std::array<char, 24> buf;
  std::size_t len = 0;
  int exponent = 0;
  std::string_view view() const { return {buf.data(), len}; }
};

// Zero and non-finite values give the digits "0" with exponent 0, and the sign is dropped through
// fabs. Example: 1234.5 is written as "1.2345e+03", which gives the digits "12345", e10 = 3 and
// exponent 4.
Digits shortest_digits(double x) {
  Digits d;
  if (x == 0.0 || !std::isfinite(x)) {
    d.buf[0] = '0';
    d.len = 1;
    return d;
  }
  // The shortest round-trip digits in scientific form: d[.ddd]e(+|-)xx.
  std::array<char, 40> sci;
  auto r = std::to_chars(sci.data(), sci.data() + sci.size(), std::fabs(x),
                         std::chars_format::scientific);
  std::string_view s(sci.data(), static_cast<std::size_t>(r.ptr - sci.data()));
  const std::size_t epos = s.find('e');
  for (char c : s.substr(0, epos))
    if (c != '.') d.buf[d.len++] = c;
  while (d.len > 1 && d.buf[d.len - 1] == '0') --d.len;
  int e10 = 0;
  std::string_view es = s.substr(epos + 1);
  // from_chars does not accept a leading '+', so the plus sign is stripped first.
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), e10);
  // d1.d2... * 10^e10 = 0.d1d2... * 10^(e10 + 1)
  d.exponent = e10 + 1;
  return d;
}

// NaN and the infinities; returns true when x was one of them.
bool append_special(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-Infinity" : "Infinity";
    return true;
  }
  return false;
}

// The first e digits (padded with zeros), ".", then the rest or "0".
void append_positional(std::string& out, const Digits& d) {
  // Callers pass only exponent >= 1. Example: digits "125" with exponent 5 give "12500.0", and
  // with exponent 1 give "1.25".
  const auto e = static_cast<std::size_t>(d.exponent);
  const std::string_view digits = d.view();
  if (digits.size() <= e) {
    out += digits;
    out.append(e - digits.size(), '0');
    out += ".0";
  } else {
    out += digits.substr(0, e);
    out += '.';
    out += digits.substr(e);
  }
}

}  // namespace

// Exponent 0 gives "0.digits", for example 0.5 gives "0.5". Exponents 1 to 7 give a positional
// layout. Anything else gives scientific form with one digit before the point and exponent - 1:
// 0.05 (digits "5", exponent -1) gives "5.0e-2", and 1e7 (exponent 8) gives "1.0e7". Negative zero
// gives "-0.0".
void append_num(std::string& out, double x) {
  if (append_special(out, x)) return;
  if (std::signbit(x)) out += '-';
  const Digits d = shortest_digits(x);
  if (d.exponent == 0) {
    out += "0.";
    out += d.view();
  } else if (d.exponent > 0 && d.exponent <= 7) {
    append_positional(out, d);
  } else {
    out += d.buf[0];
    out += '.';
    if (d.len == 1)
      out += '0';
    else
      out += d.view().substr(1);
    out += 'e';
    append_int(out, d.exponent - 1);
  }
}

std::string num_text(double x) {
  std::string out;
  append_num(out, x);
  return out;
}

// Never uses scientific form. Exponents of 0 or less are padded with zeros: 0.0012 (digits "12",
// exponent -2) gives "0.0012". Large values are padded on the left of the point, so 1e20 gives "1"
// followed by 20 zeros and ".0".
void append_fixed(std::string& out, double x) {
  if (append_special(out, x)) return;
  if (std::signbit(x)) out += '-';
  const Digits d = shortest_digits(x);
  if (d.exponent <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent), '0');
    out += d.view();
  } else {
    append_positional(out, d);
  }
}

std::string fixed_text(double x) {
  std::string out;
  append_fixed(out, x);
  return out;
}

// ---------------------------------------------------------------------------
// str

namespace {

// Indexed by the control code 0 to 31. Entries 7 to 13 are single letters, which produce escapes
// such as \n.
constexpr std::array<const char*, 32> control_names = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",   "t",   "n",
    "v",   "f",   "r",   "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

}  // namespace

// Printable ASCII is written verbatim except the quote and the backslash. Code 127 becomes \DEL,
// code points above 127 become decimal escapes, and control codes are escaped by name. Invalid
// UTF-8 bytes arrive as replacement_character and are written numerically.
void append_str(std::string& out, std::string_view s) {
  out += '"';
  // What the previous escape was, for the "\&" separator.
  enum { None, Numeric, ShiftOut } last = None;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = utf8_next(s, i);
    if ((last == Numeric && c >= '0' && c <= '9') || (last == ShiftOut && c == 'H'))
      out += "\\&";
    last = None;
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 32 && c <= 126) {
      out += static_cast<char>(c);
    } else if (c == 127) {
      out += "\\DEL";
    } else if (c > 127) {
      out += '\\';
      append_int(out, static_cast<std::int64_t>(c));
      last = Numeric;
    } else {
      out += '\\';
      // c is below 32 here, so the index is in range.
      out += control_names[c];
      if (c == 14) last = ShiftOut;
    }
  }
  out += '"';
}

std::string str_text(std::string_view s) {
  std::string out;
  append_str(out, s);
  return out;
}

// ---------------------------------------------------------------------------
// Record text

std::string paren_if(bool parenthesize, std::string text) {
  if (!parenthesize) return text;
  return "(" + std::move(text) + ")";
}

namespace {
// Parenthesizes a negative number at precedence 7 or higher: -3 at p = 7 gives "(-3)", and at p =
// 6 gives "-3". "-Infinity" counts as negative; "NaN" does not.
std::string signed_field(std::string text, int p) {
  const bool negative = !text.empty() && text[0] == '-';
  return paren_if(negative && p >= 7, std::move(text));
}
}  // namespace

std::string record_text(std::int64_t i, int p) { return signed_field(int_text(i), p); }
std::string record_text(int i, int p) {
  return record_text(static_cast<std::int64_t>(i), p);
}
std::string record_text(const mpz_class& i, int p) {
  return signed_field(int_text(i), p);
}
std::string record_text(double x, int p) { return signed_field(num_text(x), p); }
// Booleans and strings never begin with '-', so the precedence argument is ignored.
std::string record_text(bool b, int) { return b ? "True" : "False"; }
std::string record_text(std::string_view s, int) { return str_text(s); }
std::string record_text(const std::string& s, int) { return str_text(s); }
std::string record_text(const char* s, int) { return str_text(s); }

// Renders "Name {a = 1, b = 2}" from fields that are already rendered, and parenthesizes the whole
// at precedence 11 or higher. With no fields the result is "Name {}".
std::string record_named(
    int p, std::string_view name,
    const std::vector<std::pair<std::string_view, std::string>>& fields) {
  std::string out(name);
  out += " {";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ", ";
    out += fields[i].first;
    out += " = ";
    out += fields[i].second;
  }
  out += "}";
  return paren_if(p >= 11, std::move(out));
}

}  // namespace zemble
