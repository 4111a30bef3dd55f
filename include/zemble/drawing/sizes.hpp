// Sizes of a drawing as a reader of the finished document sees them: the
// whole drawing enlarged, the text in points, the widest gate label drawn
// at full size. They are turned into a style (sized_style) and a scale of
// the drawn document (scaled_document), so that every render format (PDF,
// PostScript, EPS, SVG) shows the same sizes.
//
// The default style draws wires 10 points apart, gate labels in 5 points and
// wire labels in 3; the paper sizes (paper_sizes) are for a figure of a
// paper at 100% zoom: wires 24 points apart, gate labels of 12 points (a
// gate box holds up to 60 points of label before it is shrunk) and wire
// labels and comments of 7.2 points.
#pragma once

#include <optional>
#include <string_view>

#include "zemble/drawing/style.hpp"
#include "zemble/render/document.hpp"

namespace zemble {

struct DrawingSizes {
  // The whole drawing enlarged by this factor: 2 draws wires 20 points
  // apart. Above 0.
  double scale = 1;
  // Gate labels in this many points of the finished document; the other
  // texts, the gate boxes and the room of wire labels and numbers keep
  // their proportion to it (wire labels and comments 0.6 of it). Above 0.
  std::optional<double> font_size;
  // The widest gate label drawn at full size, in points of the finished
  // document; a wider label is shrunk to it. Above 0.
  std::optional<double> gate_width;
  friend bool operator==(const DrawingSizes&, const DrawingSizes&) = default;
};

// Wires 24 points apart, gate labels of 12 points, gate labels up to 60
// points wide, wire labels of 7.2 points.
DrawingSizes paper_sizes();

// The sizes a user asks for: those of the named style ("default": the
// default sizes, "paper": paper_sizes), each size given replacing the
// style's. Another name is an Error: "unknown style "NAME" (default or
// paper)".
DrawingSizes requested_sizes(std::string_view style, std::optional<double> scale,
                             std::optional<double> font_size,
                             std::optional<double> gate_width);

// The style with the text sizes and the gate width of `sizes` (the scale
// is the document's: see scaled_document). A size that is not a number
// above 0 is an Error naming it.
FormatStyle sized_style(FormatStyle style, const DrawingSizes& sizes);

// The document with every page enlarged by `scale`: the page sizes and the
// drawing. A scale that is not a number above 0 is an Error.
render::Document scaled_document(render::Document document, double scale);

}  // namespace zemble
