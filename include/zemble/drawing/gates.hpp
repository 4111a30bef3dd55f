// The drawing of gates. Each gate is drawn in two layers: its lines (the
// vertical line joining the wires it touches) and its symbols (boxes, dots,
// ovals, text). A page draws every line first and every symbol after, so
// filled shapes lie on top of the wires and control lines through them.
//
// Each function here returns a drawing of the back end; combining two runs
// the first, then the second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/drawing/layout.hpp"
#include "zemble/drawing/style.hpp"
#include "zemble/render/document.hpp"

namespace zemble {

// A gate's (or a circuit's) two layers.
struct GateDrawing {
  render::Drawing lines;
  render::Drawing symbols;
};

// The two layers of a whole gate list. The lines layer holds, gate by gate,
// the wire segments the gate closes and the gate's own lines, then the
// segments still open at xend; the symbols layer holds the gate symbols in
// gate order. `initial` is the wire state before the first gate, `layout` the
// gates' columns, maxh the height of comments below the top row (the page's
// wire count + 0.3, or more for a long comment: see pages.hpp).
GateDrawing render_gates(const FormatStyle& style, Xarity initial,
                         const std::vector<Gate>& gates, const ColumnLayout& layout,
                         const Rows& rows, double maxh);

// The two layers of one gate at column x.
GateDrawing render_gate(const FormatStyle& style, const Gate& gate, double x,
                        const Rows& rows, double maxh);

// A dot (positive) or an open circle (negative) on each control wire.
render::Drawing render_controldots(const FormatStyle& style, double x, const Rows& rows,
                                   const Controls& controls);
// The vertical line through the wires and the control wires; nothing when
// there are no wires, even with controls.
render::Drawing render_controlwire(double x, const Rows& rows,
                                   const std::vector<Wire>& wires,
                                   const Controls& controls);
// The vertical line from half a row below y through the control wires.
render::Drawing render_controlwire_float(double x, const Rows& rows, double y,
                                         const Controls& controls);
// A box labelled `label` on one wire; on several wires, a box per wire
// labelled "label 1", "label 2", ...
render::Drawing render_multi_gate(const FormatStyle& style, double x, const Rows& rows,
                                  const std::string& label, bool inverse,
                                  const std::vector<Wire>& wires);
// An oval per wire with the names paired to it (a wire met twice shows both,
// joined by ","), in ascending wire order.
render::Drawing render_multi_named_ctrl(const FormatStyle& style, double x,
                                        const Rows& rows, const std::vector<Wire>& wires,
                                        const std::vector<std::string>& names);
// Ovals labelled 1, 2, 3, ... on the generalized controls.
render::Drawing render_multi_genctrl(const FormatStyle& style, double x, const Rows& rows,
                                     const std::vector<Wire>& wires);

// The numbers 1, 2, ... of the listed wires, left of x (inputs) or right of
// x (outputs).
render::Drawing render_ordering(const FormatStyle& style, double x, const Rows& rows,
                                bool right_side, const std::vector<Wire>& wires);

// The label of a rotation: its name with the first "%" replaced by the short
// text of the parameter.
std::string rotation_label(const std::string& name, double parameter);

// The label of a subroutine call's boxes: the name, "(x3)" for a call
// repeated 3 times, and ", shape " and the shape when the style shows shapes.
std::string subroutine_call_label(const FormatStyle& style, const Subroutine& call);
// The wires of a call's boxes: its inputs, then each output that is not an
// input (once each).
std::vector<Wire> subroutine_call_wires(const Subroutine& call);

}  // namespace zemble
