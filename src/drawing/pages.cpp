#include "zemble/drawing/pages.hpp"

#include "zemble/drawing/gates.hpp"
#include "zemble/drawing/layout.hpp"
#include "zemble/services.hpp"
#include "zemble/text.hpp"

namespace zemble {

using namespace render;

Document page_of_ocircuit(const FormatStyle& style, const std::optional<BoxId>& id,
                          const OCircuit& oc) {
  const Circuit& c = oc.circuit;
  const std::int64_t n = c.wire_count;
  const ColumnLayout layout = assign_x_coordinates(style, c.gates, 0.0);
  const double xend = layout.xend;
  const Rows rows(n, id ? "subroutine " + string_of_boxid(*id) : "the main circuit");
  const double height = static_cast<double>(n);

  GateDrawing body = render_gates(style, initial_xarity(style, c.inputs), c.gates, layout,
                                  rows, height + 0.3);
  Drawing inputs = render_ordering(style, -style.xoff, rows, false, oc.input_wires);
  Drawing outputs = render_ordering(style, xend, rows, true, oc.output_wires);

  Drawing d;
  d.reserve(5 + body.lines.size() + body.symbols.size() + inputs.size() + outputs.size());
  if (id) d.push_back(render::Comment{"drawing commands for " + string_of_boxid(*id)});
  d.push_back(Scale{10, 10});
  d.push_back(Translate{style.xoff + 1, 1});
  d.push_back(SetLineWidth{style.linewidth});
  if (id)
    d.push_back(TextBox{Alignment::Left, style.gatefont, style.foregroundcolor,
                        -style.xoff, height - 0.25, xend, height - 0.25, style.stringbase,
                        "Subroutine " + string_of_boxid(*id) + ":"});
  for (Drawing* part : {&body.lines, &body.symbols, &inputs, &outputs}) {
    d.insert(d.end(), std::make_move_iterator(part->begin()),
             std::make_move_iterator(part->end()));
    Drawing().swap(*part);
  }
  // The page is moved into the document: a braced list would copy it.
  Document doc;
  doc.push_back(Page{(xend + style.xoff + 2) * 10, (height + 1) * 10, std::move(d)});
  return doc;
}

Document render_bcircuit(const FormatStyle& style, const BCircuit& bc) {
  Document doc = page_of_ocircuit(style, std::nullopt, OCircuit{{}, bc.circuit, {}});
  for (const auto& [id, def] : bc.subroutines) {
    Document page = page_of_ocircuit(style, id, def->body);
    doc.push_back(std::move(page.front()));
  }
  return doc;
}

Document render_dbcircuit(const FormatStyle& style, const ErrMsgFn& errmsg,
                          const DBCircuit<Unit>& circuit) {
  return render_bcircuit(
      style,
      bcircuit_of_static_dbcircuit(
          errmsg_prefix("operation not permitted during graphical rendering: ", errmsg),
          circuit));
}

std::string ps_parameters(const FormatStyle& s) {
  std::string out = "% some parameters\n";
  append_fixed(out, s.linewidth);
  out += " setlinewidth\n";
  const std::pair<const char*, double> values[] = {
      {"gatepad", s.gatepad},
      {"gateheight", s.gateheight},
      {"stringbase", s.stringbase},
      {"dotradius", s.dotradius},
      {"oplusradius", s.oplusradius},
      {"crossradius", s.crossradius},
      {"barwidth", s.barwidth},
      {"barheight", s.barheight},
      {"dwidth", s.dwidth},
      {"dheight", s.dheight},
      {"maxgatelabelwidth", s.maxgatelabelwidth},
      {"maxlabelwidth", s.maxlabelwidth},
      {"maxnumberwidth", s.maxnumberwidth},
  };
  for (const auto& [name, value] : values) {
    out += '/';
    out += name;
    out += ' ';
    append_fixed(out, value);
    out += " def\n";
  }
  out +=
      "/gatefont { /Times-Roman findfont .5 scalefont setfont } def\n"
      "/labelfont { /Times-Roman findfont .3 scalefont setfont } def\n"
      "/commentfont { /Times-Roman findfont .3 scalefont setfont } def\n"
      "/numberfont { /Times-Roman findfont .5 scalefont setfont } def\n"
      "/labelcolor { 0 0 1 setrgbcolor } def\n"
      "/commentcolor { 1 0.2 0.2 setrgbcolor } def\n"
      "/numbercolor { 0 0.7 0 setrgbcolor } def\n";
  return out;
}

// Each procedure keeps the graphics state it was called in: translations,
// scales, fonts and colours are undone by grestore. "fill white" is
// "gsave 1 setgray fill grestore", which keeps the path for the stroke.
// A label is measured in its font (w); a label too wide is shown scaled by
// 1/f so that it fits its room.
const std::string& ps_subroutines() {
  static const std::string text =
      "% subroutine definitions\n"
      // x0 y0 x1 y1
      "/line { newpath 4 2 roll moveto lineto stroke } bind def\n"
      "/dashedline { gsave [0.3 0.2] 0.15 setdash newpath 4 2 roll moveto lineto stroke "
      "grestore } bind def\n"
      // W H: the path of a rectangle centred on the origin, clockwise from
      // its top-left corner.
      "/rect { newpath 2 copy 2 div exch -2 div exch moveto exch dup 0 rlineto exch neg "
      "0 "
      "exch rlineto neg 0 rlineto closepath } bind def\n"
      // W H: the ellipse is built in scaled coordinates and stroked in the
      // caller's, so that its outline has the page's line width.
      "/oval { gsave newpath matrix currentmatrix 3 1 roll 2 div exch 2 div exch scale 0 "
      "0 1 "
      "0 360 arc setmatrix gsave 1 setgray fill grestore stroke grestore } bind def\n"
      // x y
      "/dot { newpath dotradius 0 360 arc fill } bind def\n"
      "/circ { newpath dotradius 0 360 arc gsave 1 setgray fill grestore stroke } bind "
      "def\n"
      "/oplus { gsave translate newpath 0 0 oplusradius 0 360 arc gsave 1 setgray fill "
      "grestore stroke 0 oplusradius neg 0 oplusradius line oplusradius neg 0 "
      "oplusradius 0 "
      "line grestore } bind def\n"
      "/cross { gsave translate crossradius neg dup crossradius dup line crossradius neg "
      "crossradius crossradius crossradius neg line grestore } bind def\n"
      "/bar { gsave translate barwidth barheight rect fill grestore } bind def\n"
      "/dbar { gsave exch barwidth 2 div add exch translate dwidth dheight scale newpath "
      "-1 "
      "-0.5 moveto -0.5 0 0.5 -90 90 arc -1 0.5 lineto closepath fill grestore } bind "
      "def\n"
      // (s) x y
      "/box { gsave translate gatefont stringwidth pop gatepad add gateheight rect gsave "
      "1 "
      "setgray fill grestore stroke grestore } bind def\n"
      "/gate { gsave translate gatefont dup stringwidth pop dup maxgatelabelwidth div 1 "
      "max "
      "2 copy div gatepad add gateheight rect gsave 1 setgray fill grestore stroke 1 "
      "exch div "
      "dup scale -2 div stringbase -2 div moveto show grestore } bind def\n"
      "/circgate { gsave translate gatefont dup stringwidth pop dup maxgatelabelwidth "
      "div 1 "
      "max 2 copy div gatepad add gateheight 0.8 mul oval 1 exch div dup scale -2 div "
      "stringbase -2 div moveto show grestore } bind def\n"
      "/gphase { gsave translate 0 -0.5 circgate grestore } bind def\n"
      "/init { gsave translate gatefont dup stringwidth pop dup gatepad add dup -2 div 0 "
      "translate 2 div 0 bar -2 div stringbase -2 div moveto show grestore } bind def\n"
      "/term { gsave translate gatefont dup stringwidth pop dup gatepad add dup 2 div 0 "
      "translate -2 div 0 bar -2 div stringbase -2 div moveto show grestore } bind def\n"
      "/dterm { gsave translate gatefont dup stringwidth pop dup gatepad add dup 2 div 0 "
      "translate -2 div 0 dbar -2 div stringbase -2 div moveto show grestore } bind def\n"
      // (s) x y maxh b: the text ends 0.4 above y, aligned to its end.
      "/comment { gsave commentfont commentcolor 5 1 roll 1 index exch sub exch 0.4 add "
      "2 "
      "index exch 1.0 7 -1 roll textbox grestore } bind def\n"
      "/clabel { gsave translate labelfont dup stringwidth pop dup maxlabelwidth 2 mul "
      "div 1 "
      "max 0 0.15 translate 1 exch div dup scale labelcolor -2 div 0 moveto show "
      "grestore } "
      "bind def\n"
      "/rlabel { gsave translate labelfont dup stringwidth pop dup maxlabelwidth div 1 "
      "max 0 "
      "0.15 translate 1 exch div dup scale labelcolor pop 0 0 moveto show grestore } "
      "bind "
      "def\n"
      "/lnumber { gsave translate numberfont dup stringwidth pop dup maxnumberwidth div "
      "1 "
      "max -0.2 -0.15 translate 1 exch div dup scale numbercolor neg 0 moveto show "
      "grestore "
      "} bind def\n"
      "/rnumber { gsave translate numberfont dup stringwidth pop dup maxnumberwidth div "
      "1 "
      "max 0.2 -0.15 translate 1 exch div dup scale numbercolor pop 0 0 moveto show "
      "grestore "
      "} bind def\n";
  return text;
}

Custom drawing_custom(const FormatStyle& style) {
  return Custom{"Zemble", ps_parameters(style) + ps_subroutines()};
}

}  // namespace zemble
