// The standard gates of OpenQASM 2.0 (U, CX and those of qelib1.inc) and what
// each becomes in our circuits. Reader and writer share this one table.
#pragma once

#include <span>
#include <string_view>

namespace zemble::qasm {

enum class StdKind {
  Named,     // the builder's QGate `ours`
  Rotation,  // the builder's QRot `ours`, parameter = scale x the argument
  Keep,      // keeps its OpenQASM name (see keep_name in reader/writer)
};

struct StdGate {
  std::string_view qasm;  // the OpenQASM name
  int params = 0;
  int qubits = 1;  // all arguments, controls first
  StdKind kind = StdKind::Named;
  std::string_view ours;  // our gate name (Named, Rotation) or the kept name
  bool inverse = false;
  int controls = 0;  // the first `controls` arguments are positive controls
};

// The whole table, in the order of the README's mapping table.
std::span<const StdGate> std_gates();

// The entry of an OpenQASM name; nullptr when there is none. `qelib` false
// knows only the built-in U and CX.
const StdGate* find_std_gate(std::string_view name, bool qelib);

}  // namespace zemble::qasm
