// Running transformers over circuits.
//
// A transformer is a callable that takes each transformer gate alternative
// (gates.hpp) and returns the alternative's binder applied to an
// implementation function. Overload of lambdas is the natural form; a generic
// lambda can answer the kinds a transformer does not care about, for example
// with refuse(g). The drivers dispatch on the gate's alternative and call the
// transformer and the implementation directly: no virtual call, no
// std::function and no allocation per gate.
//
// The computation context is direct style: an implementation function is an
// ordinary callable that returns its results, and its effects happen when
// the step runs, strictly in gate order (stream order for a dynamic circuit).
// The identity context is the case without effects, so transform_bcircuit_id
// and transform_bcircuit_rec are one function here.
//
// Plain evaluation. The implementations are pure functions of the values:
//
//   // Q = C = bool: evaluates the "not" gates of a reversible circuit.
//   auto holds = [](std::span<SignedEndpoint<bool, bool>> cs) {
//     for (const auto& c : cs)
//       if (std::visit([](auto e) { return e.value; }, c.value) != c.sign) return false;
//     return true;
//   };
//   auto eval = Overload{
//       [&](const T_QGate<bool, bool>& g) {
//         return g.binder([&](std::span<bool> t, std::span<bool>, auto cs) {
//           if (holds(cs)) t[0] = !t[0];
//         });
//       },
//       [](const auto& g) { return refuse(g); }};
//   Bindings<bool, bool> out = transform_circuit(eval, circuit, std::move(in));
//
// A simulation with effects. The implementations change state that the
// transformer holds by reference; the effects happen as the steps run
// (simulation/ ships two such transformers):
//
//   StateVector sv(seed);
//   auto t = Overload{
//       [&](const T_QInit<QubitIndex, bool>& g) {
//         return g.binder([&] { return sv.add_qubit(g.value); });
//       },
//       [&](const T_QMeas<QubitIndex, bool>& g) {
//         return g.binder([&](const QubitIndex& q) { return sv.measure(q); });
//       }, ...};
//
// Building a new circuit. Q and C are the Qubit and Bit of the new circuit,
// and the implementations emit gates through its Builder as they run:
//
//   Builder out(consumer);
//   auto copy = Overload{
//       [&](const T_QInit<Qubit, Bit>& g) {
//         return g.binder([&] { return out.qinit(g.value); });
//       },
//       [&](const T_QGate<Qubit, Bit>& g) {
//         return g.binder([&](std::span<Qubit> t, std::span<Qubit>, auto cs) {
//           ControlList c;
//           for (const auto& s : cs)
//             c = c & controls_equal(std::get<0>(s.value).value, s.sign);
//           out.named_gate(g.name, std::vector<Qubit>(t.begin(), t.end()), c);
//         });
//       }, ...};
//
// Bindings are threaded by moving: a step takes the bindings by value and
// returns the new ones, and bindings that a caller keeps are never changed.
// The drivers below run the steps on a WireTable (wire_table.hpp) made from
// the bindings they are given, so a look-up costs an index, not a search,
// and convert back at the end.
//
// A Subroutine gate is one step; its implementation receives the namespace.
// run_subroutine runs a call's body with the same transformer, inverted,
// repeated and controlled as the call says, descending into nested calls
// through an explicit stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/core/interrupt.hpp"
#include "zemble/core/services.hpp"
#include "zemble/transformer/bindings.hpp"
#include "zemble/transformer/gates.hpp"
#include "zemble/transformer/wire_table.hpp"

namespace zemble {

// One gate: the transformer's step for it, run on the bindings.
template <class T, class Q, class C>
Bindings<Q, C> transform_gate(T& transformer, const Namespace& ns, const Gate& gate,
                              Bindings<Q, C> b) {
  return std::visit(
      [&](const auto& g) -> Bindings<Q, C> {
        return transformer(t_gate_of<Q, C>(g, ns))(std::move(b));
      },
      gate);
}
// The same on a table, in place: the drivers run every gate this way, so
// each gate is also a point where a long run may be stopped.
template <class T, class Q, class C>
void transform_gate(T& transformer, const Namespace& ns, const Gate& gate,
                    WireTable<Q, C>& b) {
  poll_interrupt();
  std::visit(
      [&](const auto& g) {
        // The step refers to the transformer gate: both live to the end.
        const auto tg = t_gate_of<Q, C>(g, ns);
        auto step = transformer(tg);
        if constexpr (requires { step.run(b); })
          step.run(b);
        else
          b = step(std::move(b));
      },
      gate);
}

namespace detail {
const Namespace& empty_namespace();

template <class T, class Q, class C>
Bindings<Q, C> transform_gates(T& transformer, const Namespace& ns,
                               const std::vector<Gate>& gates, const Bindings<Q, C>& b) {
  WireTable<Q, C> table(b);
  for (const Gate& g : gates) transform_gate(transformer, ns, g, table);
  return table.bindings();
}
}  // namespace detail

// The gates of the circuit in order, with the empty namespace.
template <class T, class Q, class C>
Bindings<Q, C> transform_circuit(T&& transformer, const Circuit& circuit,
                                 Bindings<Q, C> b) {
  return detail::transform_gates(transformer, detail::empty_namespace(), circuit.gates, b);
}

// The main circuit's gates in order, with the circuit's own namespace.
template <class T, class Q, class C>
Bindings<Q, C> transform_bcircuit_rec(T&& transformer, const BCircuit& circuit,
                                      Bindings<Q, C> b) {
  return detail::transform_gates(transformer, circuit.subroutines, circuit.circuit.gates, b);
}

// The same for a transformer without effects.
template <class T, class Q, class C>
Bindings<Q, C> transform_bcircuit_id(T&& transformer, const BCircuit& circuit,
                                     Bindings<Q, C> b) {
  return transform_bcircuit_rec(transformer, circuit, std::move(b));
}

// ---------------------------------------------------------------------------
// Dynamic circuits.

// A transformer for dynamic circuits: the transformer; what to do when the
// stream defines a subroutine, define_subroutine(const BoxId&, const
// TypedSubroutine&) or (const BoxId&, const SharedSubroutine&) to keep the
// shared definition (its result is ignored); and how a read bit's value
// becomes the boolean the circuit goes on with, lifting_function(const C&)
// -> bool.
template <class T, class D, class L>
struct DynamicTransformer {
  T transformer;
  D define_subroutine;
  L lifting_function;
};

template <class T, class D, class L>
DynamicTransformer<T, D, L> DT(T transformer, D define_subroutine, L lifting_function) {
  return {std::move(transformer), std::move(define_subroutine),
          std::move(lifting_function)};
}
template <class T, class D, class L>
T& transformer(DynamicTransformer<T, D, L>& dt) {
  return dt.transformer;
}
template <class T, class D, class L>
D& define_subroutine(DynamicTransformer<T, D, L>& dt) {
  return dt.define_subroutine;
}
template <class T, class D, class L>
L& lifting_function(DynamicTransformer<T, D, L>& dt) {
  return dt.lifting_function;
}

namespace detail {
// Consumes a dynamic circuit's stream: each gate is one step on the
// bindings; a read asks the lifting function about the bit's value; a
// definition is announced, then joins the namespace unless its BoxId is
// already there.
template <class DTr, class Q, class C>
class TransformConsumer final : public ReadWriteConsumer {
 public:
  TransformConsumer(DTr& dt, const Bindings<Q, C>& b, Namespace ns)
      : dt_(dt), bindings(b), ns(std::move(ns)) {}
  void write(const Gate& gate) override { transform_gate(dt_.transformer, ns, gate, bindings); }
  bool read(Wire wire) override {
    return static_cast<bool>(dt_.lifting_function(unbind_bit_wire(bindings, wire)));
  }
  void subroutine(const BoxId& id, const SharedSubroutine& def) override {
    if constexpr (std::is_invocable_v<decltype(dt_.define_subroutine)&, const BoxId&,
                                      const SharedSubroutine&>)
      dt_.define_subroutine(id, def);
    else
      dt_.define_subroutine(id, *def);
    map_provide(ns, id, def);
  }

 private:
  DTr& dt_;

 public:
  WireTable<Q, C> bindings;
  Namespace ns;
};
}  // namespace detail

// Runs a stream from the given bindings and namespace: ((result value, final
// bindings), final namespace).
template <class DTr, class R, class Q, class C>
std::pair<std::pair<R, Bindings<Q, C>>, Namespace> inner_transform(
    DTr& dt, const ReadWrite<DBResult<R>>& stream, Bindings<Q, C> b, Namespace ns) {
  detail::TransformConsumer<DTr, Q, C> consumer(dt, b, std::move(ns));
  DBResult<R> r = stream(consumer);
  return {{std::move(r.value), consumer.bindings.bindings()}, std::move(consumer.ns)};
}

// Runs a dynamic circuit from the given bindings and the empty namespace:
// (result value, final bindings). The stream is consumed in order; a read's
// boolean is known before the stream goes on.
template <class DTr, class R, class Q, class C>
std::pair<R, Bindings<Q, C>> transform_dbcircuit(DTr&& dt, const DBCircuit<R>& circuit,
                                                 Bindings<Q, C> b) {
  return inner_transform(dt, circuit.stream, std::move(b), Namespace{}).first;
}

// ---------------------------------------------------------------------------
// Subroutine calls.

// A budget of work for running calls: each gate of a body handed to the
// transformer and each run of a body spends one step, so that a call
// repeated 10^30 times or a nest of calls that doubles at every level is
// refused in bounded time. A transformer with a member function
// `WorkBudget* work_budget()` returning non-null has its calls run under it.
struct WorkBudget {
  std::uint64_t limit = 0;
  std::uint64_t spent = 0;
  // Who runs the calls and what a step is, for the message:
  // "simulation: the circuit needs more than 1000 steps (...)".
  const char* who = "transformation";
  const char* what = "steps";
  // Spends `n` steps; Error when that goes past the limit.
  void spend(std::uint64_t n = 1) {
    if (n > limit - spent) refuse();
    spent += n;
  }
  [[noreturn]] void refuse() const;
};

namespace detail {

// The parts of a Subroutine gate that a call needs.
struct CallView {
  const BoxId* id;
  bool inverse;
  bool no_control;
  std::span<const Wire> inputs, outputs;
  const Controls* controls;
  const mpz_class* repetitions;
};
CallView call_view(const Subroutine& g);

// The body of a subroutine; Error when the namespace lacks it.
const OCircuit& subroutine_body(const Namespace& ns, const BoxId& id);

// One call being run: its body, where it is, and how its wires map to the
// wires of the run.
struct CallFrame {
  const BoxId* id = nullptr;
  const BoxId* key = nullptr;  // the namespace's own BoxId of the body
  const OCircuit* body = nullptr;
  bool inverse = false;       // the body runs backwards, each gate inverted
  mpz_class remaining;        // runs of the body still to start
  std::size_t next = 0;       // gates done in the current run
  std::vector<Wire> remap;    // body wire -> run wire, -1 when not yet made
  Controls extra;             // the call's controls, in run wires
  std::vector<Wire> results;  // the caller's wires the outputs go to
};

// The expansion of a call into the gates of its body, in run wires: a stack
// of the calls being run, the wire numbers of the run, and the gate of the
// body rewritten into run wires (inverted and with the call's controls where
// the call says). Every wire a body makes gets a new run wire, and a caller's
// wires that a call consumes are forgotten, so no two live wires share a
// number.
class CallRunner {
 public:
  // Starts the call: the run wires of its inputs and of its controls (with
  // their signs); wire numbers from `first_free` on are free.
  CallRunner(const Namespace& ns, const CallView& call, std::vector<Wire> inputs,
             Controls controls, Wire first_free, WorkBudget* budget = nullptr);
  // The next gate to run, in run wires, or nothing when the call is done.
  // Nested calls are entered and left here.
  const Gate* next();
  // The run wires of the call's outputs, once next() returned nothing.
  const std::vector<Wire>& outputs() const { return outputs_; }

 private:
  void enter(const CallView& call, std::vector<Wire> inputs, Controls extra,
             std::vector<Wire> results);
  void start_run(CallFrame& f, const std::vector<Wire>& inputs);
  void leave(std::vector<Wire> outputs);
  Wire run_wire(CallFrame& f, Wire w);
  Wire new_wire(CallFrame& f, Wire w);
  const Gate& rewrite(CallFrame& f, const Gate& g);
  Gate& inverted(const CallFrame& f, const Gate& g);

  const Namespace& ns_;
  std::vector<CallFrame> stack_;
  std::unordered_set<const BoxId*> active_;  // the bodies on the stack
  std::vector<Gate> scratch_;                // one reused gate per alternative
  std::vector<Wire> outputs_;
  Wire next_free_;
  WorkBudget* budget_;
};

}  // namespace detail

// Runs a call of a boxed subroutine with the transformer, for the
// implementation of T_Subroutine: the body from the namespace, gate by gate,
// inverted and repeated as the call says; the call's controls are added to
// every gate of the body that takes controls and is not marked no-control.
// Nested calls are run the same way, through an explicit stack, so the
// transformer never sees a Subroutine gate of a body. Returns the endpoints of
// the call's outputs; the controls' endpoints are updated in place.
//
// The body runs on bindings of its own, whose wires are numbered by the run:
// the inputs 0, 1, ..., the controls next, then every wire the body makes
// gets a number of its own. Messages from the transformer name these numbers.
template <class T, class Q, class C>
std::vector<B_Endpoint<Q, C>> run_subroutine(T& transformer,
                                             const T_Subroutine<Q, C>& call,
                                             const Namespace& ns,
                                             std::span<const B_Endpoint<Q, C>> inputs,
                                             std::span<SignedEndpoint<Q, C>> controls) {
  WireTable<Q, C> b;
  std::vector<Wire> in;
  Wire free = 0;
  for (const B_Endpoint<Q, C>& e : inputs) {
    b.insert_or_assign(free, e);
    in.push_back(free++);
  }
  Controls extra;
  for (const SignedEndpoint<Q, C>& c : controls) {
    b.insert_or_assign(free, c.value);
    extra.push_back({free++, c.sign});
  }
  WorkBudget* budget = nullptr;
  if constexpr (requires { transformer.work_budget(); })
    budget = transformer.work_budget();
  detail::CallRunner runner(ns, detail::call_view(call.binder.gate()), std::move(in),
                            extra, free, budget);
  while (const Gate* g = runner.next()) transform_gate(transformer, ns, *g, b);
  for (std::size_t i = 0; i < controls.size(); ++i)
    controls[i].value = unbind(b, extra[i].value);
  std::vector<B_Endpoint<Q, C>> out;
  out.reserve(runner.outputs().size());
  for (Wire w : runner.outputs()) out.push_back(unbind(b, w));
  return out;
}

}  // namespace zemble
