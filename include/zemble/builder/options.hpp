/// @file
/// The named options of the builder's gates and calls: NoControl,
/// GateFlags, BoxCall; and Encapsulated, a circuit extracted with the data it
/// was run on.
#pragma once

#include <optional>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/core/qdata.hpp"

namespace zemble {

/// The no-control option of a gate: `controlled` leaves such a gate as it is
/// (b.qinit(false, no_control)). From a flag held in a variable:
/// NoControl(flag).
struct NoControl {
  bool set = false;  ///< whether the option is on
  constexpr NoControl() = default;
  /// The option on when `flag` is true.
  constexpr explicit NoControl(bool flag) : set(flag) {}
};
/// The no-control option: b.qinit(false, no_control).
inline constexpr NoControl no_control{true};

/// The options of a named gate or rotation, by name:
/// GateFlags{.inverse = true, .generalized_controls = {q}}.
struct GateFlags {
  bool inverse = false;                          ///< inverted (the adjoint)
  std::vector<Qubit> generalized_controls = {};  ///< read, not controlling the gate
  bool no_control = false;                       ///< outside the controls of `controlled`
};

/// How a boxed subroutine is called, by name: BoxCall{.inverse = true},
/// BoxCall{.repetitions = 3}, BoxCall{.no_control = true}. An inverted or
/// repeated call needs a subroutine whose outputs are its inputs (same
/// wires, same kinds); the repetition count is 0 or more.
struct BoxCall {
  bool inverse = false;       ///< the call runs the subroutine backwards
  mpz_class repetitions = 1;  ///< how many times the call runs the body
  /// The controllability recorded when the box is defined by this call. By
  /// default it is derived from the body: AllCtl when every gate of the body
  /// can carry controls or has its no-control flag, OnlyClassicalCtl when the
  /// body calls a subroutine that only bits may control, NoCtl otherwise. A
  /// value given here can only restrict what the body allows.
  std::optional<ControllableFlag> controllable = std::nullopt;
  /// The call keeps no controls of `controlled`, like a gate with the
  /// no-control flag, and may then call any subroutine.
  bool no_control = false;
};

/// A circuit extracted from a circuit function together with the data it
/// was run on and the data it returned, in the wires of the circuit.
template <class In, class Out>
struct Encapsulated {
  In inputs;         ///< the input data, in the circuit's wires
  BCircuit circuit;  ///< the circuit and its subroutines
  Out outputs;       ///< the output data, in the circuit's wires
};

}  // namespace zemble
