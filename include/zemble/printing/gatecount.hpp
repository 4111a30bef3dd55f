// Gate count reports: the counts of a circuit written as text.
#pragma once

#include <iostream>

#include "zemble/analysis/gatecount.hpp"

namespace zemble {

// ---------------------------------------------------------------------------
// Reports.

// One line per key in key order: the count right-aligned in a field as wide
// as the largest count (at least 5), ": ", the key's text.
void print_gatecount(const Gatecount& counts, std::ostream& out = std::cout);

// The flat count lines of the circuit, then "Total gates: ", "Inputs: ",
// "Outputs: " and "Qubits in circuit: " (its wire count) lines.
void print_gatecounts_circuit(const Circuit& circuit, std::ostream& out = std::cout);

// "Subroutine: " and "Shape: " lines (quoted names), then the body's section.
void print_gatecounts_subroutine(const BoxId& id, const TypedSubroutine& def,
                                 std::ostream& out = std::cout);

// The main circuit's section; when the namespace is not empty, a section per
// subroutine in BoxId order, each after an empty line, then an empty line,
// "Aggregated gate count:", the aggregated count lines, the totals and the
// peak number of live wires as "Qubits in circuit: ".
void print_gatecounts_bcircuit(const BCircuit& circuit, std::ostream& out = std::cout);

// The report of the static circuit the stream describes, counted with a
// GatecountRun while the stream runs: the main circuit's gates are never
// collected. The report is written once the stream has ended, so a circuit
// that reads a bit fails with
//   e("operation not permitted during gate count: " + description)
// before anything is written.
void print_gatecounts_dbcircuit(const ErrMsgFn& e, const DBCircuit<Unit>& circuit,
                                std::ostream& out = std::cout);

// The same report from a count that has already run over a whole stream:
// `inputs` is the number of the stream's inputs, `result` what the stream
// ended with.
void print_gatecounts_run(const GatecountRun& run, std::size_t inputs,
                          const DBResult<Unit>& result, std::ostream& out = std::cout);

}  // namespace zemble
