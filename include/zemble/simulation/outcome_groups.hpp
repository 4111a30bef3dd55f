// How an outcome is written for a circuit: the groups of wires it lists,
// for zemble-sim and the Python module alike.
//
// A program read from OpenQASM lists its classical registers, the last
// declared first, separated by a blank; each register lists its elements
// from the highest index down, an element that no measurement wrote reading
// 0. Any other circuit (or a program that measures nothing) lists one
// group: the output bits, or the output qubits when no output is a bit, the
// highest wire first.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/simulation/outcome_table.hpp"

namespace zemble {

/// A group entry: the wire of an element, or nothing for a register element
/// that no measurement ever wrote (any number may be a wire, -1 too, so no
/// number serves as the mark).
using OutcomeGroups = std::vector<std::vector<std::optional<Wire>>>;

/// The groups of wires an outcome of the circuit lists, in the order they
/// are written, each with its highest element or wire first.
OutcomeGroups outcome_groups(const BCircuit& circuit);

/// How an outcome of the groups is written: the wires in the order the
/// groups list them (each once, where it first appears), the most
/// significant first, so that rows of an outcome table of these wires
/// (outcome_table.hpp) ascend as their lines do; the text of an outcome with
/// a '0' for each element no measurement wrote and a blank between groups;
/// and for each other character the index of its wire.
struct OutcomeLayout {
  std::vector<Wire> wires;
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> places;  ///< character, wire index

  /// Writes row r's outcome into `line` (a copy of `text`).
  template <class Value>
  void write(const OutcomeRows<Value>& rows, std::size_t r, std::string& line) const {
    for (const auto& [at, k] : places) line[at] = rows.bit(r, k) ? '1' : '0';
  }
};

/// The layout of the groups' outcomes.
OutcomeLayout outcome_layout(const OutcomeGroups& groups);

}  // namespace zemble
