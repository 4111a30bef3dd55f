/*
 * Flattens subroutine calls into a stream of plain gates. CallRunner keeps a stack of CallFrames,
 * one per active call, and each frame maps the wires of its body to run wires taken from
 * next_free_. next() hands out one non-call gate at a time. The gate is rewritten into a scratch
 * gate with run wires, inverted when the frame runs its body backwards, and given the caller's
 * extra controls. Calls push frames, each repetition restarts the body with the last run's outputs
 * as inputs, and a finished frame names the caller's result wires. active_ refuses recursion, and
 * the optional WorkBudget counts one step per run and per gate.
 */
#include "zemble/transformer/transform.hpp"

#include <algorithm>

#include "zemble/core/call_graph.hpp"

namespace zemble::detail {

namespace {

template <std::size_t... I>
std::vector<Gate> one_gate_per_alternative(std::index_sequence<I...>) {
  // One default-built gate of each alternative, in alternative order, so scratch_[i] holds
  // alternative i and can be overwritten in place.
  return {Gate(std::in_place_index<I>)...};
}

// The position of a gate alternative.
template <class G, std::size_t I = 0>
constexpr std::size_t index_of() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Gate>, G>)
    return I;
  else
    return index_of<G, I + 1>();
}

// CGate and CGateInv, each the inverse of the other, have the same fields.
template <class To, class From>
void other_cgate(To& y, const From& x) {
  y.name = x.name;
  y.output = x.output;
  y.inputs = x.inputs;
  y.no_control = x.no_control;
}

std::string call_text(const BoxId& id) { return "subroutine " + string_of_boxid(id); }

// The kind of a gate that acts whatever a control says, so that a call under
// controls cannot run it: a measurement or a discard would happen whether the
// controls hold or not. Nothing for every other gate.
const char* uncontrollable_kind(const Gate& g) {
  return std::visit(Overload{[](const QMeas&) -> const char* { return "QMeas"; },
                             [](const QDiscard&) -> const char* { return "QDiscard"; },
                             [](const CDiscard&) -> const char* { return "CDiscard"; },
                             [](const DTerm&) -> const char* { return "DTerm"; },
                             [](const auto&) -> const char* { return nullptr; }},
                    g);
}

// The body's inputs and outputs in the order a run reads them.
const std::vector<Wire>& run_inputs(const CallFrame& f) {
  // An inverted run goes backwards, so it reads the body's outputs and yields its inputs.
  return f.inverse ? f.body->output_wires : f.body->input_wires;
}
const std::vector<Wire>& run_outputs(const CallFrame& f) {
  return f.inverse ? f.body->input_wires : f.body->output_wires;
}

void check_count(const BoxId& id, const char* what, std::size_t call, std::size_t body) {
  // A call with 2 inputs to a body with 3 gives "subroutine <id>: the call has 2 inputs, the body
  // 3".
  if (call != body)
    throw Error(call_text(id) + ": the call has " +
                int_text(static_cast<std::int64_t>(call)) + " " + what + ", the body " +
                int_text(static_cast<std::int64_t>(body)));
}

// The run wire of a body wire; Error when the body has no such wire.
Wire& remapped(CallFrame& f, Wire w) {
  // remap has one entry per body wire, so a negative wire or one at or past wire_count is
  // rejected.
  if (w < 0 || static_cast<std::size_t>(w) >= f.remap.size())
    throw Error(call_text(*f.id) + ": wire " + int_text(w) + " is outside the body's " +
                int_text(static_cast<std::int64_t>(f.remap.size())) + " wires");
  return f.remap[static_cast<std::size_t>(w)];
}

}  // namespace

const Namespace& empty_namespace() {
  // Built once as a function-local static, so the returned reference stays valid.
  static const Namespace empty;
  return empty;
}

CallView call_view(const Subroutine& g) {
  // The view's pointers refer into g, which must outlive it.
  return {&g->subroutine,  g->inverse,   g->no_control,        g->input_wires,
          g->output_wires, &g->controls, &g->repetitions.count};
}

const OCircuit& subroutine_body(const Namespace& ns, const BoxId& id) {
  const auto it = ns.find(id);
  if (it == ns.end())
    throw Error(call_text(id) + " is called but not defined in the namespace");
  return it->second->body;
}

CallRunner::CallRunner(const Namespace& ns, const CallView& call,
                       std::vector<Wire> inputs, Controls controls, Wire first_free,
                       WorkBudget* budget)
    : ns_(ns),
      scratch_(one_gate_per_alternative(
          std::make_index_sequence<std::variant_size_v<Gate>>())),
      next_free_(first_free),
      budget_(budget) {
  // Only the top frame is pushed; its results are empty, so leave puts the final outputs in
  // outputs_. Fresh run wires are numbered from first_free.
  enter(call, std::move(inputs), std::move(controls), {});
}

void CallRunner::enter(const CallView& call, std::vector<Wire> inputs, Controls extra,
                       std::vector<Wire> results) {
  // A call of a subroutine whose body is being run would never end.
  const auto def = ns_.find(*call.id);
  // active_ holds the addresses of namespace keys, so identity of the definition is what counts.
  if (def != ns_.end() && active_.count(&def->first))
    throw Error(subroutine_cycle_text(stack_, *call.id,
                                      [](const CallFrame& frame) { return frame.id; }));
  CallFrame f;
  f.id = call.id;
  // A missing id makes subroutine_body throw here, before def->first is read.
  f.body = &subroutine_body(ns_, *call.id);
  f.key = &def->first;
  f.inverse = call.inverse;
  f.remaining = *call.repetitions;
  // Every run spends a step: a count beyond the budget is refused at once.
  if (budget_ && f.remaining > 0 &&
      f.remaining > mpz_class(budget_->limit - budget_->spent))
    budget_->refuse();
  f.extra = std::move(extra);
  f.results = std::move(results);
  check_count(*f.id, "inputs", inputs.size(), run_inputs(f).size());
  // Only a nested call has result wires; the top call has none to check.
  if (!stack_.empty())
    check_count(*f.id, "outputs", f.results.size(), run_outputs(f).size());
  // A count of zero or below runs nothing. The frame is still pushed and marked active so that
  // leave does the same bookkeeping as for a finished run.
  if (f.remaining <= 0) {
    // No run at all: the outputs are the inputs.
    check_count(*f.id, "inputs for its outputs", inputs.size(), run_outputs(f).size());
    stack_.push_back(std::move(f));
    active_.insert(stack_.back().key);
    leave(std::move(inputs));
    return;
  }
  stack_.push_back(std::move(f));
  active_.insert(stack_.back().key);
  start_run(stack_.back(), inputs);
}

void CallRunner::start_run(CallFrame& f, const std::vector<Wire>& inputs) {
  // Every run spends one step, including each repetition.
  if (budget_) budget_->spend();
  f.next = 0;
  f.remaining -= 1;
  // Every body wire starts unassigned at -1, and a negative wire_count gives an empty table. Only
  // the run inputs are bound at once.
  f.remap.assign(
      static_cast<std::size_t>(std::max<std::int64_t>(f.body->circuit.wire_count, 0)),
      -1);
  const std::vector<Wire>& in = run_inputs(f);
  for (std::size_t i = 0; i < in.size(); ++i) remapped(f, in[i]) = inputs[i];
}

// The call on top of the stack is done, with its outputs in these run wires:
// the caller's output wires of the call now name them.
void CallRunner::leave(std::vector<Wire> outputs) {
  // The results are taken out before pop_back destroys the frame.
  std::vector<Wire> results = std::move(stack_.back().results);
  active_.erase(stack_.back().key);
  stack_.pop_back();
  if (stack_.empty()) {
    outputs_ = std::move(outputs);
    return;
  }
  CallFrame& caller = stack_.back();
  // The caller's output wires of the call now name the callee's output run wires.
  for (std::size_t i = 0; i < results.size(); ++i)
    remapped(caller, results[i]) = outputs[i];
}

Wire CallRunner::run_wire(CallFrame& f, Wire w) {
  Wire& r = remapped(f, w);
  // A body wire first seen unassigned gets a fresh run wire: with next_free_ at 7 it becomes 7 and
  // next_free_ moves to 8.
  if (r < 0) r = next_free_++;
  return r;
}

// Always a fresh run wire, even when the body wire was already mapped; used for gates that create
// a wire.
Wire CallRunner::new_wire(CallFrame& f, Wire w) { return remapped(f, w) = next_free_++; }

const Gate* CallRunner::next() {
  while (!stack_.empty()) {
    CallFrame& f = stack_.back();
    const std::vector<Gate>& gates = f.body->circuit.gates;
    if (f.next < gates.size()) {
      // A backward run takes gates from the end: with 5 gates, next 0 reads gates[4].
      const Gate& g = f.inverse ? gates[gates.size() - 1 - f.next] : gates[f.next];
      ++f.next;
      const Subroutine* s = std::get_if<Subroutine>(&g);
      if (!s) {
        if (budget_) budget_->spend();
        // Extra controls come from enclosing calls; a gate that acts regardless of them cannot be
        // run under them.
        if (!f.extra.empty()) {
          if (const char* kind = uncontrollable_kind(g))
            throw Error(call_text(*f.id) + " cannot run under controls: its body holds a " +
                        kind + " gate, which cannot be controlled");
        }
        return &rewrite(f, g);
      }
      CallView call = call_view(*s);
      // A call inside a backward body runs inverted itself, so its inputs and outputs trade
      // places.
      if (f.inverse) {
        call.inverse = !call.inverse;
        std::swap(call.inputs, call.outputs);
      }
      std::vector<Wire> in;
      for (Wire w : call.inputs) in.push_back(run_wire(f, w));
      // The consumed wires are forgotten; the outputs are named on return.
      for (Wire w : call.inputs) remapped(f, w) = -1;
      Controls extra;
      for (const Signed& c : *call.controls)
        extra.push_back({run_wire(f, c.value), c.sign});
      // A call marked no_control takes only its own controls, not those of its callers.
      if (!call.no_control) extra.insert(extra.end(), f.extra.begin(), f.extra.end());
      // enter may reallocate stack_, so f is not touched again; the loop re-reads the top frame.
      enter(call, std::move(in), std::move(extra),
            std::vector<Wire>(call.outputs.begin(), call.outputs.end()));
      continue;
    }
    std::vector<Wire> outputs;
    // The body is done; outputs never touched in it get fresh run wires here.
    for (Wire w : run_outputs(f)) outputs.push_back(run_wire(f, w));
    if (f.remaining > 0) {
      check_count(*f.id, "inputs for a repetition", outputs.size(), run_inputs(f).size());
      // The outputs of this run become the inputs of the next repetition.
      start_run(f, outputs);
      continue;
    }
    leave(std::move(outputs));
  }
  return nullptr;
}

Gate& CallRunner::inverted(const CallFrame& f, const Gate& g) {
  // The inverse goes into the scratch slot of the inverse's alternative: QPrep becomes QUnprep,
  // QInit becomes QTerm with the same value, and a GPhase with t 0.5 gets t -0.5. CNot and CSwap
  // are copied unchanged.
  Gate* out = nullptr;
  auto slot = [&]<class G>(std::type_identity<G>) -> G& {
    out = &scratch_[index_of<G>()];
    return std::get<G>(*out);
  };
  auto irreversible = [&](const char* kind) {
    throw Error(call_text(*f.id) + " cannot run inverted: its body holds a " + kind +
                " gate, which has no inverse");
  };
  std::visit(
      Overload{
          [&](const QGate& x) {
            QGate& y = slot(std::type_identity<QGate>());
            y = x;
            y.inverse = !y.inverse;
          },
          [&](const QRot& x) {
            QRot& y = slot(std::type_identity<QRot>());
            y = x;
            y.inverse = !y.inverse;
          },
          [&](const GPhase& x) {
            GPhase& y = slot(std::type_identity<GPhase>());
            y = x;
            y.t = -x.t;
          },
          [&](const CNot& x) { slot(std::type_identity<CNot>()) = x; },
          [&](const CGate& x) { other_cgate(slot(std::type_identity<CGateInv>()), x); },
          [&](const CGateInv& x) { other_cgate(slot(std::type_identity<CGate>()), x); },
          [&](const CSwap& x) { slot(std::type_identity<CSwap>()) = x; },
          [&](const QPrep& x) {
            slot(std::type_identity<QUnprep>()) = {x.wire, x.no_control};
          },
          [&](const QUnprep& x) {
            slot(std::type_identity<QPrep>()) = {x.wire, x.no_control};
          },
          [&](const QInit& x) {
            slot(std::type_identity<QTerm>()) = {x.value, x.wire, x.no_control};
          },
          [&](const CInit& x) {
            slot(std::type_identity<CTerm>()) = {x.value, x.wire, x.no_control};
          },
          [&](const QTerm& x) {
            slot(std::type_identity<QInit>()) = {x.value, x.wire, x.no_control};
          },
          [&](const CTerm& x) {
            slot(std::type_identity<CInit>()) = {x.value, x.wire, x.no_control};
          },
          [&](const QMeas&) { irreversible("QMeas"); },
          [&](const QDiscard&) { irreversible("QDiscard"); },
          [&](const CDiscard&) { irreversible("CDiscard"); },
          [&](const DTerm&) { irreversible("DTerm"); },
          [&](const Subroutine&) { irreversible("Subroutine"); },
          [&](const Comment& x) {
            Comment& y = slot(std::type_identity<Comment>());
            y = x;
            y.inverse = !x.inverse;
          },
      },
      g);
  return *out;
}

const Gate& CallRunner::rewrite(CallFrame& f, const Gate& g) {
  Gate* out;
  // Both branches fill a scratch slot, and then the same wire mapping runs on that copy, so g is
  // never changed.
  if (f.inverse) {
    out = &inverted(f, g);
  } else {
    out = &scratch_[g.index()];
    std::visit([&](auto& y) { y = std::get<std::decay_t<decltype(y)>>(g); }, *out);
  }
  auto list = [&](auto& ws) {
    for (Wire& w : ws) w = run_wire(f, w);
  };
  // Wire fields are found by requires-expressions, so each gate type's own fields are mapped with
  // no per-type list.
  std::visit(
      [&](auto& x) {
        using G = std::decay_t<decltype(x)>;
        if constexpr (requires { x.targets; }) list(x.targets);
        if constexpr (requires { x.generalized_controls; }) list(x.generalized_controls);
        if constexpr (requires { x.anchors; }) list(x.anchors);
        if constexpr (requires { x.target; }) x.target = run_wire(f, x.target);
        if constexpr (requires { x.inputs; }) list(x.inputs);
        if constexpr (requires { x.first; }) {
          x.first = run_wire(f, x.first);
          x.second = run_wire(f, x.second);
        }
        // CGate creates its output wire and CGateInv consumes one, so the first takes a fresh run
        // wire and the second looks up the existing one.
        if constexpr (std::is_same_v<G, CGate>) x.output = new_wire(f, x.output);
        if constexpr (std::is_same_v<G, CGateInv>) x.output = run_wire(f, x.output);
        // Init gates create their wire, so it gets a fresh run wire even if the body wire was
        // mapped before.
        if constexpr (std::is_same_v<G, QInit> || std::is_same_v<G, CInit>) {
          x.wire = new_wire(f, x.wire);
        } else if constexpr (requires { x.wire; }) {
          x.wire = run_wire(f, x.wire);
        }
        if constexpr (requires { x.labels; })
          for (auto& label : x.labels) label.first = run_wire(f, label.first);
        if constexpr (requires { x.controls; }) {
          for (Signed& s : x.controls) s.value = run_wire(f, s.value);
          // The gate's own controls are mapped first; the caller's extra controls are added after
          // them unless the gate is no_control.
          if (!x.no_control)
            x.controls.insert(x.controls.end(), f.extra.begin(), f.extra.end());
        }
      },
      *out);
  return *out;
}

}  // namespace zemble::detail

namespace zemble {

void WorkBudget::refuse() const {
  // Names who refused, the limit and the unit counted in what.
  throw Error(std::string(who) + ": the circuit needs more than " +
              std::to_string(limit) + " " + what + "; it is refused as too much work");
}

}  // namespace zemble
