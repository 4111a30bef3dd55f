#include "zemble/drawing/primitives.hpp"

#include <algorithm>

#include "ps_code.hpp"
#include "zemble/drawing/layout.hpp"
#include "zemble/render/metrics.hpp"
#include "zemble/text.hpp"

namespace zemble {

namespace drawing_detail {

std::string ps_code(const std::string* label, std::initializer_list<double> numbers,
                    std::string_view procedure) {
  std::string out;
  if (label) {
    out += '(';
    out += *label;
    out += ") ";
  }
  for (double x : numbers) {
    append_fixed(out, x);
    out += ' ';
  }
  out += procedure;
  out += '\n';
  return out;
}

}  // namespace drawing_detail

using drawing_detail::append;
using drawing_detail::custom_step;
using drawing_detail::ps_code;
using drawing_detail::steps;
using namespace render;

namespace {

// The custom code of a labelled symbol: the label escaped, then the numbers.
std::string labelled_code(std::string_view label, std::initializer_list<double> numbers,
                          std::string_view procedure) {
  const std::string escaped = ps_escape(label);
  return ps_code(&escaped, numbers, procedure);
}

// The centred gate label of a box or an oval of label width w.
TextBox gate_text(const FormatStyle& s, std::string_view label, double w, double x,
                  double y) {
  return TextBox{Alignment::Center, s.gatefont, s.foregroundcolor, x - w / 2,         y,
                 x + w / 2,         y,          s.stringbase,      std::string(label)};
}

Drawing circgate_drawing(const FormatStyle& s, std::string_view label, double x,
                         double y) {
  const double w = gate_label_width(s, label);
  return {Oval{x, y, (w + s.gatepad) / 2, 0.4 * s.gateheight},
          FillStroke{s.backgroundcolor}, gate_text(s, label, w, x, y)};
}

Rectangle gate_rectangle(const FormatStyle& s, double w, double x, double y) {
  return Rectangle{x - (w + s.gatepad) / 2, y - s.gateheight / 2, w + s.gatepad,
                   s.gateheight};
}

// The label of a termination: left-aligned, starting gatepad/2 right of x.
TextBox term_text(const FormatStyle& s, std::string_view label, double x, double y) {
  return TextBox{Alignment::Left,
                 s.gatefont,
                 s.foregroundcolor,
                 x + s.gatepad / 2,
                 y,
                 x + s.xoff / 2 - s.gatepad / 2,
                 y,
                 s.stringbase,
                 std::string(label)};
}

}  // namespace

std::string ps_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

double gate_label_width(const FormatStyle& style, std::string_view label) {
  const double w =
      style.gatefont.size * string_metric(metric_of(style.gatefont.base), label);
  return std::min(w, style.maxgatelabelwidth);
}

Step render_not(const FormatStyle& s, double x, double y) {
  const double r = s.oplusradius;
  Drawing d = steps(Arc{x, y, r, 0, 360, false}, FillStroke{s.backgroundcolor});
  d.reserve(4);
  append(d, render_line(x - r, y, x + r, y));
  append(d, render_line(x, y - r, x, y + r));
  return custom_step(std::move(d), ps_code(nullptr, {x, y}, "oplus"));
}

Step render_swap(const FormatStyle& s, double x, double y) {
  const double r = s.crossradius;
  Drawing d = render_line(x - r, y - r, x + r, y + r);
  append(d, render_line(x - r, y + r, x + r, y - r));
  return custom_step(std::move(d), ps_code(nullptr, {x, y}, "cross"));
}

Step render_dot(const FormatStyle& s, double x, double y) {
  return custom_step(
      steps(Arc{x, y, s.dotradius, 0, 360, false}, Fill{s.foregroundcolor}),
      ps_code(nullptr, {x, y}, "dot"));
}

Step render_circle(const FormatStyle& s, double x, double y) {
  return custom_step(
      {Arc{x, y, s.dotradius, 0, 360, false}, FillStroke{s.backgroundcolor}},
      ps_code(nullptr, {x, y}, "circ"));
}

Step render_bar(const FormatStyle& s, double x, double y) {
  return custom_step(
      {Rectangle{x - s.barwidth / 2, y - s.barheight / 2, s.barwidth, s.barheight},
       Fill{s.foregroundcolor}},
      ps_code(nullptr, {x, y}, "bar"));
}

Step render_dbar(const FormatStyle& s, double x, double y) {
  Drawing d = steps(Translate{x + s.barwidth / 2, y}, Scale{s.dwidth, s.dheight},
                    Moveto{-1, -0.5}, Arc{-0.5, 0, 0.5, -90, 90, true}, Lineto{-1, 0.5},
                    ClosePath{}, Fill{s.foregroundcolor});
  return custom_step(steps(Block{std::move(d)}), ps_code(nullptr, {x, y}, "dbar"));
}

Step render_init(const FormatStyle& s, std::string_view label, double x, double y) {
  return custom_step(
      {render_bar(s, x, y), TextBox{Alignment::Right, s.gatefont, s.foregroundcolor,
                                    x - s.xoff / 2 + s.gatepad / 2, y, x - s.gatepad / 2,
                                    y, s.stringbase, std::string(label)}},
      labelled_code(label, {x, y}, "init"));
}

Step render_term(const FormatStyle& s, std::string_view label, double x, double y) {
  return custom_step(steps(render_bar(s, x, y), term_text(s, label, x, y)),
                     labelled_code(label, {x, y}, "term"));
}

Step render_dterm(const FormatStyle& s, std::string_view label, double x, double y) {
  return custom_step(steps(render_dbar(s, x, y), term_text(s, label, x, y)),
                     labelled_code(label, {x, y}, "dterm"));
}

Step render_namedgate(const FormatStyle& s, std::string_view name, bool inverse, double x,
                      double y) {
  std::string label(name);
  if (inverse) label += '*';
  const double w = gate_label_width(s, label);
  Drawing d = steps(gate_rectangle(s, w, x, y), FillStroke{s.backgroundcolor},
                    gate_text(s, label, w, x, y));
  return custom_step(std::move(d), labelled_code(label, {x, y}, "gate"));
}

Step render_circgate(const FormatStyle& s, std::string_view label, double x, double y) {
  return custom_step(circgate_drawing(s, label, x, y),
                     labelled_code(label, {x, y}, "circgate"));
}

Step render_gphasegate(const FormatStyle& s, std::string_view label, double x, double y) {
  return custom_step(circgate_drawing(s, label, x, y - 0.5),
                     labelled_code(label, {x, y}, "gphase"));
}

Step render_blankgate(const FormatStyle& s, std::string_view label, double x, double y) {
  const double w = gate_label_width(s, label);
  return custom_step(steps(gate_rectangle(s, w, x, y), FillStroke{s.backgroundcolor}),
                     labelled_code(label, {x, y}, "box"));
}

Step render_label(const FormatStyle& s, bool text_is_empty, std::string_view label,
                  double x, double y) {
  const double yl = y + s.coffs / 2;
  const double m = s.maxlabelwidth;
  TextBox t =
      text_is_empty
          ? TextBox{Alignment::Center,
                    s.labelfont,
                    s.labelcolor,
                    x - m,
                    yl,
                    x + m,
                    yl,
                    -0.5,
                    std::string(label)}
          : TextBox{Alignment::Left,   s.labelfont, s.labelcolor, x, yl, x + m, yl, -0.5,
                    std::string(label)};
  return custom_step(steps(std::move(t)),
                     labelled_code(label, {x, yl}, text_is_empty ? "clabel" : "rlabel"));
}

Step render_comment(const FormatStyle& s, bool no_labels, std::string_view text, double x,
                    double y, double maxh) {
  const double base = no_labels ? 0.15 : -0.25;
  const double b = (no_labels ? -0.15 : 0.25) * s.commentfont.size;
  return custom_step(steps(TextBox{Alignment::Right, s.commentfont, s.commentcolor, x,
                                   y - maxh, x, y + 0.4, base, std::string(text)}),
                     labelled_code(text, {x, y, maxh, b}, "comment"));
}

Step render_number(const FormatStyle& s, std::int64_t n, bool right_side, double x,
                   double y) {
  const std::string text = int_text(n);
  const double m = s.maxnumberwidth;
  TextBox t =
      right_side
          ? TextBox{Alignment::Left,
                    s.numberfont,
                    s.numbercolor,
                    x + 0.2,
                    y,
                    x + 0.2 + m,
                    y,
                    s.stringbase,
                    text}
          : TextBox{
                Alignment::Right, s.numberfont, s.numbercolor, x - 0.2 - m, y, x - 0.2, y,
                s.stringbase,     text};
  return custom_step(steps(std::move(t)),
                     labelled_code(text, {x, y}, right_side ? "rnumber" : "lnumber"));
}

}  // namespace zemble
