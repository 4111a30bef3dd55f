#include "output.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <numbers>

#include "zemble/core/circuit.hpp"
#include "zemble/core/text.hpp"

namespace zemble::render::detail {

namespace {

// The digit pairs 00 to 99.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// n / 10^6 in positional digits, without the trailing zeros of the fraction
// (and without the point when nothing is left of it); n = 0 is "0".
void append_millionths(std::string& out, std::int64_t n) {
  char buf[32];
  char* const end = buf + sizeof buf;
  char* p = end;
  const bool negative = n < 0;
  auto u = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::uint64_t whole = u / 1000000;
  auto fraction = static_cast<unsigned>(u % 1000000);
  if (fraction) {
    // Six digits, two at a time, then the trailing zeros dropped.
    for (int i = 0; i < 3; ++i, fraction /= 100) {
      p -= 2;
      std::memcpy(p, digit_pairs + 2 * (fraction % 100), 2);
    }
    char* last = end;
    while (last[-1] == '0') --last;
    std::memmove(p + (end - last), p, static_cast<std::size_t>(last - p));
    p += end - last;
    *--p = '.';
  }
  while (whole >= 100) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * (whole % 100), 2);
    whole /= 100;
  }
  if (whole >= 10) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * whole, 2);
  } else {
    *--p = static_cast<char>('0' + whole);
  }
  if (negative) *--p = '-';
  out.append(p, end);
}

// Whether the positive integer has at most six digits once its trailing
// zeros are dropped.
bool six_digits(std::uint64_t u) {
  if (u == 0) return true;
  while (u % 10 == 0) u /= 10;
  return u < 1000000;
}

}  // namespace

void append_number(std::string& out, double x) {
  // Six decimals at most: finer steps are far below anything a page shows,
  // and they keep the rounding noise of computed coordinates (1e-16 for a
  // zero) out of the file.
  const double micro = std::round(x * 1e6);
  // The common case without the general conversion: a value below 2^24
  // whose six decimals hold at most six significant digits is the one
  // decimal of at most six digits that reads back as its float, so those
  // digits are the shortest ones.
  if (std::fabs(micro) < 16777216e6) {
    const auto n = static_cast<std::int64_t>(micro);
    if (six_digits(n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n))) {
      append_millionths(out, n);
      return;
    }
  }
  auto f = static_cast<float>(micro / 1e6);
  if (!std::isfinite(x) || !std::isfinite(f)) {
    throw Error("cannot write the number " + num_text(x) +
                " into a document: coordinates, sizes and colours must be finite and "
                "below 1e38");
  }
  if (f == 0) f = 0;  // no "-0"
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

void append_decimal(std::string& out, double x) {
  const double micro = std::round(x * 1e6);
  if (std::fabs(micro) < 1e15) {
    append_millionths(out, static_cast<std::int64_t>(micro));
  } else {
    append_number(out, x);
  }
}

void append_color_operator(std::string& out, const Color& c, std::string_view rgb,
                           std::string_view gray) {
  if (const auto* x = std::get_if<Color_RGB>(&c)) {
    append_numbers(out, x->r, x->g, x->b);
    out += rgb;
  } else {
    append_numbers(out, std::get<Color_Gray>(c).g);
    out += gray;
  }
  out += ' ';
}

void append_string_literal(std::string& out, std::string_view bytes) {
  out += '(';
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      out += '\\';
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    }
  }
  out += ')';
}

void append_glyph_runs(std::string& out, const std::vector<GlyphRun>& runs,
                       const Font& font, const RunSyntax& syntax) {
  for (const GlyphRun& run : runs) {
    out += run.font == GlyphFont::Symbol      ? syntax.symbol
           : font.base == BaseFont::Helvetica ? syntax.helvetica
                                              : syntax.times;
    append_number(out, font.size);
    out += syntax.between;
    append_string_literal(out, run.codes);
    out += syntax.after;
  }
}

std::vector<Point> arc_beziers(double cx, double cy, double r, double a0, double a1) {
  constexpr double deg = std::numbers::pi / 180;
  // Counterclockwise: the end angle is brought to at most one turn above the
  // start, as PostScript does.
  if (a1 < a0) a1 += 360 * std::ceil((a0 - a1) / 360);
  double sweep = (a1 - a0) * deg;
  int pieces = std::max(1, static_cast<int>(std::ceil(sweep / (std::numbers::pi / 2))));
  double step = sweep / pieces;
  double k = 4.0 / 3.0 * std::tan(step / 4);  // handle length of a unit arc
  std::vector<Point> p;
  p.reserve(1 + 3 * static_cast<std::size_t>(pieces));
  double t = a0 * deg;
  p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
  for (int i = 0; i < pieces; ++i) {
    double u = t + step;
    p.push_back({cx + r * (std::cos(t) - k * std::sin(t)),
                 cy + r * (std::sin(t) + k * std::cos(t))});
    p.push_back({cx + r * (std::cos(u) + k * std::sin(u)),
                 cy + r * (std::sin(u) - k * std::cos(u))});
    p.push_back({cx + r * std::cos(u), cy + r * std::sin(u)});
    t = u;
  }
  if (sweep > 0) p.back() = {cx + r * std::cos(a1 * deg), cy + r * std::sin(a1 * deg)};
  return p;
}

std::vector<Point> oval_beziers(double cx, double cy, double rx, double ry) {
  std::vector<Point> p = arc_beziers(0, 0, 1, 0, 360);
  for (Point& q : p) q = {cx + rx * q.x, cy + ry * q.y};
  return p;
}

double alignment_fraction(Alignment a) {
  switch (a) {
    case Alignment::Left:
      return 0;
    case Alignment::Center:
      return 0.5;
    case Alignment::Right:
      return 1;
  }
  return 0;
}

TextPlacement place_text(const TextBox& t, double width) {
  TextPlacement p;
  double dx = t.x1 - t.x0, dy = t.y1 - t.y0;
  double len = std::hypot(dx, dy);
  double w = width * t.font.size;
  if (len > 0) {
    p.cos = dx / len;
    p.sin = dy / len;
    if (w > len) p.scale = len / w;
  }
  // Along the segment: the free length before the text; across it: the
  // baseline base x size below, both shrunk with the text.
  double along = alignment_fraction(t.alignment) * (len - w * p.scale);
  double across = -t.base * t.font.size * p.scale;
  p.x = t.x0 + along * p.cos - across * p.sin;
  p.y = t.y0 + along * p.sin + across * p.cos;
  return p;
}

void check_page_size(const Page& page, std::size_t number) {
  if (!(std::isfinite(page.width) && std::isfinite(page.height) && page.width >= 0 &&
        page.height >= 0)) {
    throw Error("page " + std::to_string(number) + " has the impossible size " +
                num_text(page.width) + " x " + num_text(page.height) + " points");
  }
}

}  // namespace zemble::render::detail
