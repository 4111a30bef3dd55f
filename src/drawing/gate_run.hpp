// The walk over placed gates that builds the two layers of a drawing: for
// each gate, the wire segments it closes and its own lines go to the lines
// layer, its symbols to the symbols layer. Shared by whole pages and by the
// bands of a folded page.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include "program_view.hpp"
#include "ps_code.hpp"
#include "zemble/drawing/gates.hpp"

namespace zemble::drawing_detail {

// Draws gates[i] at x[i] onto `out`, from the wire state `state`, and
// returns the wire state after the last gate (its open segments are not
// drawn). `seen(gate, update)` is called after each gate with the gate's
// update of the wire state. `roles` are the gates' roles in a program read
// from OpenQASM (program_view.hpp), or empty.
template <class Seen>
Xarity draw_gate_run(const FormatStyle& style, Xarity state, std::span<const Gate> gates,
                     std::span<const double> x, const Rows& rows, double maxh,
                     GateDrawing& out, Seen&& seen, std::span<const Role> roles = {}) {
  for (std::size_t i = 0; i < gates.size(); ++i) {
    XarityUpdate u = update_xarity(std::move(state), gates[i], x[i]);
    append(out.lines, render_xarity(style, rows, u.ended, x[i]));
    const Role role = role_at(roles, i);
    GateDrawing g = role == Role::Plain
                        ? render_gate(style, gates[i], x[i], rows, maxh)
                        : draw_in_role(style, gates[i], role, x[i], rows, u.after);
    append(out.lines, std::move(g.lines));
    append(out.symbols, std::move(g.symbols));
    seen(gates[i], u);
    state = std::move(u.after);
  }
  return state;
}

}  // namespace zemble::drawing_detail
