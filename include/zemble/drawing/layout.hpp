// The column layout of a circuit drawing: where each gate goes horizontally
// (its column), where each wire goes vertically (its row), and which
// horizontal wire segments are drawn between the places where a wire begins,
// changes kind and ends.
//
// The grid is uniform: gates are not measured. A gate touching one wire shares
// its column with other one-wire gates on other wires; every other gate (a
// comment, a gate touching no wire or two or more) has a column of its own.
// Columns are xoff drawing units apart, rows one unit; x grows to the right,
// y upward. Wire 0 is the top row.
//
// The layout is the base of every drawing of a circuit: walk the gates with
// their columns (ColumnLayout::x) and carry the wire state through
// update_xarity to know which wires exist, and of which kind, at each column.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/drawing/style.hpp"
#include "zemble/render/document.hpp"

namespace zemble {

// The columns of a gate list: x[i] is the x coordinate of gates[i]; xend is
// where the wires end on the right (the column after the last one in use).
struct ColumnLayout {
  double xend = 0.0;
  std::vector<double> x;
};

// Places the gates left to right from x0. A second one-wire gate on a wire
// already used in the current column opens the next column; a wide gate
// never shares its column.
ColumnLayout assign_x_coordinates(const FormatStyle& style,
                                  const std::vector<Gate>& gates, double x0);

// The rows of a circuit of n wires: wire w (0 <= w < n) is drawn at y = n-1-w.
// A wire outside 0..n-1 has no row: asking for it is an Error that names the
// wire and the circuit being drawn.
class Rows {
 public:
  // `circuit` names the circuit in errors: "the main circuit", or
  // "subroutine adder, shape ([Q,Q])".
  Rows(std::int64_t wire_count, std::string circuit);

  std::int64_t wire_count() const { return n_; }
  bool has_row(Wire w) const { return w >= 0 && w < n_; }
  double row(Wire w) const;
  // The y of the top row, or 0 for a circuit without wires.
  double top() const { return n_ > 0 ? static_cast<double>(n_ - 1) : 0.0; }
  const std::string& circuit() const { return circuit_; }

 private:
  std::int64_t n_;
  std::string circuit_;
};

// The wire state: for every wire that exists at a point of the drawing, its
// kind and the x where its current segment began; ascending wire order.
struct WireSegment {
  Wiretype kind = Wiretype::Qbit;
  double start = 0.0;
  friend bool operator==(const WireSegment&, const WireSegment&) = default;
};
using Xarity = std::map<Wire, WireSegment>;

// The wire state before the first gate: every input wire with its kind,
// starting at x = -xoff.
Xarity initial_xarity(const FormatStyle& style, const Arity& inputs);

// What a gate placed at x does to the wire state: the segments it closes
// (the wires it ends or changes in kind, with their entries before the gate;
// a wire without an entry closes the empty segment at x), and the state
// after it. Wires that pass through the gate unchanged keep their segment.
struct XarityUpdate {
  Xarity ended;
  Xarity after;
};
XarityUpdate update_xarity(Xarity xarity, const Gate& gate, double x);

// Every segment of the wire state, from its start to x, in wire order.
render::Drawing render_xarity(const FormatStyle& style, const Rows& rows,
                              const Xarity& xarity, double x);

// One wire segment from x0 to x1: a line for a qubit, two lines 2*coffs
// apart for a bit.
render::Drawing render_typeas(const FormatStyle& style, const Rows& rows, Wire wire,
                              Wiretype kind, double x0, double x1);

// A straight line: nothing when both ends are the same point, else one
// back-end subroutine whose PostScript code is "x0 y0 x1 y1 line".
render::Drawing render_line(double x0, double y0, double x1, double y1);

}  // namespace zemble
