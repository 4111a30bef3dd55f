// The columns of a circuit as its drawing lays them out, for writers of
// other formats that follow the drawing (quantikz). A program read from
// OpenQASM is drawn as its readers expect (pages.hpp): its register
// declarations and element labels name wires and take no column, its
// bookkeeping gates are not drawn, its barriers are dashed lines; every
// other circuit is drawn gate by gate, each gate plain.
#pragma once

#include <cstdint>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/drawing/fold.hpp"
#include "zemble/drawing/style.hpp"

namespace zemble {

// How the drawing shows a gate.
enum class DrawnRole : std::uint8_t {
  Plain,    // drawn as in any circuit
  Hidden,   // changes the wires, takes no column, not drawn
  Slot,     // makes a wire exist: a place on it, not drawn
  Names,    // a comment whose labels name wires where they begin
  Barrier,  // a dashed line across the qubits
};

struct DrawnLayout {
  FoldedLayout layout;           // the bands and the gates' x, as drawn
  std::vector<DrawnRole> roles;  // the role of each gate; empty: all plain
};

// The layout of the circuit in bands of at most `columns` columns (0: one
// band, unfolded). `in_program`: the circuit is a subroutine of a program
// read from OpenQASM (drawn_as_program of the main circuit).
DrawnLayout drawn_layout(const FormatStyle& style, const Circuit& circuit,
                         std::int64_t columns, bool in_program = false);

// Whether a main circuit is drawn as a program read from OpenQASM.
bool drawn_as_program(const Circuit& main);

}  // namespace zemble
