/// @file
/// Circuits drawn in the terminal: a text diagram with box-drawing characters
/// (or plain ASCII), from the same column layout as the drawings, so that the
/// gates that share a column on a page share one here.
///
/// Each wire takes three rows of text: the row of the wire itself, with the
/// wire number at the left, and a row above and below it for the tops and
/// bottoms of boxes and for vertical lines, which therefore cross two rows
/// between neighbouring wires. A column is as wide as its widest symbol, and
/// columns are one character apart:
///
///        ┌───┐   ┌──────┐
///     0 ─┤ H ├─●─┤ meas ╞════════════╣
///        └───┘ │ └──────┘
///              │                ┌─────────┐
///     1 ───────⊕────────────○───┤ R(0.25) ├─
///                           │   └─────────┘
///                         ┌─┴─┐
///     2            0 ╟────┤ X ├─────╢ 1
///                         └───┘
///
/// A qubit wire is a single line, a bit wire a double line. A gate's label
/// sits in a box on its target (a gate on several wires is a box per wire,
/// labelled "U 1", "U 2", ...); ● and ○ are positive and negative controls,
/// joined to the gate by a vertical line; ⊕ is a not, × a swap; ovals (round
/// corners) are generalized controls and the inputs of classical gates;
/// "0 ╟" starts a wire with the value 0, "╢ 1" ends one asserting 1, "◗ 1"
/// ends a bit recording 1, and a lone bar ends a wire without assertion; a
/// measurement is a box "meas" between a single and a double line; a global
/// phase is its angle in parentheses below the wire it is drawn next to; a
/// subroutine call is a box with the subroutine's name and "(x3)" when it is
/// repeated 3 times. A comment's text stands above its column and its wire
/// labels sit on their wires.
///
/// The diagram is folded to a width in terminal columns (by default the width
/// of the terminal on standard output, else COLUMNS, else 80): it is cut between
/// columns into bands, one below the other, an empty line apart, each with the
/// wire numbers at its left. A column wider than the whole width has a band of
/// its own and runs over. Widths are measured in terminal columns (wide East
/// Asian characters count two, combining marks none: display_width.hpp).
/// Control characters in labels are shown as U+FFFD, so that a label cannot
/// drive the terminal; in ASCII art every character outside ASCII is "?". A
/// label wider than max_label_columns is cut to that width, ending in "…"
/// ("..." in ASCII art).
///
/// After the main circuit, each subroutine of the namespace, in BoxId order:
/// an empty line, the heading "Subroutine NAME, shape SHAPE:" (just
/// "Subroutine NAME:" when the shape is empty), a line with its
/// input and output wires in their order ("Inputs: 0, 1  Outputs: 1, 0"), and
/// its diagram.
#pragma once

#include <cstddef>
#include <iostream>
#include <string>
#include <utility>

#include "zemble/builder/builder.hpp"
#include "zemble/core/circuit.hpp"

namespace zemble {

/// The widest a label is drawn, in terminal columns.
inline constexpr int max_label_columns = 1024;

/// How a terminal diagram is drawn.
struct DiagramOptions {
  /// Plain ASCII characters (- = | + * o (+) x and boxes of + - |) for
  /// terminals without Unicode.
  bool ascii_art = false;
  /// The width to fold to, in terminal columns; 0 is the terminal's width,
  /// terminal_columns().
  std::size_t width = 0;
  /// Call boxes show ", shape " and the subroutine's shape after its name.
  bool subroutine_shape = false;
};

/// The width a diagram is folded to when none is given, and what is wrong with
/// COLUMNS when it was consulted and is not a positive number (empty when
/// nothing is wrong).
struct TerminalWidth {
  std::size_t columns = 80;  ///< the width, in terminal columns
  std::string warning;       ///< what is wrong with COLUMNS, or empty
};

/// The choice itself: the terminal's width when it is known (`terminal` > 0),
/// else COLUMNS (`columns`, nullptr when unset) when it holds a positive
/// number, else 80. An empty COLUMNS counts as unset.
TerminalWidth terminal_width(std::size_t terminal, const char* columns);

/// The width of the terminal on standard output, asked of the terminal
/// itself; 0 when standard output is not a terminal or the terminal does not
/// know its size.
std::size_t stdout_terminal_columns();

/// terminal_width of the terminal on standard output and of COLUMNS: the
/// width a diagram of width 0 is folded to.
std::size_t terminal_columns();

/// Writes the diagram of a boxed circuit. A wire outside the circuit's wire
/// count is an Error that names it; a failed write is the Error "diagram:
/// writing the output failed". Each band is written as soon as it is drawn.
void print_diagram_bcircuit(const BCircuit& circuit, const DiagramOptions& options = {},
                            std::ostream& out = std::cout);

/// The same for a dynamic circuit, made static first: a read of a bit at run
/// time is refused, before anything is written, with
///   errmsg("operation not permitted during diagram drawing: " + description)
void print_diagram_dbcircuit(const ErrMsgFn& errmsg, const DBCircuit<Unit>& circuit,
                             const DiagramOptions& options = {},
                             std::ostream& out = std::cout);

/// Draws f(builder, x) on fresh inputs of the shape; errors carry the prefix
/// "print_diagram: ".
template <class F, QCDataType In>
void print_diagram(F f, const In& shape, const DiagramOptions& options = {},
                   std::ostream& out = std::cout) {
  print_diagram_dbcircuit(errmsg_prefix("print_diagram: "),
                          erase_result(encapsulate_dynamic(std::move(f), shape).second),
                          options, out);
}

}  // namespace zemble
