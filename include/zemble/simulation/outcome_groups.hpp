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
#include <vector>

#include "zemble/core/circuit.hpp"

namespace zemble {

/// A group entry: the wire of an element, or nothing for a register element
/// that no measurement ever wrote (any number may be a wire, -1 too, so no
/// number serves as the mark).
using OutcomeGroups = std::vector<std::vector<std::optional<Wire>>>;

/// The groups of wires an outcome of the circuit lists, in the order they
/// are written, each with its highest element or wire first.
OutcomeGroups outcome_groups(const BCircuit& circuit);

/// The wires the groups observe, ascending .
std::vector<Wire> group_wires(const OutcomeGroups& groups);

/// An outcome of the simulation entry points (one character per wire of
/// `wires`, ascending, the last first) written in the groups' order.
std::string grouped_outcome(const std::string& outcome, const std::vector<Wire>& wires,
                            const OutcomeGroups& groups);

}  // namespace zemble
