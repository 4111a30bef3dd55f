// Depth reports: the depth of a circuit and of its subroutines written as text.
#pragma once

#include <iostream>

#include "zemble/analysis/depth.hpp"

namespace zemble {

// The depth report:
//   Depth: 7
//   T-depth: 2
// for the main circuit with every call expanded; then, when the namespace is
// not empty, for every subroutine in BoxId order an empty line and
//   Subroutine: "f"
//   Shape: "(Qubit,Qubit)"
//   Depth: 3
//   T-depth: 1
// for its body taken as a circuit of its own. Each section is written and
// flushed before the next is computed; a failed write raises Error. Errors of
// the computation carry the prefix "depth_of_bcircuit: ".
void print_depth_bcircuit(const BCircuit& circuit, std::ostream& out = std::cout);

// The report of a dynamic circuit, whose main circuit is taken as it streams
// by. A read of a bit at run time is refused, before anything is written,
// with e("operation not permitted during depth computation: " + description);
// other errors are e("depth_of_bcircuit: " + message).
void print_depth_dbcircuit(const ErrMsgFn& e, const DBCircuit<Unit>& circuit,
                           std::ostream& out = std::cout);

}  // namespace zemble
