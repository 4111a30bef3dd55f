/*
 * Checks, gate by gate, that a circuit uses its wires consistently. A WireCheck keeps a state for
 * each wire: never created, alive as a qubit or bit, or ended. It is seeded from the inputs;
 * gate() checks one gate and only then updates the states, so gates must be fed in circuit order,
 * and output() checks the declared outputs after the last gate. The first problem found throws an
 * Error that names the gate's 1-based position and the circuit. Each subroutine body is checked on
 * its own with a fresh WireCheck.
 */
#include "zemble/core/validate.hpp"

#include <algorithm>

#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"

namespace zemble {

namespace {

std::string wire_text(Wire w) { return "wire " + int_text(w); }

// A wire that the list controls with both signs, if any: such controls never
// hold together, and no format can write them.
std::optional<Wire> opposite_controls(const Controls& controls) {
  // Lists of up to 16 controls are scanned pairwise without allocating. Larger lists are copied
  // and sorted by wire, then by sign, so that opposite signs on the same wire become neighbours.
  const std::size_t n = controls.size();
  if (n < 2) return std::nullopt;
  if (n <= 16) {
    for (std::size_t i = 1; i < n; ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (controls[i].value == controls[j].value &&
            controls[i].sign != controls[j].sign)
          return controls[i].value;
    return std::nullopt;
  }
  std::vector<Signed> sorted(controls.begin(), controls.end());
  std::sort(sorted.begin(), sorted.end(), [](const Signed& a, const Signed& b) {
    return a.value < b.value || (a.value == b.value && a.sign < b.sign);
  });
  for (std::size_t i = 1; i < n; ++i)
    if (sorted[i].value == sorted[i - 1].value && sorted[i].sign != sorted[i - 1].sign)
      return sorted[i].value;
  return std::nullopt;
}

std::string kind_text(Wiretype t) {
  return t == Wiretype::Cbit ? "a bit wire" : "a qubit wire";
}

// Precondition: sorted is in ascending order.
bool has(const std::vector<Wire>& sorted, Wire w) {
  return std::binary_search(sorted.begin(), sorted.end(), w);
}

// The first wire that appears twice in a sorted list.
std::optional<Wire> repeated(const std::vector<Wire>& sorted) {
  const auto it = std::adjacent_find(sorted.begin(), sorted.end());
  if (it == sorted.end()) return std::nullopt;
  return *it;
}

}  // namespace

// Every input starts out alive, with its declared kind.
WireCheck::WireCheck(const Arity& inputs) {
  for (const auto& [w, t] : inputs) set(w, t == Wiretype::Cbit ? cbit : qbit);
}

// Wires in [0, dense_limit) are kept in the vector, and all others, including negative wires, in
// the map. A wire found in neither reads as never.
unsigned char WireCheck::state(Wire w) const {
  if (w >= 0 && w < dense_limit) {
    const auto i = static_cast<std::size_t>(w);
    return i < dense_.size() ? dense_[i] : never;
  }
  const auto it = sparse_.find(w);
  return it == sparse_.end() ? never : it->second;
}

void WireCheck::set(Wire w, unsigned char s) {
  if (w >= 0 && w < dense_limit) {
    const auto i = static_cast<std::size_t>(w);
    // Grows to at least i + 1, doubling the size but capping it at dense_limit, so rising wire
    // numbers trigger few resizes.
    if (i >= dense_.size())
      dense_.resize(
          std::min(std::max(i + 1, 2 * dense_.size()), std::size_t{dense_limit}));
    dense_[i] = s;
  } else {
    sparse_.insert_or_assign(w, s);
  }
}

std::optional<Wiretype> WireCheck::kind(Wire wire) const {
  switch (state(wire)) {
    case qbit:
      return Wiretype::Qbit;
    case cbit:
      return Wiretype::Cbit;
    default:
      return std::nullopt;
  }
}

// Dense wires come in ascending order, so each can be hinted at the end. Sparse wires may sort
// anywhere, including before them, so they are inserted without a hint.
Arity WireCheck::alive() const {
  Arity out;
  for (std::size_t i = 0; i < dense_.size(); ++i)
    if (dense_[i] == qbit || dense_[i] == cbit)
      out.emplace_hint(out.end(), static_cast<Wire>(i),
                       dense_[i] == cbit ? Wiretype::Cbit : Wiretype::Qbit);
  for (const auto& [w, s] : sparse_)
    if (s == qbit || s == cbit)
      out.emplace(w, s == cbit ? Wiretype::Cbit : Wiretype::Qbit);
  return out;
}

// Reports a wire that was never created, has ended, or has the wrong kind. A want of nullopt
// accepts either kind.
std::optional<WireProblem> WireCheck::live(Wire w, std::optional<Wiretype> want) const {
  const unsigned char s = state(w);
  if (s == never)
    return WireProblem{"a live wire", wire_text(w) + ", which was never created"};
  if (s == ended) return WireProblem{"a live wire", wire_text(w) + ", which has ended"};
  const Wiretype is = s == cbit ? Wiretype::Cbit : Wiretype::Qbit;
  if (want && *want != is)
    return WireProblem{kind_text(*want), wire_text(w) + ", " + kind_text(is)};
  return std::nullopt;
}

std::optional<WireProblem> WireCheck::output(Wire wire, Wiretype kind) const {
  return live(wire, kind);
}

// The checks run in order: inputs are live with their kinds, no wire repeats (except for classical
// gates), new outputs are not already alive, and controls have one sign, are live and lie off the
// acted wires. States change only after every check passes, so a rejected gate leaves them
// untouched. in_ and acted_ are reused buffers.
std::optional<WireProblem> WireCheck::gate(const Gate& gate) {
  const GateArity arity = gate_arity(gate);
  // The inputs of a CGate are only read and may repeat; its output is the
  // wire it acts on.
  const bool reads_inputs =
      std::holds_alternative<CGate>(gate) || std::holds_alternative<CGateInv>(gate);

  in_.clear();
  for (const auto& [w, t] : arity.in) {
    if (auto p = live(w, t)) return p;
    in_.push_back(w);
  }
  std::sort(in_.begin(), in_.end());
  acted_.clear();
  for (const auto& [w, t] : arity.out) acted_.push_back(w);
  std::sort(acted_.begin(), acted_.end());
  if (!reads_inputs) {
    for (const auto* ws : {&in_, &acted_})
      if (const auto w = repeated(*ws))
        return WireProblem{"distinct wires", wire_text(*w) + " twice"};
  }
  for (const auto& [w, t] : arity.out) {
    // An output that is also an input is the same wire continuing, so it is allowed to be alive.
    if (has(in_, w)) continue;
    const unsigned char s = state(w);
    if (s == qbit || s == cbit)
      return WireProblem{"a wire that is not alive", wire_text(w) + ", which is alive"};
  }

  if (const Controls* controls = controls_of(gate)) {
    if (const auto w = opposite_controls(*controls))
      return WireProblem{"one sign of control per wire",
                         wire_text(*w) + " controlled with both signs"};
    for (const Signed& c : *controls) {
      if (auto p = live(c.value, std::nullopt)) return p;
      // For CGate and CGateInv, a control conflicts only when it is the output and not one of the
      // read inputs. For any other gate, a control on any input or output conflicts.
      const bool acted = reads_inputs ? has(acted_, c.value) && !has(in_, c.value)
                                      : has(in_, c.value) || has(acted_, c.value);
      if (acted)
        return WireProblem{"controls on wires that the gate does not act on",
                           "a control on " + wire_text(c.value) + ", which it acts on"};
    }
  }

  // Inputs that are not outputs end. Outputs are then set with their own kind, so a wire that is
  // both input and output can change kind.
  for (Wire w : in_)
    if (!has(acted_, w)) set(w, ended);
  for (const auto& [w, t] : arity.out) set(w, t == Wiretype::Cbit ? cbit : qbit);
  return std::nullopt;
}

namespace {

void validate_circuit(const Circuit& c, const std::string& name) {
  WireCheck check(c.inputs);
  for (std::size_t i = 0; i < c.gates.size(); ++i)
    if (const auto p = check.gate(c.gates[i]))
      throw Error("validate: gate " + std::to_string(i + 1) + " of " + name + ": " +
                  p->text());
  for (const auto& [w, t] : c.outputs)
    if (const auto p = check.output(w, t))
      throw Error("validate: Outputs of " + name + ": " + p->text());
}

}  // namespace

void validate(const Circuit& circuit) { validate_circuit(circuit, "the main circuit"); }

// The main circuit is checked first. Each subroutine is then named in its messages through
// string_of_boxid.
void validate(const BCircuit& circuit) {
  validate(circuit.circuit);
  for (const auto& [id, def] : circuit.subroutines)
    validate_circuit(def->body.circuit, "subroutine " + string_of_boxid(id));
}

}  // namespace zemble
