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

/// OpenQASM 3: the same program, but that the language's modifiers and
/// declarations say what OpenQASM 2 cannot. A subroutine is a `gate`
/// definition per BoxId; a call is one line, inverted (`inv @`), repeated
/// (`pow(n) @`) and controlled (`ctrl @`, `negctrl @`, `ctrl(n) @`) as it is,
/// so a hierarchy of 2^70 gates is written in a few lines and read back
/// (read_qasm3) to the same counts and depth. Named gates take the same
/// modifiers where their spelling lacks an inverse or controls; a global
/// phase is `gphase`. Registers are declared `qubit[n] q;` and `bit[n] c;`.
/// Errors as write_qasm's, under "write_qasm3: ... has no OpenQASM 3 form".
std::string qasm3_of_bcircuit(const BCircuit& circuit);
/// The same program written to a stream.
void write_qasm3(std::ostream& out, const BCircuit& circuit);
/// A stream is gathered into a boxed circuit (a stream that reads bits is
/// refused) and written so.
void write_qasm3_dbcircuit(std::ostream& out, const DBCircuit<Unit>& circuit);

}  // namespace zemble
