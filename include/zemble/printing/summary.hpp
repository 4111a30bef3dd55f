// The summary of a circuit's counts written as text (one screen) and as one
// JSON object: the formats "summary" and "summary-json".
//
// The text (the families right-aligned as the gate count report aligns its
// counts):
//   Gates by family:
//       4  h
//       2  cx
//   Total gates: 6
//   T-count: 0
//   Clifford gates: 6
//   Non-Clifford gates: 0
//   Outside Clifford+T: 0
//   One-qubit gates: 4
//   Two-qubit gates: 2
//   Multi-qubit gates: 0
//   Measurements: 0
//   Qubits: 2                  (a program read from OpenQASM, with the
//   Re-prepared wires: 0        wires it made anew)
//   Depth: 3
//   T-depth: 0
// Any other circuit has "Wires alive at once: N" in place of the two lines
// of qubits.
// The JSON object has the same numbers under the keys gates (an object of
// the families in the same order), total_gates, t_count, clifford,
// non_clifford, outside_clifford_t, one_qubit, two_qubit, multi_qubit,
// measurements, qubits (and reprepared_wires) or wires, depth, t_depth, and
// openqasm (true for a program). Counts are JSON numbers up to 2^53 - 1, the
// largest that every reader holds exactly, and strings of digits beyond.
#pragma once

#include <iostream>
#include <string>

#include "zemble/analysis/summary.hpp"

namespace zemble {

std::string summary_text(const CircuitSummary& summary);
std::string summary_json(const CircuitSummary& summary);

// The summary of the static circuit the stream describes, written once the
// stream has ended: a circuit that reads a bit fails with
// e("operation not permitted during gate count: " + description) before
// anything is written. A failed write raises Error.
void print_summary_dbcircuit(const ErrMsgFn& e, const DBCircuit<Unit>& circuit, bool json,
                             std::ostream& out = std::cout);

}  // namespace zemble
