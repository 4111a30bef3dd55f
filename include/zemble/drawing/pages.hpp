// Circuit drawings as documents: one page per circuit (the main circuit,
// then each boxed subroutine in BoxId order), and the PostScript prolog that
// the PostScript and EPS writers put before the pages: a parameter section
// taken from the style and a procedure section that the symbols' code lines
// call.
//
// A page is scaled by 10 before anything is drawn: one drawing unit is 10
// points. It is (xend + xoff + 2) x 10 points wide and (n + 1) x 10 points
// high for a circuit of n wires, the bottom wire one unit above the lower
// edge. Comments run up the page along their column and end 0.4 above the
// top wire; when a comment's text is longer than n + 0.4 units, the page
// reaches further down by the difference (the wires move up by as much), so
// that the text lies on the page at its full size.
//
// Folded (fold.hpp), each of these pages becomes the pages of its bands, in
// the same order.
#pragma once

#include <optional>
#include <string>

#include "zemble/core/circuit.hpp"
#include "zemble/drawing/fold.hpp"
#include "zemble/drawing/style.hpp"
#include "zemble/render/document.hpp"

namespace zemble {

// The one-page document of a circuit with its input and output orders. With
// a BoxId it is a subroutine page: a heading names the subroutine and the
// inputs and outputs are numbered in their order.
render::Document page_of_ocircuit(const FormatStyle& style,
                                  const std::optional<BoxId>& id,
                                  const OCircuit& circuit);

// The pages of a circuit folded: a page per band, or the one page of
// page_of_ocircuit when the fold is off or the circuit fits in one band.
render::Document pages_of_ocircuit(const FormatStyle& style,
                                   const std::optional<BoxId>& id,
                                   const OCircuit& circuit, const Fold& fold);

// The main circuit's page, then a page per subroutine in ascending BoxId
// order; folded, the pages of each.
render::Document render_bcircuit(const FormatStyle& style, const BCircuit& circuit,
                                 const Fold& fold = NoFold{});

// The same for a dynamic circuit, made static first. A circuit that reads a
// bit at run time cannot be drawn: the error is errmsg of "operation not
// permitted during graphical rendering: " and the description of the read.
render::Document render_dbcircuit(const FormatStyle& style, const ErrMsgFn& errmsg,
                                  const DBCircuit<Unit>& circuit,
                                  const Fold& fold = NoFold{});

// The parameter section of the prolog: "% some parameters", the line width
// and the geometric constants of the style, then the fixed fonts and colours
// of the texts.
std::string ps_parameters(const FormatStyle& style);

// The procedure section of the prolog: "% subroutine definitions", then one
// procedure per line (line, dashedline, rect, oval, dot, circ, oplus, cross,
// bar, dbar, box, gate, circgate, gphase, init, term, dterm, comment, clabel,
// rlabel, lnumber, rnumber).
const std::string& ps_subroutines();

// The customization of a drawn document: the creator "Zemble" and the prolog
// of the style (parameters, then procedures).
render::Custom drawing_custom(const FormatStyle& style);

}  // namespace zemble
