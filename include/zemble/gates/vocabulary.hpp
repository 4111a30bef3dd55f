// The gate vocabulary: the meanings of gate names, the one table that the builder, the ASCII
// printer, the drawings, the gate counts, the OpenQASM reader and writer and both simulators read.
//
// Gate names are free text in the circuit records; a name means something only through this
// table. Each row gives the name as it stands in a QGate or QRot record, whether it is a rotation
// (QRot, with a real parameter) or a plain gate (QGate), its number of targets, its parameters,
// whether it is its own inverse, its unitary, what it does to a basis state, how a drawing shows
// it, and its OpenQASM spellings.
//
// Conventions. A gate on targets (a, b) acts on the basis states |ab>, the first target being the
// more significant bit. An inverted gate (the record's inverse flag) is the adjoint of the row's
// unitary. Controls and generalized controls are not part of the row: a positive control acts
// when its wire is 1, a negative one when it is 0.
//
// The builder's gates:
//   name         kind      targets  unitary (parameter t)
//   "not"        QGate     1        X, the bit flip
//   "X"          QGate     1        Pauli X = [[0,1],[1,0]]
//   "Y"          QGate     1        Pauli Y = [[0,-i],[i,0]]
//   "Z"          QGate     1        Pauli Z = diag(1,-1)
//   "H"          QGate     1        Hadamard = [[1,1],[1,-1]]/sqrt 2
//   "S"          QGate     1        diag(1, i)
//   "T"          QGate     1        diag(1, e^(i pi/4))
//   "V"          QGate     1        the square root of X: [[1+i,1-i],[1-i,1+i]]/2
//   "W"          QGate     2        |00> -> |00>, |01> -> (|01>+|10>)/sqrt 2,
//                                   |10> -> (|01>-|10>)/sqrt 2, |11> -> |11>
//   "swap"       QGate     2        exchanges the two targets
//   "multinot"   QGate     any      X on every target (one gate, all controls
//                                   apply to all targets)
//   "Rx(%)"      QRot      1        exp(-i t X/2), the x rotation by angle t
//   "Ry(%)"      QRot      1        exp(-i t Y/2), the y rotation by angle t
//   "Rz(%)"      QRot      1        exp(-i t Z/2) = diag(e^(-it/2), e^(it/2)),
//                                   the z rotation by angle t
//   "exp(-i%Z)"  QRot      1        exp(-i t Z) = diag(e^(-it), e^(it))
//   "P(%)"       QRot      1        diag(1, e^(it)), the phase shift by t
//   "R(2pi/%)"   QRot      1        diag(1, e^(2 pi i/t)), the phase rotation of
//                                   the quantum Fourier transform (t = 2^k)
//
// The "%" in a rotation name is where drawings put the parameter, so a name reads as the gate it
// stands for: Rz(0.5), R(2pi/8).
//
// The OpenQASM gates that keep their OpenQASM name in the records. A QGate of this kind with
// parameters carries them in its name, "u3(0.5,0.0,3.14)" (parameter_gate_name writes such a name,
// parse_parameter_gate_name reads it back); one with a single parameter is a QRot "u0(%)".
//   "U", "u3", "u" QGate 1  U(a,b,c) = [[cos(a/2), -e^(ic) sin(a/2)], [e^(ib) sin(a/2),
//                                      e^(i(b+c)) cos(a/2)]]
//   "u2"         QGate     1        U(pi/2, b, c)
//   "u0(%)"      QRot      1        the identity (an idle step of length t)
//   "u1(%)"      QRot      1        diag(1, e^(it)), P under the name a program spelled it
//                                   with (u1, cu1), so that it is written back so
//   "id"         QGate     1        the identity
//   "rxx(%)"     QRot      2        exp(-i t X(x)X/2)
//   "rzz(%)"     QRot      2        exp(-i t Z(x)Z/2)
//   "cu"         QGate     2        cu(a,b,c,d): controlled e^(id) U(a,b,c), the first target
//                                   the control
//   "rccx"       QGate     3        the Toffoli gate up to relative phases (its OpenQASM body)
//   "rc3x"       QGate     4        the three-controlled not up to relative phases
//
// A global phase (GPhase with parameter t) multiplies by e^(i pi t); it is a record kind of its
// own, not a named gate.
//
// The classical gates (CGate, and CGateInv for the uncomputation) have a table of their own
// below: "and", "or", "xor" of any number of inputs, "not" and "copy" of one input, and "if" of
// three (if a then b else c).
#pragma once

#include <array>
#include <complex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zemble/core/circuit.hpp"

namespace zemble {

// The names, for code that emits or recognises the gates.
namespace gate_names {
inline constexpr std::string_view qnot = "not";
inline constexpr std::string_view pauli_x = "X";
inline constexpr std::string_view pauli_y = "Y";
inline constexpr std::string_view pauli_z = "Z";
inline constexpr std::string_view hadamard = "H";
inline constexpr std::string_view phase_s = "S";
inline constexpr std::string_view phase_t = "T";
inline constexpr std::string_view sqrt_not = "V";
inline constexpr std::string_view gate_w = "W";
inline constexpr std::string_view swap = "swap";
inline constexpr std::string_view multinot = "multinot";
inline constexpr std::string_view rotation_x = "Rx(%)";
inline constexpr std::string_view rotation_y = "Ry(%)";
inline constexpr std::string_view rotation_z = "Rz(%)";
inline constexpr std::string_view exp_z = "exp(-i%Z)";
inline constexpr std::string_view phase_shift = "P(%)";
inline constexpr std::string_view phase_2pi_over = "R(2pi/%)";
inline constexpr std::string_view qasm_u = "U";
inline constexpr std::string_view qasm_u3 = "u3";
inline constexpr std::string_view qasm_u2 = "u2";
inline constexpr std::string_view qasm_u0 = "u0(%)";
inline constexpr std::string_view qasm_u1 = "u1(%)";
inline constexpr std::string_view qasm_lower_u = "u";
inline constexpr std::string_view qasm_id = "id";
inline constexpr std::string_view qasm_rxx = "rxx(%)";
inline constexpr std::string_view qasm_rzz = "rzz(%)";
inline constexpr std::string_view qasm_cu = "cu";
inline constexpr std::string_view qasm_rccx = "rccx";
inline constexpr std::string_view qasm_rc3x = "rc3x";
}  // namespace gate_names

using Amplitude = std::complex<double>;

// The largest number of targets of a row's unitary.
inline constexpr int max_gate_qubits = 4;

// A unitary on one to four qubits, row-major: entry (r, c) is at entries[r * dimension + c].
struct GateMatrix {
  int qubits = 1;
  std::array<Amplitude, (1 << max_gate_qubits) * (1 << max_gate_qubits)> entries{};
  int dimension() const { return 1 << qubits; }
  Amplitude at(int row, int column) const { return entries[row * dimension() + column]; }
};

// The adjoint (conjugate transpose).
GateMatrix adjoint(const GateMatrix& m);

// The unitary with `controls` positive controls before the targets (the controls are the
// more significant bits); nothing when that takes more than max_gate_qubits qubits.
std::optional<GateMatrix> with_controls(const GateMatrix& m, int controls);

// Whether the unitary maps each Pauli operator X or Z on one of its qubits, by
// conjugation, to a product of Pauli operators up to a sign: whether it is a Clifford
// gate (up to a global phase).
bool is_clifford(const GateMatrix& m);

// Whether the unitary is diag(1, e^(i k pi/4)) for an odd k, up to a global phase: a T or
// a T-dagger gate followed by Clifford gates.
bool is_t_like(const GateMatrix& m);

// What a gate does to a basis state.
enum class BasisAction {
  Flip,           // flips every target (up to a phase)
  Swap,           // exchanges the two targets
  Phase,          // leaves the basis state as it is, changing only its phase
  ControlledFlip, // flips the last target when every other target is 1 (up to a phase)
  None,           // makes superpositions: no basis state is mapped to a basis state
};

// How a drawing shows a gate without generalized controls.
enum class Drawn {
  Box,    // a box with the name
  Oplus,  // a circled plus on every target
  Cross,  // a cross on each of the two targets, joined
};

// Where a name comes from: the builder's vocabulary, or an OpenQASM gate kept under its OpenQASM
// name. Only the builder's own-inverse gates print without an inverse mark when inverted.
enum class Origin { Builder, OpenQasm };

// Whether a gate without controls is a Clifford gate: one that maps every product of
// Pauli operators to another under conjugation. Some rows are for every parameter, some
// for none; the rotations and the gates with parameters are for some angles (a phase by a
// multiple of pi/2, say), which their unitary decides.
enum class Clifford { Never, Always, ByParameters };

// One OpenQASM name of a row: the row's gate with `controls` positive controls before its
// targets (the first arguments), inverted or not. The writer writes the first spelling of a row
// that fits a gate; `read` false marks a spelling only written (the reader maps the name to
// another row).
// The standard gate libraries a spelling belongs to: OpenQASM 2.0's qelib1.inc, OpenQASM 3's
// stdgates.inc, or both.
enum QasmLibrary : unsigned char { qelib1 = 1, stdgates = 2, both_libraries = 3 };

struct QasmSpelling {
  std::string_view name;
  int controls = 0;
  bool inverse = false;
  bool read = true;
  unsigned char libraries = both_libraries;
};

struct GateMeaning {
  std::string_view name;  // in the records; a QGate with parameters: the part before "("
  bool rotation = false;  // a QRot with a parameter; else a QGate
  int targets = 1;        // 0: any positive number, the unitary acting on each
  int parameters = 0;     // a QRot: 1, its parameter; a QGate: the number written in its name
  bool own_inverse = false;
  Origin origin = Origin::Builder;
  BasisAction basis = BasisAction::None;
  Drawn drawn = Drawn::Box;
  std::string_view text;  // the meaning in words
  GateMatrix (*unitary)(std::span<const double> parameters) = nullptr;  // on the targets
  std::array<QasmSpelling, 6> qasm{};  // unused places have an empty name
  Clifford clifford = Clifford::Never;  // without controls
  // The T and T-dagger gates of the gate without controls in its standard Clifford+T form
  // (T itself 1, the relative-phase Toffoli of OpenQASM 4), for a row that is Clifford
  // for no parameter; 0 for the others and for gates that have no exact such form.
  int t_gates = 0;
};

// The whole table: the builder's gates in the order of the list above, then the OpenQASM gates.
std::span<const GateMeaning> gate_table();

// The row of a QGate name (rotation false) or a QRot name (rotation true); a QGate name may carry
// its parameters, "u3(0.5,0.0,1.0)", when its row has them. Nothing when the table does not know
// the name, or when a name's parameters are not the row's number of decimal numbers.
const GateMeaning* find_gate_meaning(std::string_view name, bool rotation);

// A row with the parameters of one gate: a QRot's parameter, or those written in a QGate's name.
struct ResolvedGate {
  const GateMeaning* meaning = nullptr;
  std::array<double, 4> values{};
  int count = 0;
  std::span<const double> parameters() const { return {values.data(), std::size_t(count)}; }
  GateMatrix unitary() const { return meaning->unitary(parameters()); }
};

// The row and parameters of a record's gate; nothing when find_gate_meaning finds no row.
std::optional<ResolvedGate> resolve_gate(std::string_view name, bool rotation, double parameter);

// Whether an inverted QGate equals the gate itself, so that it carries no inverse mark: no
// generalized controls, a row of the builder's vocabulary that is its own inverse, and exactly
// the row's number of targets. That is "X", "Y", "Z", "H", "not" on one target, "swap" or "W" on
// two; names compare exactly, case included.
bool self_inverse(std::string_view name, const std::vector<Wire>& targets,
                  const std::vector<Wire>& generalized_controls);

// How a drawing shows a QGate: its row's symbol when it has no generalized controls and the
// row's number of targets (any number for a row of any arity), else a box.
Drawn drawn_as(const QGate& gate);

// The record name of a gate kept under its OpenQASM (or user-given) name `head`: the head alone
// without parameters, "head(%)" for a QRot with one parameter, else the parameters in the name:
// "u3(0.5,0.0,3.141592653589793)", each the shortest positional text that reads back exactly.
std::string parameter_gate_name(std::string_view head, std::span<const double> parameters);

// "(p1,p2,...)" with each parameter as in parameter_gate_name; empty for no parameters.
std::string parameter_list_text(std::span<const double> parameters);

// The inverse of parameter_gate_name for two or more parameters: the head and the numbers of
// "head(p1,p2,...)"; false when the name is not of that form.
bool parse_parameter_gate_name(std::string_view name, std::string_view& head,
                               std::vector<double>& parameters);

// ---------------------------------------------------------------------------
// OpenQASM names.

// One OpenQASM gate name and the row it stands for.
struct QasmGate {
  std::string_view name;
  int parameters = 0;
  int qubits = 1;  // all arguments, controls first
  const GateMeaning* gate = nullptr;
  bool inverse = false;
  int controls = 0;  // the first `controls` arguments are positive controls
  unsigned char libraries = both_libraries;
};

// Every name the reader knows, in table order.
std::span<const QasmGate> qasm_gates();

// The gate of an OpenQASM name; nullptr when there is none. `qelib` false knows only the
// built-in U and CX.
const QasmGate* find_qasm_gate(std::string_view name, bool qelib);

// The gate of a name in an OpenQASM 3 program; nullptr when there is none. `stdgates` false knows
// only the built-in U; true knows the names of stdgates.inc and, beyond it, those of qelib1.inc
// that programs of the new language still use.
const QasmGate* find_qasm3_gate(std::string_view name, bool stdgates);

// The first spelling of a row that writes it with `controls` qubit controls, inverted or not;
// nullptr when there is none.
const QasmSpelling* qasm_spelling_of(const GateMeaning& gate, int controls, bool inverse);

// ---------------------------------------------------------------------------
// Classical gates.

struct ClassicalGateMeaning {
  std::string_view name;
  int inputs = 0;  // -1: any number
  std::string_view text;
  bool (*value)(std::span<const bool> inputs) = nullptr;
};

std::span<const ClassicalGateMeaning> classical_gate_table();
const ClassicalGateMeaning* find_classical_gate_meaning(std::string_view name);

}  // namespace zemble
