#include "zemble/render/document.hpp"

#include "zemble/services.hpp"
#include "zemble/text.hpp"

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

const Custom& custom() {
  static const Custom c{"zemble", ""};
  return c;
}

}  // namespace zemble::render
