/// @file
/// Writing circuits as OpenQASM 2.0 programs, so that they run elsewhere.
///
/// A circuit read from OpenQASM keeps its registers in comments (see
/// reader.hpp): they are declared again, each labelled wire is written as its
/// register element, controls on all the bits of a register are written as
/// `if (c == n)`, and a measured qubit used again is written as the same
/// element. Other wires: one qubit register q with an element per wire
/// number (q[w] is wire w while it is a qubit) and one bit register c<w> of
/// size 1 per wire w that is ever a bit. Inputs are taken to start at 0, as
/// registers do. Gates map back by the spellings of the gate
/// vocabulary (README): the
/// builder's gates to the standard gates, controls to their controlled forms
/// (negative controls between two x gates), a control on a bit wire to
/// `if (c<w> == 1)`, a measurement to `measure`, an initialisation of a wire
/// used before to `reset` (and x for 1), a subroutine to a `gate` definition
/// (written before its first use; a repeated call is written once per
/// repetition). A global phase without controls changes nothing observable
/// and is written as a comment; discards and terminations too.
///
/// What has no OpenQASM 2 form (a gate name the table does not know, classical
/// gates, generalized controls, more controls than the standard gates take,
/// controls on some bits of a register or on bits of several registers, an
/// inverted or controlled subroutine call, a subroutine that is not a unitary
/// on qubits, a parameter that is not finite, a wire outside 0..wire_count-1)
/// is an Error naming the gate
/// and its position ("main circuit, gate 3" or "subroutine f, shape s, gate
/// 2"); nothing is written then.
#pragma once

#include <iosfwd>
#include <string>

#include "zemble/core/circuit.hpp"

namespace zemble {

/// The program text of a boxed circuit.
std::string qasm_of_bcircuit(const BCircuit& circuit);

/// Writes the program to `out`; a failed write is an Error.
void write_qasm(std::ostream& out, const BCircuit& circuit);

/// Writes the program of a stream to `out` as its gates come, so that the
/// main circuit is never held: the stream is run twice (to find its
/// subroutines and registers, check that everything has an OpenQASM 2 form
/// and find the program's head; then to write), the first run twice when a
/// register is declared after other gates or a subroutine comes after its
/// name was written. Nothing is written when something has no form. The same
/// text as qasm_of_bcircuit of the circuit the stream gives.
void write_qasm_dbcircuit(std::ostream& out, const DBCircuit<Unit>& circuit);

}  // namespace zemble
