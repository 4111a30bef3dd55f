// Folding wide drawings. Unfolded, a circuit is drawn on one page as wide as
// its gates need: a circuit of a few thousand gates gives a page tens of
// metres wide. Folded at k columns, each page of the drawing (the main
// circuit's and each subroutine's) becomes a sequence of pages, its bands,
// each holding at most k columns of gates, left to right; the pages follow
// one another in the document (PDF and PostScript pages, SVG pictures one
// below the other).
//
// - The cut falls between two columns. Every gate lies in one column of the
//   uniform grid, so no gate is ever cut in two; a column holds all its
//   gates, and a wide gate that opens the column after the last one of a
//   band starts the next band.
// - The wires that exist at a cut are drawn to the right end of the band
//   before it and from the left end of the band after it, each with its kind
//   there (a single line for a qubit, a double line for a bit); a wire that
//   ends or changes kind further on does so where its gate is.
// - Both ends of a cut (the right end of a band and the left end of the
//   next) are marked with short dashed vertical lines in the margins, from
//   0.2 to 0.9 above the top wire and below the bottom one (the prolog's
//   dashedline in PostScript).
// - Every band after the first tells which wire is which: each wire alive at
//   its left end carries, just above it, its latest wire label (from a
//   comment with labels; a wire that ended and began again has none) or else
//   its wire number, in the label font and colour. On a subroutine page the
//   numbers of the inputs still alive repeat on the left of every band, the
//   outputs are numbered right of the last band, and the heading says which
//   part of how many the band is.
//
// Each band is drawn exactly as the drawing of its gates alone would be (the
// same columns and page frame, (xend + xoff + 2) x 10 points wide), so a
// drawing that fits in one band is its unfolded page, byte for byte. The fold
// is off by default, and the style record does not hold it: it is an
// argument of the drawing entry points beside the style.
//
// FoldToPaper picks the widest band that fits a landscape page of both A4
// (842 x 595 points) and US letter (792 x 612 points), that is 792 points:
// 50 columns in the default style. The height of a page follows the number
// of wires (10 points per wire and 10 more); up to 58 wires fit the paper.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/drawing/fold_options.hpp"
#include "zemble/drawing/style.hpp"
#include "zemble/render/document.hpp"

namespace zemble {

// The width of a landscape page that fits both A4 and US letter, in points.
inline constexpr double paper_width = 792.0;

// The most columns whose band page is at most paper_width points wide in the
// style (at least 1).
std::int64_t paper_columns(const FormatStyle& style);

// The columns per band of a fold in the style: 0 when not folded. A fold of
// fewer than 1 column is an Error.
std::int64_t fold_columns(const FormatStyle& style, const Fold& fold);

// One band of a folded gate list: gates [first, last) of the list, their x
// inside the band (starting at 0 as on an unfolded page) and the band's xend.
struct Band {
  std::size_t first = 0;
  std::size_t last = 0;
  double xend = 0.0;
};
struct FoldedLayout {
  std::vector<Band> bands;  // at least one, the first starting at gate 0
  std::vector<double> x;    // x[i]: the x of gate i inside its band
};

// Lays the gates out in bands of at most `columns` columns (columns >= 1).
// The gates of one band are laid out as if they were drawn alone.
FoldedLayout fold_layout(const FormatStyle& style, std::span<const Gate> gates,
                         std::int64_t columns);

// The mark of a cut: a dashed vertical line from (x, y0) up to (x, y1),
// dashes 0.3 long and 0.2 apart starting half a dash in, as the prolog's
// dashedline draws "x y0 x y1 dashedline" in PostScript.
render::Drawing render_cut(double x, double y0, double y1);

}  // namespace zemble
