/*
 * Turns a builder body into a standalone Circuit and replays such circuits into this builder.
 * extract runs the body on a sub-builder whose Collector records gates, forwards subroutine
 * definitions to this builder's consumer and rejects run-time reads. apply_circuit registers the
 * circuit's subroutines, then apply_gate translates each gate's inner wires to outer wires through
 * a binding vector in which -1 means unbound. For each gate, apply_gate checks its inputs, merges
 * the ambient controls and allocates wires for new outputs. It then writes the remapped gate and
 * finally retypes or releases wires.
 */
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal.hpp"
#include "zemble/core/services.hpp"

namespace zemble {

using namespace builder_detail;

namespace {

// Rewrites every wire a gate names through f.
template <class F>
void map_gate_wires(Gate& gate, F f) {
  // Rewrites a wire list in place.
  auto list = [&](auto& ws) {
    for (Wire& w : ws) w = f(w);
  };
  // Rebuilt rather than edited because the keys change; if f sends two wires to one, only one key
  // remains.
  auto arity = [&](auto& a) {
    Arity out;
    for (const auto& [w, k] : a) out[f(w)] = k;
    a = std::move(out);
  };
  std::visit(
      [&](auto& g) {
        // A Subroutine is reached through a wrapper (*g, g->), so its fields cannot be edited in
        // place.
        if constexpr (std::is_same_v<std::decay_t<decltype(g)>, Subroutine>) {
          // The call is immutable: map a copy and wrap it again.
          SubroutineCall c = *g;
          list(c.input_wires);
          list(c.output_wires);
          arity(c.input_arity);
          arity(c.output_arity);
          for (Signed& s : c.controls) s.value = f(s.value);
          g = std::move(c);
        }
        // Each requires-test compiles only for alternatives that have that field, so one lambda
        // covers every gate kind.
        if constexpr (requires { g.targets; }) list(g.targets);
        if constexpr (requires { g.generalized_controls; }) list(g.generalized_controls);
        if constexpr (requires { g.anchors; }) list(g.anchors);
        if constexpr (requires { g.controls; })
          for (Signed& s : g.controls) s.value = f(s.value);
        if constexpr (requires { g.target; }) g.target = f(g.target);
        if constexpr (requires { g.output; }) g.output = f(g.output);
        if constexpr (requires { g.inputs; }) list(g.inputs);
        // The two swapped wires are mapped together.
        if constexpr (requires { g.first; }) {
          g.first = f(g.first);
          g.second = f(g.second);
        }
        if constexpr (requires { g.wire; }) g.wire = f(g.wire);
      },
      gate);
}

// The controls of a gate, or nothing for the alternatives without controls
// and for a Subroutine call (whose controls are immutable).
Controls* controls_field(Gate& gate) {
  // The pointer points into the gate and is only valid while that gate keeps its current
  // alternative.
  return std::visit(
      [](auto& g) -> Controls* {
        if constexpr (requires { g.controls; })
          return &g.controls;
        else
          return nullptr;
      },
      gate);
}

// Alternatives without a no_control field count as controllable.
bool no_control_field(const Gate& gate) {
  return std::visit(
      [](const auto& g) {
        if constexpr (std::is_same_v<std::decay_t<decltype(g)>, Subroutine>)
          return g->no_control;
        else if constexpr (requires { g.no_control; })
          return g.no_control;
        else
          return false;
      },
      gate);
}

// The consumer of an extraction: collects the gates, passes subroutine
// definitions on to the enclosing circuit and refuses reads.
class Collector final : public ReadWriteConsumer {
 public:
  Collector(ReadWriteConsumer& parent, const ErrMsgFn& errmsg, bool keep_namespace)
      : parent_(parent), errmsg_(errmsg), keep_(keep_namespace) {}
  void write(const Gate& gate) override { gates.push_back(gate); }
  // An extracted circuit cannot depend on a run-time value, so any dynamic_lift in the body throws
  // here.
  bool read(Wire wire) override {
    throw Error(errmsg_("reading the value of " + wire_text(wire) + " at run time"));
  }
  // The parent always receives the definition; the extracted namespace keeps it only when keep_ is
  // set.
  void subroutine(const BoxId& id, const SharedSubroutine& def) override {
    if (keep_) map_provide(subroutines, id, def);
    parent_.subroutine(id, def);
  }
  std::vector<Gate> gates;
  Namespace subroutines;

 private:
  ReadWriteConsumer& parent_;
  const ErrMsgFn& errmsg_;
  bool keep_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Extraction and application of circuits.

Builder::Extracted Builder::extract(
    const ErrMsgFn& errmsg, bool keep_namespace, const ErrMsgFn& context,
    const char* owner,
    const std::function<std::pair<std::vector<std::pair<Wire, Wiretype>>,
                                  std::vector<std::pair<Wire, Wiretype>>>(Builder&)>&
        body) {
  Collector collector(*consumer_, errmsg, keep_namespace);
  Builder sub(collector, shared_, context, owner);
  // The body returns its input and output wires with their kinds, which become the circuit's
  // arities.
  const auto [ins, outs] = body(sub);
  Extracted ex;
  // The wire count comes from the sub-builder, so it covers every wire the body ever allocated.
  ex.circuit = Circuit{arity_of(ins), std::move(collector.gates), arity_of(outs),
                       sub.wire_count()};
  ex.subroutines = std::move(collector.subroutines);
  return ex;
}

void Builder::bind_wire(std::vector<Wire>& binding, Wire inner, Wire outer) const {
  // Only the range is checked; an existing binding of inner is overwritten.
  if (inner < 0 || inner >= static_cast<Wire>(binding.size()))
    throw Error("applying an extracted circuit: its input data names " +
                wire_text(inner) + ", which is outside the circuit (its wire count is " +
                int_text(static_cast<std::int64_t>(binding.size())) + ")");
  binding[inner] = outer;
}

Wire Builder::bound_wire(const std::vector<Wire>& binding, Wire inner,
                         Wiretype kind) const {
  // Out-of-range and unbound (-1) inner wires both end up as outer -1 and are rejected.
  const Wire outer =
      inner >= 0 && inner < static_cast<Wire>(binding.size()) ? binding[inner] : -1;
  if (outer < 0)
    throw Error("applying an extracted circuit: " + wire_text(inner) +
                " of the circuit is neither one of its inputs nor made by an earlier "
                "gate of it");
  // An empty kind means the outer wire has ended.
  const auto actual = wire_kind(outer);
  if (actual != kind)
    throw Error("applying an extracted circuit: " + wire_text(inner) +
                " of the circuit should be " + kind_text(kind) + ", and " +
                wire_text(outer) +
                (actual ? std::string(" holds ") + kind_text(*actual) : " has ended"));
  return outer;
}

void Builder::apply_circuit(const BCircuit& circuit, std::vector<Wire>& binding) {
  for (const auto& [id, def] : circuit.subroutines) {
    // An id already known here keeps its entry and is not sent to the consumer again.
    if (boxes_.contains(id)) continue;
    detail::BoxEntry& entry = boxes_[id];
    entry.defining = false;
    entry.controllable = def->controllable;
    // limited_by is copied only when the derived controllability agrees with the stored flag.
    BodyControl derived = body_controllability(def->body.circuit);
    if (derived.flag == def->controllable)
      entry.limited_by = std::move(derived.limited_by);
    entry.input_wires = def->body.input_wires;
    entry.input_arity = def->body.circuit.inputs;
    entry.output_wires = def->body.output_wires;
    entry.output_arity = def->body.circuit.outputs;
    consumer_->subroutine(id, def);
  }
  // Gates run in order, and each one updates binding for the ones after it.
  for (const Gate& gate : circuit.circuit.gates) apply_gate(gate, binding);
}

void Builder::apply_gate(const Gate& gate, std::vector<Wire>& binding) {
  const GateArity ar = gate_arity(gate);
  // Every input is checked for binding and kind before anything is emitted, so a bad gate throws
  // with no side effects.
  for (const auto& [w, k] : ar.in) bound_wire(binding, w, k);
  // Accepts any live outer wire whatever its kind; it is used for controls and for remapping.
  auto outer = [&](Wire w) {
    const Wire o = w >= 0 && w < static_cast<Wire>(binding.size()) ? binding[w] : -1;
    if (o < 0 || !wire_kind(o))
      throw Error("applying an extracted circuit: " + wire_text(w) +
                  " of the circuit is neither one of its inputs nor made by an earlier "
                  "gate of it, or it has ended");
    return o;
  };
  // Sorted, so that a call on many wires costs O(k log k), not O(k^2).
  const std::vector<Wire> in_wires = sorted_wires(ar.in);
  const std::vector<Wire> out_wires = sorted_wires(ar.out);
  auto entering = [&](Wire w) {
    return std::binary_search(in_wires.begin(), in_wires.end(), w);
  };
  auto leaving = [&](Wire w) {
    return std::binary_search(out_wires.begin(), out_wires.end(), w);
  };

  Gate g = gate;
  // A call is immutable: its copy here is changed and wrapped again.
  std::optional<SubroutineCall> call;
  if (const auto* s = std::get_if<Subroutine>(&g)) call = **s;
  // The gate's own controls, then the current ones, decided before any wire
  // changes so that a skipped gate leaves the circuit as it was.
  Controls* controls = call ? &call->controls : controls_field(g);
  Controls merged;
  if (controls) {
    if (call) {
      // A negative repetition count is rejected before controls are considered.
      if (call->repetitions.count < 0)
        throw Error(repetitions_text(call->subroutine, call->repetitions.count));
      // Calls marked no_control and calls with no ambient controls skip this check; whether the
      // input and output wires or arities differ is passed along.
      if (!call->no_control && !controls_.empty()) {
        const bool same_wires = call->input_wires == call->output_wires &&
                                call->input_arity == call->output_arity;
        check_subroutine_controls(call->subroutine, call->controllable, !same_wires);
      }
    }
    // The gate's own controls, already translated to outer wires.
    for (const Signed& s : *controls) merged.push_back({outer(s.value), s.sign});
    // acted holds the outer input wires that are not the gate's own controls, so add_ambient can
    // reject an ambient control that is also one of them.
    std::vector<Wire> own;
    for (const Signed& c : merged) own.push_back(c.value);
    std::sort(own.begin(), own.end());
    std::vector<Wire> acted;
    for (const auto& [w, k] : ar.in)
      if (!std::binary_search(own.begin(), own.end(), binding[w]))
        acted.push_back(binding[w]);
    // False means contradictory controls: the gate is skipped before any wire is allocated or
    // bound.
    if (!add_ambient(merged, no_control_field(g), acted.data(), acted.size())) return;
  }

  // Wires the gate starts become new wires here; wires that change kind are
  // retyped and wires it ends are released after it is written.
  for (const auto& [w, k] : ar.out)
    if (!entering(w))
      bind_wire(binding, w, allocate(k == Wiretype::Qbit ? State::Qbit : State::Cbit));
  // The call is rewrapped so that map_gate_wires can reach its fields, then unwrapped again to
  // receive the merged controls.
  if (call) {
    Gate mapped = Subroutine(*call);
    map_gate_wires(mapped, outer);
    call = *std::get<Subroutine>(mapped);
  } else {
    map_gate_wires(g, outer);
  }
  // Set after mapping because merged already holds outer wires and must not be mapped a second
  // time.
  if (controls) *controls = std::move(merged);
  if (call) g = Subroutine(std::move(*call));
  // Labels are mapped loosely: a label on an unbound wire keeps its inner number.
  if (auto* c = std::get_if<Comment>(&g)) {
    for (auto& [w, label] : c->labels)
      if (w >= 0 && w < static_cast<Wire>(binding.size()) && binding[w] >= 0)
        w = binding[w];
  }
  consumer_->write(g);

  // Retyping follows the write; for example, a measurement takes a Qbit input and leaves the same
  // outer wire as a Cbit.
  for (const auto& [w, k] : ar.out) {
    const State s = k == Wiretype::Qbit ? State::Qbit : State::Cbit;
    if (entering(w) && slots_[binding[w]].state != s) retype(binding[w], s);
  }
  // Inputs that are not outputs have ended, so they are released and unbound.
  for (const auto& [w, k] : ar.in)
    if (!leaving(w)) {
      release(binding[w]);
      binding[w] = -1;
    }
}

}  // namespace zemble
