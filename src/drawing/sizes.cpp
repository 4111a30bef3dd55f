#include "zemble/drawing/sizes.hpp"

#include <algorithm>
#include <cmath>

#include "zemble/core/circuit.hpp"
#include "zemble/core/text.hpp"

namespace zemble {

namespace {

// A size above 0, or an Error naming it.
double checked(double value, const char* what) {
  if (!(value > 0) || !std::isfinite(value))
    throw Error(std::string("drawing ") + what + " must be a number above 0, not " +
                num_text(value));
  return value;
}

// Sizes in units of the drawing: 10 points enlarged by the scale.
double in_units(double points, double scale) { return points / (10 * scale); }

}  // namespace

DrawingSizes paper_sizes() { return DrawingSizes{2.4, 12.0, 60.0}; }

DrawingSizes requested_sizes(std::string_view style, std::optional<double> scale,
                             std::optional<double> font_size,
                             std::optional<double> gate_width) {
  DrawingSizes sizes;
  if (style == "paper")
    sizes = paper_sizes();
  else if (style != "default")
    throw Error("unknown style \"" + std::string(style) + "\" (default or paper)");
  if (scale) sizes.scale = *scale;
  if (font_size) sizes.font_size = font_size;
  if (gate_width) sizes.gate_width = gate_width;
  return sizes;
}

FormatStyle sized_style(FormatStyle style, const DrawingSizes& sizes) {
  const double scale = checked(sizes.scale, "scale");
  if (sizes.font_size) {
    const FormatStyle defaults = defaultStyle(style.renderformat);
    // The factor of the gate font over the default one; the others follow.
    const double f =
        in_units(checked(*sizes.font_size, "font size"), scale) / defaults.gatefont.size;
    style.gatefont.size = defaults.gatefont.size * f;
    style.commentfont.size = defaults.commentfont.size * f;
    style.labelfont.size = defaults.labelfont.size * f;
    style.numberfont.size = defaults.numberfont.size * f;
    style.maxlabelwidth = defaults.maxlabelwidth * f;
    style.maxnumberwidth = defaults.maxnumberwidth * f;
    style.maxgatelabelwidth = defaults.maxgatelabelwidth * f;
    style.gatepad = defaults.gatepad * f;
    style.stringbase = defaults.stringbase * f;
    // Wires are one unit apart: a box stays clear of its neighbours.
    style.gateheight = std::min(defaults.gateheight * f, 0.9);
  }
  if (sizes.gate_width)
    style.maxgatelabelwidth = in_units(checked(*sizes.gate_width, "gate width"), scale);
  // Columns are xoff apart: the widest box keeps a gap to the next column,
  // as in the default style (1.1 + 0.3 + 0.1 = 1.5).
  if (sizes.font_size || sizes.gate_width)
    style.xoff = std::max(style.xoff, style.maxgatelabelwidth + style.gatepad + 0.1);
  return style;
}

render::Document scaled_document(render::Document document, double scale) {
  checked(scale, "scale");
  if (scale == 1) return document;
  for (render::Page& page : document) {
    page.width *= scale;
    page.height *= scale;
    render::Drawing drawing{render::Scale{scale, scale}};
    drawing.push_back(render::Block{std::move(page.drawing)});
    page.drawing = std::move(drawing);
  }
  return document;
}

}  // namespace zemble
