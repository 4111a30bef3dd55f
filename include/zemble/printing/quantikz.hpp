/// @file
/// A circuit as LaTeX for the quantikz package: the drawing's grid written as
/// quantikz matrices, so that a paper typesets it in its own fonts.
///
/// The columns and the fold are the drawing's own (drawing/drawn_layout.hpp): row r is
/// wire r, a gate's column is its column in the drawing, and a folded drawing gives one
/// quantikz environment per band, cut where the drawing cuts. The main circuit comes
/// first, then each subroutine under a line "Subroutine NAME, shape S:", its inputs
/// numbered on the left (\\lstick) and its outputs on the right (\\rstick), as on the
/// drawing's pages. The main circuit's wires are labelled on the left by the
/// labels of the comments before its first gate; a band after the first
/// labels each wire alive at its start by its latest label, else its number.
///
/// Gates: a box is \\gate{label} (letters as a single math letter, other
/// labels as \\text{...} with LaTeX's special characters escaped; an inverse
/// gets ^\\dagger); a gate of several targets on adjacent wires (a subroutine
/// call too) is one box \\gate[n]{label}, on wires apart a numbered box per
/// wire as in the drawing. Controls are \\ctrl / \\control, negative ones
/// \\octrl / \\ocontrol, not \\targ{}, swap \\targX{} on both wires, measurement
/// \\meter{}, discard \\trash{}, initialization \\ket{v} (a bit: v),
/// termination \\bra{v}; generalized controls and the inputs of classical
/// gates are rounded boxes. A vertical wire joins the parts of a gate,
/// classical (\\vcw) when the gate acts on bits only. A wire is drawn classical
/// (\\cw, and cwires= into a box) where it holds a bit. A comment's text is a
/// \\slice at its column (its labels serve the wire labels only), except
/// the comments before the first gate (a program's declarations, a caption),
/// which give the wire labels and draw nothing; a comment without text draws
/// nothing. Of a program read from OpenQASM, as in its drawing: a barrier is
/// a \\slice without title, the register names label the wires (at the
/// left, and at the start of each band), and the reader's bookkeeping gates
/// take no column and draw nothing.
///
/// The output is a matrix of wires x columns cells, as quantikz needs; it is
/// written band by band, holding one band's gates at a time.
#pragma once

#include <iostream>
#include <string>

#include "zemble/core/circuit.hpp"
#include "zemble/drawing/fold_options.hpp"

namespace zemble {

/// How quantikz_of_bcircuit writes a circuit.
struct QuantikzOptions {
  /// Only the environments (and the subroutines' headings), to be put in a
  /// document of the user's; otherwise a whole document that pdflatex
  /// compiles, its page as large as the circuit.
  bool fragment = false;
  /// The drawing's fold: NoFold, FoldColumns or FoldToPaper (the columns of
  /// the default style's paper fold).
  Fold fold = NoFold{};
};

/// The LaTeX of a boxed circuit.
std::string quantikz_of_bcircuit(const BCircuit& circuit,
                                 const QuantikzOptions& options = {});

/// The same for a dynamic circuit, made static first: a read of a bit at
/// run time is refused with errmsg("operation not permitted during graphical
/// rendering: " ...). Written to the stream as it is made.
void print_dbcircuit_quantikz(const QuantikzOptions& options, const ErrMsgFn& errmsg,
                              const DBCircuit<Unit>& circuit,
                              std::ostream& out = std::cout);

}  // namespace zemble
