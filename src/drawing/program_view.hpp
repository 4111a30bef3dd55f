// A program read from OpenQASM, drawn as its readers expect. The reader
// keeps the program's registers as comments and its exact meaning with
// bookkeeping gates that no statement shows (zemble/qasm/program.hpp alone
// says which gate is which); drawn as plain gates they would show as comment
// texts and as columns of their own. In the drawing of such a program:
//   - a register declaration takes no column and draws no text: its element
//     names label the wires at their left ends;
//   - an element label takes no column: its name labels the wire where the
//     wire began (right of the measurement that made a bit, left of where a
//     reset or copied qubit's own row begins);
//   - a barrier has its column, drawn as a dashed line across the qubits
//     that exist there (in the program's subroutines too);
//   - bookkeeping gates are not drawn and take no column; the one that makes
//     a copied qubit exist holds a place on its wire, so that the qubit's
//     wire begins a column before its next gate.
// Every other circuit is drawn gate by gate as before.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "columns.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/drawing/fold.hpp"
#include "zemble/drawing/gates.hpp"
#include "zemble/drawing/layout.hpp"
#include "zemble/drawing/style.hpp"
#include "zemble/render/document.hpp"

namespace zemble::drawing_detail {

enum class Role : std::uint8_t {
  Plain,    // drawn as in any circuit
  Hidden,   // bookkeeping: changes the wires, takes no column, not drawn
  Slot,     // bookkeeping that makes a wire exist: a place on it, not drawn
  Names,    // register names of wires, drawn where the wires begin
  Barrier,  // a dashed line across the qubits
};

// The role of every gate of a circuit that declares registers, or of a
// subroutine of such a program (`in_program`: its barriers are drawn as
// barriers too); empty for any other circuit (every gate plain).
std::vector<Role> program_roles(const Circuit& circuit, bool in_program = false);

inline Role role_at(std::span<const Role> roles, std::size_t i) {
  return roles.empty() ? Role::Plain : roles[i];
}

// How a gate in its role takes its place in the columns.
inline Placement placement_in(const Gate& gate, Role role) {
  switch (role) {
    case Role::Hidden:
    case Role::Names: {
      Placement p;
      p.free = true;
      return p;
    }
    case Role::Slot: {
      const std::vector<Wire> ws = wires_of_gate(gate);
      if (ws.size() == 1) return {false, ws[0], false};
      return {};
    }
    case Role::Plain:
    case Role::Barrier:
      break;
  }
  return placement_of(gate);
}

// The columns of a gate list whose gates have the roles (none: all plain).
ColumnLayout columns_in(const FormatStyle& style, std::span<const Gate> gates,
                        std::span<const Role> roles, double x0);

// fold_layout (fold.hpp) of gates with the roles.
FoldedLayout fold_layout_in(const FormatStyle& style, std::span<const Gate> gates,
                            std::int64_t columns, std::span<const Role> roles);

// What a gate in a role other than Plain draws, placed at x with the wire
// state `wires` (after the gate): the names of a Names comment, the dashed
// line of a barrier, nothing for bookkeeping.
GateDrawing draw_in_role(const FormatStyle& style, const Gate& gate, Role role, double x,
                         const Rows& rows, const Xarity& wires);

}  // namespace zemble::drawing_detail
