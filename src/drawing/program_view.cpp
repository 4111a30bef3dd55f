#include "program_view.hpp"

#include <algorithm>

#include "ps_code.hpp"
#include "zemble/drawing/fold.hpp"
#include "zemble/drawing/primitives.hpp"
#include "zemble/qasm/program.hpp"
#include "zemble/render/metrics.hpp"

namespace zemble::drawing_detail {

std::vector<Role> program_roles(const Circuit& circuit, bool in_program) {
  std::vector<Role> roles;
  if (!in_program && !declares_registers(circuit)) return roles;
  roles.reserve(circuit.gates.size());
  for (const Gate& g : circuit.gates) {
    if (const auto* c = std::get_if<Comment>(&g)) {
      if (register_declaration(*c) || is_element_label(*c))
        roles.push_back(Role::Names);
      else if (is_barrier(*c))
        roles.push_back(Role::Barrier);
      else
        roles.push_back(Role::Plain);
      continue;
    }
    switch (bookkeeping_of(g)) {
      case Bookkeeping::None:
        roles.push_back(Role::Plain);
        break;
      case Bookkeeping::BitCopy:
        // The copy ends with the gate that makes the new qubit.
        roles.push_back(std::holds_alternative<QPrep>(g) ? Role::Slot : Role::Hidden);
        break;
      case Bookkeeping::WireEnd:
        roles.push_back(Role::Hidden);
        break;
    }
  }
  return roles;
}

ColumnLayout columns_in(const FormatStyle& style, std::span<const Gate> gates,
                        std::span<const Role> roles, double x0) {
  ColumnLayout layout;
  layout.x.reserve(gates.size());
  ColumnWalk<double> walk(x0, style.xoff);
  for (std::size_t i = 0; i < gates.size(); ++i)
    layout.x.push_back(walk.place(placement_in(gates[i], role_at(roles, i))));
  layout.xend = walk.end();
  return layout;
}

GateDrawing draw_in_role(const FormatStyle& style, const Gate& gate, Role role, double x,
                         const Rows& rows, const Xarity& wires) {
  GateDrawing d;
  if (role == Role::Names) {
    // A name sits where its wire begins. At the left end of the page, just
    // right of it. A bit begins at the measurement that makes it, on the row
    // of the measured qubit: the name goes right of the measurement's box.
    // A qubit that begins inside the page (a reset, a qubit copied from its
    // bit) has a row of its own, empty to the left: the name ends left of
    // where the row begins, clear of a reset's "0".
    const double left = -style.xoff;
    const render::Metric metric = render::metric_of(style.labelfont.base);
    const double reset_room = gate_label_width(style, "0") + style.gatepad / 2 + 0.1;
    for (const auto& [w, name] : std::get<Comment>(gate).labels) {
      const auto it = wires.find(w);
      if (it == wires.end() || !rows.has_row(w)) continue;
      const double start = it->second.start;
      double at = start + 0.1;
      if (start > left && it->second.kind == Wiretype::Cbit) {
        at = start + style.xoff / 2;
      } else if (start > left) {
        const double width =
            std::min(style.labelfont.size * render::string_metric(metric, name),
                     style.maxlabelwidth);
        at = start - reset_room - width;
      }
      d.symbols.push_back(render_label(style, false, name, at, rows.row(w)));
    }
  } else if (role == Role::Barrier) {
    // From the lowest qubit wire (the top row) to the highest: the search
    // from either end stops at the first qubit, not at every wire.
    const auto qubit = [](const auto& entry) {
      return entry.second.kind == Wiretype::Qbit;
    };
    const auto first = std::find_if(wires.begin(), wires.end(), qubit);
    if (first != wires.end()) {
      const auto last = std::find_if(wires.rbegin(), wires.rend(), qubit);
      // One dashed stroke, in the pattern of the prolog's dashedline (0.3 on,
      // 0.2 off, begun half a dash in), which draws it in PostScript.
      const double y0 = rows.row(last->first) - 0.4, y1 = rows.row(first->first) + 0.4;
      d.lines.push_back(custom_step(
          {render::Moveto{x, y0}, render::Lineto{x, y1}, render::Stroke{0.3, 0.2, 0.15}},
          ps_code(nullptr, {x, y0, x, y1}, "dashedline")));
    }
  }
  return d;
}

}  // namespace zemble::drawing_detail
