// The gate vocabulary: the meanings of gate names, the one table that the builder's named gates
// and rotations, the simulators and the OpenQASM reader and writer share.
//
// Gate names are free text in the circuit records; a name means something
// only through this table. Each entry gives the name as it stands in a QGate
// or QRot record, whether it is a rotation (QRot, with a real parameter) or a
// plain gate (QGate), its number of targets, and its meaning: the unitary on
// its targets, and what it does to a basis state.
//
// Conventions. A gate on targets (a, b) acts on the basis states |ab>, the
// first target being the more significant bit. An inverted gate (the record's
// inverse flag) is the adjoint of the entry's unitary. Controls and
// generalized controls are not part of the entry: a positive control acts
// when its wire is 1, a negative one when it is 0.
//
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
// The "%" in a rotation name is where drawings put the parameter, so a name
// reads as the gate it stands for: Rz(0.5), R(2pi/8).
//
// A global phase (GPhase with parameter t) multiplies by e^(i pi t); it is a
// record kind of its own, not a named gate.
//
// The classical gates (CGate, and CGateInv for the uncomputation) have a
// table of their own below: "and", "or", "xor" of any number of inputs,
// "not" and "copy" of one input, and "if" of three (if a then b else c).
#pragma once

#include <array>
#include <complex>
#include <span>
#include <string_view>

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
}  // namespace gate_names

using Amplitude = std::complex<double>;

// A unitary on one or two qubits, row-major: entry (r, c) is at
// entries[r * dimension + c], dimension 2 or 4.
struct GateMatrix {
  int qubits = 1;
  std::array<Amplitude, 16> entries{};
  int dimension() const { return 1 << qubits; }
  Amplitude at(int row, int column) const { return entries[row * dimension() + column]; }
};

// The adjoint (conjugate transpose).
GateMatrix adjoint(const GateMatrix& m);

// What a gate does to a basis state.
enum class BasisAction {
  Flip,   // flips every target (up to a phase)
  Swap,   // exchanges the two targets
  Phase,  // leaves the basis state as it is, changing only its phase
  None,   // makes superpositions: no basis state is mapped to a basis state
};

struct GateMeaning {
  std::string_view name;
  bool rotation = false;  // a QRot with a parameter; else a QGate
  int targets = 1;        // 0: any positive number, the unitary acting on each
  BasisAction basis = BasisAction::None;
  std::string_view text;                              // the meaning in words
  GateMatrix (*unitary)(double parameter) = nullptr;  // on the targets (on one when 0)
};

// The whole table, in the order of the list above.
std::span<const GateMeaning> gate_table();

// The entry of a QGate name (rotation false) or a QRot name (rotation true);
// nothing when the table does not know it.
const GateMeaning* find_gate_meaning(std::string_view name, bool rotation);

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
