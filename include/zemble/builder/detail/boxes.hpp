// What the builders of one circuit share while it is built: the table of
// boxed subroutines and the counter of wire generations. Internal to the
// builder; users never name these types.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zemble/core/circuit.hpp"

namespace zemble {

namespace detail {

// The subroutines defined while a circuit is built, shared by the builder
// and the builders of the extractions nested in it.
struct BoxEntry {
  bool defining = true;  // set while the body is being extracted
  ControllableFlag controllable = ControllableFlag::AllCtl;
  // When the body limits the controllability: its first gate that does and
  // what to do about it, for error messages ("its body's gate 3 (QMeas on
  // wire 0) cannot carry controls; ...").
  std::string limited_by;
  std::vector<Wire> input_wires;
  Arity input_arity;
  std::vector<Wire> output_wires;
  Arity output_arity;
  std::any output;  // the body's output data, in body wires
};
using BoxTable = std::map<BoxId, BoxEntry>;

// What the builders of one circuit and of the extractions nested in it
// share: the subroutines defined so far and the counter of wire generations.
struct SharedState {
  BoxTable boxes;
  std::uint64_t generations = 0;
};

// What the extraction of a body yields, before it becomes a subroutine.
struct BodyResult {
  std::vector<std::pair<Wire, Wiretype>> inputs;
  std::vector<std::pair<Wire, Wiretype>> outputs;
  std::any output;
  std::string input_type, output_type, output_shape;
};

}  // namespace detail

}  // namespace zemble
