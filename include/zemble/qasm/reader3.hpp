/// @file
/// Reading OpenQASM 3 programs into a boxed circuit, keeping their structure:
/// loops, gate definitions, subroutines and gate modifiers become repeated,
/// inverted and controlled calls of boxed subroutines, never expanded, so
/// that a program of 10^20 gates is counted and measured exactly in the time
/// its text takes to read.
///
/// What a program becomes, beyond what the OpenQASM 2.0 reader does (see
/// reader.hpp; registers, measurements, resets and barriers are kept the same
/// way, in the same comments):
///   - `qubit[n] q;` and `qubit q;` declare qubit registers (a lone qubit is a
///     register of one), `bit[n] c;` and `bit c;` bit registers; `qreg` and
///     `creg` stay. A declaration may come anywhere at the top level. A bit
///     register may start from a bit string, `bit[3] c = "011";` (the last
///     character is c[0]; '_' separates digits), or a measurement.
///   - Physical qubits `$0`, `$1`, ...: one qubit register named `physical`,
///     declared where the program first uses one, from `$0` up to the highest
///     physical qubit that the rest of the program's text names (`$i` is
///     `physical[i]`, so qubits a program skips stay idle and it is written
///     back with that register). A program that uses them may not declare a
///     register of that name itself.
///   - Operands name a register whole, an element `q[i]` (negative indices
///     count from the end), a range `q[a:b]` or `q[a:step:b]`, or a set
///     `q[{a, b}]`.
///   - `include "stdgates.inc";` makes the standard gate library known (the
///     names are in the gate vocabulary); `U` and `gphase` are built in.
///   - `gate` definitions: a boxed subroutine per definition and parameter
///     values, as in OpenQASM 2.0.
///   - Modifiers `inv @`, `pow(k) @` (integer k), `ctrl @`, `ctrl(n) @`,
///     `negctrl @`, `negctrl(n) @` and their combinations: a call of a
///     definition inverted, repeated k times and controlled; a standard gate
///     inverted and controlled in its own record, and a power of one held as
///     a box "pow_NAME" of that one gate, called k times. A negative power is
///     the inverse's power.
///   - `def` subroutines with qubit and angle (or float, int) arguments: a
///     boxed subroutine per argument values when the body is unitary (gates
///     and loops of gates only), called like a gate; a body that measures,
///     resets or tests bits is read in place at each call.
///   - `for` loops over a constant range `[a:b]`, `[a:s:b]` or set `{a, b}`:
///     a unitary body that does not use the loop variable becomes one box
///     "for_LINE_COLUMN" called once with the loop's count as repetitions; a
///     unitary body that does becomes a call per value (a body of one gate:
///     that gate), bodies alike sharing one box and calls alike in a row
///     merging into one repeated call. A body that measures, resets or tests
///     bits is read once per value.
///   - `if (c == n)`, `if (c[i])`, `if (!c[i])`, `if (c[i] == v)` and their
///     `!=` forms on one bit, with `else`: the branch's gates controlled on
///     the bits, as in OpenQASM 2.0 (an else on several bits has no such
///     form and is refused). A condition on constants chooses its branch.
///   - `const` declarations of int, uint, float and angle values, `pi`/`π`,
///     `tau`/`τ`, `euler`/`ℇ`, and the language's operators and math
///     functions (sin, cos, tan, arcsin, arccos, arctan, exp, log, sqrt,
///     ceiling, floor, mod, pow) in constant expressions; integer operands
///     keep integer arithmetic.
///   - Everything else (while loops, extern, timing, box, delay, pulse
///     grammar, input and output declarations, classical variables that
///     change, pragmas) is refused with an Error naming the construct and its
///     place.
///
/// Errors are zemble::Error "FILE:LINE:COLUMN: what is wrong". Hostile input
/// is refused in bounded time and memory: the expanded work (values of loops
/// read one by one, gates of the main circuit, boxes and their gates) and
/// the nesting of blocks are bounded, and the messages say which bound.
#pragma once

#include <string>
#include <string_view>

#include "zemble/core/circuit.hpp"
#include "zemble/qasm/reader.hpp"

namespace zemble {

/// Reads an OpenQASM 3 program; `file` names it in error messages. The
/// version line may be missing.
BCircuit read_qasm3(std::string_view text, const std::string& file = "<input>",
                    const QasmIncludeReader& includes = qasm_file_includes());

/// The major version of a text's OPENQASM line (2 or 3), 0 when its first
/// statement is none.
int qasm_version_of(std::string_view text);

}  // namespace zemble
