// The standard gates that make a controlled gate which no OpenQASM 2 name
// takes: the writer's decompositions, without ancillas.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zemble/gates/vocabulary.hpp"

namespace zemble::qasm {

// One gate of a decomposition: its OpenQASM name, its parameter if it has
// one, and its qubits numbered as those of the decomposed gate: the
// controls 0..n-1, then the target n.
struct Step {
  std::string name;
  std::optional<double> parameter;
  std::vector<int> qubits;
};

// The vocabulary's OpenQASM name of a row with `controls` qubit controls:
// the writer's own gates (the x around a negative control, the gates of a
// decomposition) are spelled as the table spells them.
std::string qasm_name(std::string_view row, bool rotation, int controls,
                      bool inverse = false);

// The most controls a decomposition takes: a phase under n controls takes
// 2^n - 1 controlled phases.
inline constexpr int max_decomposed_controls = 8;

// The gates that make the one-qubit unitary `u` under `controls` positive
// controls:
//   - X (or not): ccx, c3x, c4x; beyond four controls, the phase pi below
//     between two h on the target;
//   - Y: the same between sdg and s on the target;
//   - a diagonal diag(a, b): the phase arg(b/a) under the controls, made of
//     controlled phases cp from each parity of the controls (computed with
//     cx and undone) to the target, with angles +-arg(b/a) / 2^(n-1); then
//     the phase arg(a), unless it is 0, under all controls but the last, on
//     the last. Z under two to four controls is h, the not, h.
// Nothing for any other unitary, for no controls, or beyond
// max_decomposed_controls.
std::optional<std::vector<Step>> decompose_controlled(const GateMatrix& u, int controls);

}  // namespace zemble::qasm
