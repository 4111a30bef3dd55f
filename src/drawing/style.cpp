/*
 * Makes the default style of each render format and writes any style out as a named record.
 * defaultStyle changes only the format of a default-constructed style. pdf, ps and eps each build
 * their style once, on first call, as a function-local static and return a reference to it, so
 * every caller shares that object for the rest of the run. record_text lists the fields by name in
 * a fixed order.
 */
#include "zemble/drawing/style.hpp"

#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"

namespace zemble {

// Every field except renderformat keeps its member initialiser; sized_style scales the fonts and
// widths relative to these values.
FormatStyle defaultStyle(RenderFormat format) {
  FormatStyle s;
  s.renderformat = format;
  return s;
}

const FormatStyle& pdf() {
  // The static is built on the first call only, and C++ makes that first initialisation happen
  // once even when several threads call at the same time.
  static const FormatStyle s = defaultStyle(Format_PDF{});
  return s;
}

const FormatStyle& ps() {
  static const FormatStyle s = defaultStyle(Format_PS{});
  return s;
}

const FormatStyle& eps() {
  static const FormatStyle s = defaultStyle(Format_EPS{1});
  return s;
}

std::string record_text(const FormatStyle& s, int p) {
  // Each field is written with 0, and the p given is passed only to record_named for the record as
  // a whole.
  auto t = [](const auto& v) { return record_text(v, 0); };
  // The order of this list is the order of the output text; a FormatStyle field appears in the
  // text only if it is listed here.
  return record_named(p, "FormatStyle",
                      {
                          {"renderformat", t(s.renderformat)},
                          {"backgroundcolor", t(s.backgroundcolor)},
                          {"foregroundcolor", t(s.foregroundcolor)},
                          {"linewidth", t(s.linewidth)},
                          {"coffs", t(s.coffs)},
                          {"dotradius", t(s.dotradius)},
                          {"oplusradius", t(s.oplusradius)},
                          {"xoff", t(s.xoff)},
                          {"gatepad", t(s.gatepad)},
                          {"gateheight", t(s.gateheight)},
                          {"crossradius", t(s.crossradius)},
                          {"stringbase", t(s.stringbase)},
                          {"barwidth", t(s.barwidth)},
                          {"barheight", t(s.barheight)},
                          {"dwidth", t(s.dwidth)},
                          {"dheight", t(s.dheight)},
                          {"maxgatelabelwidth", t(s.maxgatelabelwidth)},
                          {"maxlabelwidth", t(s.maxlabelwidth)},
                          {"maxnumberwidth", t(s.maxnumberwidth)},
                          {"gatefont", t(s.gatefont)},
                          {"commentfont", t(s.commentfont)},
                          {"commentcolor", t(s.commentcolor)},
                          {"labelfont", t(s.labelfont)},
                          {"labelcolor", t(s.labelcolor)},
                          {"numberfont", t(s.numberfont)},
                          {"numbercolor", t(s.numbercolor)},
                          {"subroutineshape", t(s.subroutineshape)},
                      });
}

}  // namespace zemble
