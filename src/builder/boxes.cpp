/*
 * Defines and calls boxed subroutines for the Builder. define_box runs a body in a nested builder
 * through extract, then uses body_controllability and permissiveness to rank how far the resulting
 * circuit can be controlled. It records the result in the shared box table and hands the
 * definition to the consumer. call_box checks a later call against that entry and the ambient
 * controls, maps the body's wires onto this circuit's wires and writes one Subroutine gate.
 * find_box refuses a box whose own definition is still running.
 */
#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal.hpp"
#include "zemble/core/services.hpp"

namespace zemble {

using namespace builder_detail;

namespace builder_detail {

// The order of controllability: what allows fewer controls is smaller.
int permissiveness(ControllableFlag f) {
  // Ranks 0, 1, 2, so a plain integer comparison picks the stricter flag; a value outside the
  // three cases also ranks 2.
  switch (f) {
    case ControllableFlag::NoCtl:
      return 0;
    case ControllableFlag::OnlyClassicalCtl:
      return 1;
    case ControllableFlag::AllCtl:
      break;
  }
  return 2;
}

BodyControl body_controllability(const Circuit& body) {
  BodyControl out;
  for (std::size_t i = 0; i < body.gates.size(); ++i) {
    const Gate& gate = body.gates[i];
    // CGate, CGateInv and Comment never limit. A call limits to its callee's flag unless it is
    // uncontrolled. Any other gate limits nothing when it has a controls field or its no-control
    // flag is set, and otherwise allows no controls.
    const ControllableFlag flag = std::visit(
        Overload{[](const CGate&) { return ControllableFlag::AllCtl; },
                 [](const CGateInv&) { return ControllableFlag::AllCtl; },
                 [](const Comment&) { return ControllableFlag::AllCtl; },
                 [](const Subroutine& g) {
                   return g->no_control ? ControllableFlag::AllCtl : g->controllable;
                 },
                 [](const auto& g) {
                   if constexpr (requires { g.controls; })
                     return ControllableFlag::AllCtl;
                   if constexpr (requires { g.no_control; })
                     if (g.no_control) return ControllableFlag::AllCtl;
                   return ControllableFlag::NoCtl;
                 }},
        gate);
    // Only a strictly lower rank replaces the result, so limited_by names the first gate that
    // reached the final flag. For example, a classical-only call at gate 2 and an uncontrollable
    // gate at gate 5 give NoCtl, explained by gate 5.
    if (permissiveness(flag) >= permissiveness(out.flag)) continue;
    out.flag = flag;
    const std::string position =
        "its body's gate " + int_text(static_cast<std::int64_t>(i + 1));
    if (const auto* call = std::get_if<Subroutine>(&gate)) {
      out.limited_by =
          position + " (a call of box " + string_of_boxid((*call)->subroutine) + ") " +
          (flag == ControllableFlag::NoCtl ? "cannot carry controls"
                                           : "takes classical controls only") +
          "; call that box with BoxCall{.no_control = true}";
    } else {
      const std::vector<Wire> wires = wires_of_gate(gate);
      // True when the gate's type has a no_control member at all, whatever its value; this chooses
      // between advising the flag and advising to move the gate out of the box.
      const bool has_flag = std::visit(
          [](const auto& g) {
            return requires { g.no_control; };
          },
          gate);
      out.limited_by =
          position + " (" + gate_kind_name(gate) + " on wire" +
          (wires.size() == 1 ? "" : "s") + " " +
          string_of_list(
              "", ", ", "", "", [](Wire w) { return int_text(w); }, wires) +
          ") cannot carry controls; " +
          (has_flag ? "give that gate the no-control flag (Builder::with_ancilla does so "
                      "for ancillas)"
                    : "measure or discard outside the box");
    }
    if (flag == ControllableFlag::NoCtl) break;
  }
  return out;
}

std::string repetitions_text(const BoxId& id, const mpz_class& n) {
  return "box " + string_of_boxid(id) + ": the repetition count " + int_text(n) +
         " is negative; a call is repeated 0 or more times";
}

}  // namespace builder_detail

namespace detail {

void throw_box_output_type(const BoxId& id) {
  throw Error("box " + string_of_boxid(id) +
              ": the subroutine was defined with another output type");
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Boxed subroutines.

void Builder::check_subroutine_controls(const BoxId& id, ControllableFlag controllable,
                                        bool changes_wires) const {
  const std::string box = "box " + string_of_boxid(id);
  // Why: the gate of the body that limits it, or the definition's choice.
  auto why = [&] {
    const std::string uncontrolled =
        "call this box with BoxCall{.no_control = true} to leave the call uncontrolled";
    // A box with no entry, or with an empty limited_by because the definition chose its flag, gets
    // only the advice to call it uncontrolled.
    const auto it = boxes_.find(id);
    if (it != boxes_.end() && !it->second.limited_by.empty())
      return ": " + it->second.limited_by + ", or " + uncontrolled;
    return "; " + uncontrolled;
  };
  // Contradicting controls will skip the call, which is acceptable only when skipping leaves its
  // wires as they went in and the box accepts controls at all.
  if (controls_.is_inconsistent()) {
    if (changes_wires)
      throw Error(box +
                  ": the call is under contradicting controls, which skip it, but its "
                  "outputs are not its inputs; call it with BoxCall{.no_control = true} "
                  "to leave the call uncontrolled");
    if (controllable == ControllableFlag::NoCtl)
      throw Error(box + ": the subroutine cannot be controlled" + why());
    return;
  }
  if (controls_.entries().empty()) return;
  if (controllable == ControllableFlag::NoCtl)
    throw Error(box + ": the subroutine cannot be controlled" + why());
  // Only ambient controls on live qubits are refused here; control wires outside the circuit pass
  // this test and are reported by check_control when add_ambient merges them.
  if (controllable == ControllableFlag::OnlyClassicalCtl)
    for (const auto& e : controls_.entries())
      if (e.wire >= 0 && e.wire < wire_count() && slots_[e.wire].state == State::Qbit)
        throw Error(box + ": the subroutine can only be controlled by bits, and " +
                    wire_text(e.wire) + " is a qubit" + why());
}

void Builder::check_distinct_inputs(
    const std::string& call, const std::vector<std::pair<Wire, Wiretype>>& inputs) {
  acted_.clear();
  for (const auto& [w, k] : inputs) acted_.push_back(w);
  Wire repeated = 0;
  if (find_repeat(acted_.data(), acted_.size(), repeated))
    throw Error(call + ": " + wire_text(repeated) +
                " is given twice as an input; each input of a call must be a different "
                "wire");
}

detail::BoxEntry* Builder::find_box(const BoxId& id) const {
  const auto it = boxes_.find(id);
  if (it == boxes_.end()) return nullptr;
  if (it->second.defining)
    throw Error("box " + string_of_boxid(id) + ": the subroutine calls itself");
  return &it->second;
}

detail::BoxEntry& Builder::define_box(
    const BoxId& id, const std::string& input_type,
    std::optional<ControllableFlag> controllable,
    const std::function<detail::BodyResult(Builder&)>& body) {
  // try_emplace keeps an existing entry for id. New or reused, the entry is filled in below, and
  // the Undo guard erases it if anything throws before the end.
  auto [it, inserted] = boxes_.try_emplace(id);
  // Forget the entry when the body fails, so that the table holds only
  // complete definitions.
  struct Undo {
    detail::BoxTable& table;
    detail::BoxTable::iterator it;
    bool done = false;
    ~Undo() {
      if (!done) table.erase(it);
    }
  } undo{boxes_, it};

  const std::string prefix = "box " + string_of_boxid(id) + ": ";
  // For example, a run-time read of wire 3 inside the body yields "box <id>: reading the value of
  // wire 3 at run time is not possible in a boxed subroutine".
  const ErrMsgFn errmsg = [prefix](std::string s) {
    return prefix + s + " is not possible in a boxed subroutine";
  };
  detail::BodyResult result;
  // Definitions made in the body are forwarded but not kept (keep_namespace is false); result
  // captures the body's value, types and shapes beyond the two wire lists extract needs.
  Extracted ex =
      extract(errmsg, false, errmsg_prefix(prefix), "the subroutine", [&](Builder& sub) {
        result = body(sub);
        return std::pair{result.inputs, result.outputs};
      });

  detail::BoxEntry& entry = it->second;
  entry.input_wires = wires_only(result.inputs);
  entry.input_arity = ex.circuit.inputs;
  entry.output_wires = wires_only(result.outputs);
  entry.output_arity = ex.circuit.outputs;
  // A given controllability only restricts what the body allows.
  BodyControl derived = body_controllability(ex.circuit);
  // The body's derived flag is the default, and a requested flag replaces it only when strictly
  // stricter, e.g. OnlyClassicalCtl asked of an AllCtl body. limited_by is kept only when the body
  // sets the flag.
  entry.controllable = derived.flag;
  if (controllable &&
      permissiveness(*controllable) < permissiveness(entry.controllable)) {
    entry.controllable = *controllable;
  } else {
    entry.limited_by = std::move(derived.limited_by);
  }
  entry.output = std::move(result.output);

  TypedSubroutine def{
      input_type,
      result.output_type,
      OCircuit{entry.input_wires, std::move(ex.circuit), entry.output_wires},
      id.shape,
      result.output_shape,
      entry.controllable};
  // Sent before defining is cleared and the guard released, so a throw from the consumer also
  // drops the entry.
  consumer_->subroutine(id, SharedSubroutine(std::move(def)));
  entry.defining = false;
  undo.done = true;
  return entry;
}

std::vector<std::pair<Wire, std::uint64_t>> Builder::call_box(
    const BoxId& id, const detail::BoxEntry& entry,
    const std::vector<std::pair<Wire, Wiretype>>& inputs, const BoxCall& call) {
  // Outputs must be the inputs, in the same order and with the same kinds, for a call to be
  // inverted, repeated or skipped.
  const bool same_wires =
      entry.input_wires == entry.output_wires && entry.input_arity == entry.output_arity;
  if (call.repetitions < 0) throw Error(repetitions_text(id, call.repetitions));
  if ((call.inverse || call.repetitions != 1) && !same_wires)
    throw Error("box " + string_of_boxid(id) +
                ": an inverted or repeated call needs a subroutine whose outputs are its "
                "inputs");
  if (inputs.size() != entry.input_wires.size())
    throw Error("box " + string_of_boxid(id) + ": the call has " +
                int_text(static_cast<std::int64_t>(inputs.size())) +
                " input wires, the subroutine " +
                int_text(static_cast<std::int64_t>(entry.input_wires.size())));
  check_distinct_inputs("box " + string_of_boxid(id), inputs);
  if (!call.no_control && !controls_.empty())
    check_subroutine_controls(id, entry.controllable, !same_wires);

  SubroutineCall g;
  g.input_wires = wires_only(inputs);
  g.controls.clear();
  // g.controls starts empty, so no sign conflict can arise here; a false result comes only from an
  // inconsistent ambient list, and the call is then not written.
  if (!add_ambient(g.controls, call.no_control, g.input_wires.data(),
                   g.input_wires.size())) {
    // Under an inconsistent list the call is skipped; its wires stay as
    // they are (it has the same wires on both sides).
    std::vector<std::pair<Wire, std::uint64_t>> same;
    for (const auto& [w, k] : inputs) same.emplace_back(w, slots_[w].generation);
    return same;
  }
  g.subroutine = id;
  g.inverse = call.inverse;
  g.input_arity = arity_of(inputs);

  // The body's input wires stand for the call's inputs; its other output
  // wires are new wires of this circuit.
  std::map<Wire, Wire> inner_to_outer;
  // Example: body inputs [0, 1] given outer wires [7, 4] map 0 to 7 and 1 to 4; a body output 2
  // that is not an input receives a newly allocated wire.
  for (std::size_t i = 0; i < inputs.size(); ++i)
    inner_to_outer[entry.input_wires[i]] = inputs[i].first;
  g.output_wires.clear();
  // Gathered in a map and handed over sorted: the call's flat arity list
  // would move its tail on every insertion out of wire order.
  Arity output_arity;
  for (Wire inner : entry.output_wires) {
    const Wiretype kind = entry.output_arity.at(inner);
    const auto it = inner_to_outer.find(inner);
    Wire outer;
    if (it != inner_to_outer.end()) {
      outer = it->second;
      const State s = kind == Wiretype::Qbit ? State::Qbit : State::Cbit;
      // A returned input whose kind changed is retyped, which also gives it a new generation, so
      // the caller's old handle to it stops matching.
      if (slots_[outer].state != s) retype(outer, s);
    } else {
      outer = allocate(kind == Wiretype::Qbit ? State::Qbit : State::Cbit);
    }
    g.output_wires.push_back(outer);
    output_arity[outer] = kind;
  }
  g.output_arity = output_arity;
  g.no_control = call.no_control;
  g.controllable = entry.controllable;
  g.repetitions.count = call.repetitions;
  const Subroutine written(std::move(g));
  scratch<Subroutine>() = written;
  write(gate_index<Subroutine>);
  // Inputs the call does not give back end here, and their numbers become free for later
  // allocations.
  for (const auto& [w, k] : inputs)
    if (!written->output_arity.contains(w)) release(w);

  std::vector<std::pair<Wire, std::uint64_t>> outs;
  outs.reserve(written->output_wires.size());
  for (Wire w : written->output_wires) outs.emplace_back(w, slots_[w].generation);
  return outs;
}

}  // namespace zemble
