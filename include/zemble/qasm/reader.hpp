/// @file
/// Reading OpenQASM 2.0 programs, as the common toolkits export them, into a
/// boxed circuit: our exact gate counts, drawings and ASCII format then work
/// on circuits written elsewhere.
///
/// What a program becomes:
///   - Registers. Every qubit of a `qreg` is an input wire of the main circuit
///     (a qubit starts in |0>). A bit of a `creg` becomes a wire when it is
///     first written by a measurement, or an input bit wire (starting at 0)
///     when it is read before that. A declaration is kept as a comment
///     "qreg q[2]" (with a label per qubit: "q[0]", "q[1]") or "creg c[2]",
///     and each wire that comes to hold a register element later (a measured
///     bit, a bit read first, a qubit made anew) gets a comment without text
///     whose one label names the element: the writer writes the same
///     registers back. Comments are neither counted nor take a layer.
///   - Standard gates (qelib1.inc, built in; U and CX are always known) become
///     the builder's gates where one exists, so that counts and simulators see
///     one vocabulary; the others keep their OpenQASM name. The spellings are
///     in the gate vocabulary (gates/vocabulary.hpp) and in the README.
///   - `gate` definitions become boxed subroutines, one per definition and
///     parameter values: BoxId name = the gate's name, shape = the parameter
///     values as "(p1,p2)" (empty without parameters). Counts aggregate through
///     them instead of expanding them. `opaque` gates become named gates.
///   - `measure q -> c`: a measurement of q's wire (Meas), which then holds
///     the bit of c (the bit's previous wire, if any, is discarded). When q is
///     used again as a qubit, a qubit in the measured basis state is made from
///     a copy of the bit (CInit 0, CNot, Prep), so a qubit used again after
///     it was measured keeps its exact meaning.
///   - `reset q`: the qubit is discarded and a new one initialised to 0.
///   - `barrier`: a comment "barrier" (it orders nothing in our circuits).
///   - `if (c == n) op`: op with controls on the bits of c, positive where n
///     has a 1 bit and negative where it has a 0 bit (bit 0 = c[0]).
///
/// Errors are zemble::Error "FILE:LINE:COLUMN: expected X, found Y" (or
/// another description of what is wrong there). The reader uses no recursion:
/// expressions are parsed with explicit stacks, includes are a stack of
/// sources, and the bodies of gate definitions are built from a work list.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "zemble/core/circuit.hpp"

namespace zemble {

/// Reads the text of an included file, given the path written in the program
/// and the name of the including file. Raises Error when it cannot be read.
using QasmIncludeReader =
    std::function<std::string(const std::string& path, const std::string& from_file)>;

/// The path of an included file: a relative `path` is taken from the folder
/// of the including file `from_file` (itself such a path). The reader names
/// each included file by this path in its messages, and passes it on as the
/// including file of the includes within.
std::string qasm_include_path(const std::string& path, const std::string& from_file);

/// Reads included files from the file system, relative to the folder of the
/// including file. Only regular files are read (at most 1 GiB); anything else
/// is an Error naming the file.
QasmIncludeReader qasm_file_includes();

/// Reads an OpenQASM 2.0 program; `file` names it in error messages.
BCircuit read_qasm(std::string_view text, const std::string& file = "<input>",
                   const QasmIncludeReader& includes = qasm_file_includes());

/// The same program as a stream, for consumers that need not hold the main
/// circuit (gate counts, ASCII output): the whole program is checked first
/// (errors are raised before the stream starts), then the stream reads the
/// text again, emitting each gate as its statement is read and defining each
/// subroutine before its first call. `text` must outlive the stream.
DBCircuit<Unit> qasm_dbcircuit(std::string_view text, const std::string& file = "<input>",
                               QasmIncludeReader includes = qasm_file_includes());

/// The same stream for consumers that write nothing before the stream has
/// ended (gate counts, depth), read in one pass: the declarations that open
/// the program are read first (their errors raised here) and give the
/// inputs; the stream then reads the program once, raising its errors as it
/// meets them. A program that may make inputs after its first gate (a `qreg`
/// or an `include` there, or any `if`, which makes a bit never written an
/// input) is streamed as qasm_dbcircuit streams it, checked whole first.
DBCircuit<Unit> qasm_dbcircuit_one_pass(
    std::string_view text, const std::string& file = "<input>",
    QasmIncludeReader includes = qasm_file_includes());

/// Whether the first statement of a text (after blanks and comments) is an
/// OPENQASM version line.
bool looks_like_qasm(std::string_view text);

/// Whether a text without that line looks like OpenQASM all the same: its
/// first statement is `include` or `qreg`.
bool looks_like_qasm_without_version(std::string_view text);

}  // namespace zemble
