/*
 * Turns render values into constructor-style text through record_ctor, and turns a Symbol into two
 * forms. One is the Drawing its definition's generic function builds from the symbol's numbers.
 * The other is a PostScript call of the definition's procedure. symbol_subroutine packs both into
 * one Subroutine, which operator== compares when the quick check fails.
 */
#include "zemble/render/document.hpp"

#include <algorithm>

#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"

namespace zemble::render {

std::string record_text(const RenderFormat& f, int p) {
  return std::visit(
      Overload{
          [&](const Format_PDF&) { return record_ctor(p, "Format_PDF"); },
          [&](const Format_PS&) { return record_ctor(p, "Format_PS"); },
          [&](const Format_EPS& e) { return record_ctor(p, "Format_EPS", e.page); },
          [&](const Format_SVG&) { return record_ctor(p, "Format_SVG"); },
      },
      f);
}

std::string record_text(const Color& c, int p) {
  return std::visit(
      Overload{
          [&](const Color_RGB& x) { return record_ctor(p, "Color_RGB", x.r, x.g, x.b); },
          [&](const Color_Gray& x) { return record_ctor(p, "Color_Gray", x.g); },
      },
      c);
}

std::string record_text(BaseFont f, int) {
  return f == BaseFont::TimesRoman ? "TimesRoman" : "Helvetica";
}

std::string record_text(const Font& f, int p) {
  return record_ctor(p, "Font", f.base, f.size);
}

// Writes one call line, e.g. an operand, two numbers and procedure f give "(operand) n1 n2 f" and
// a newline; the operand is copied verbatim.
void append_ps_call(std::string& out, const std::string* operand,
                    std::span<const double> numbers, std::string_view procedure) {
  if (operand) {
    out += '(';
    out += *operand;
    out += ") ";
  }
  for (double x : numbers) {
    append_fixed(out, x);
    out += ' ';
  }
  out += procedure;
  out += '\n';
}

void append_symbol_code(std::string& out, const Symbol& symbol) {
  const SymbolDef& def = *symbol.def;
  // A null operand pointer leaves out the parenthesized part; only the numbers from used() are
  // written.
  append_ps_call(out, def.has_operand ? &def.operand : nullptr, symbol.used(),
                 def.procedure);
}

void append_symbol_drawing(Drawing& out, const Symbol& symbol) {
  symbol.def->generic(symbol.numbers.data(), out);
}

Subroutine symbol_subroutine(const Symbol& symbol) {
  Subroutine sub;
  append_symbol_drawing(sub.drawing, symbol);
  std::string code;
  append_symbol_code(code, symbol);
  sub.custom.push_back(CustomDef{Language::PS, std::move(code)});
  return sub;
}

// Same definition and same used numbers is the quick match; otherwise both are expanded, so
// different definitions that give the same drawing and code still compare equal.
bool operator==(const Symbol& a, const Symbol& b) {
  const auto na = a.used();
  const auto nb = b.used();
  if (a.def == b.def && std::equal(na.begin(), na.end(), nb.begin(), nb.end()))
    return true;
  return symbol_subroutine(a) == symbol_subroutine(b);
}

// Built on the first call and then shared by every caller.
const Custom& custom() {
  static const Custom c{"zemble", ""};
  return c;
}

}  // namespace zemble::render
