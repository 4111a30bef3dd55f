// The bodies of the builder's templates and the helpers they use: included
// at the end of <zemble/builder/builder.hpp>, never on their own.
#pragma once

#include "zemble/builder/builder.hpp"

namespace zemble {

namespace detail {

// The argument types of a circuit function after its Builder&, as a tuple.
template <class F>
struct circuit_args : circuit_args<decltype(&F::operator())> {};
// Base case that every other specialization forwards to. It yields the parameters after Builder&
// with references and cv-qualifiers stripped by decay, so a parameter `const Qureg&` becomes
// `Qureg`. The primary template above reaches it through the type of a lambda's or functor's
// operator().
template <class R, class... A>
struct circuit_args<R (*)(Builder&, A...)> {
  using type = std::tuple<std::decay_t<A>...>;
};
// Noexcept function pointers are distinct types, so they need their own match.
template <class R, class... A>
struct circuit_args<R (*)(Builder&, A...) noexcept>
    : circuit_args<R (*)(Builder&, A...)> {};
// Plain function types, as named by decltype of a function, rather than pointers to them.
template <class R, class... A>
struct circuit_args<R(Builder&, A...)> : circuit_args<R (*)(Builder&, A...)> {};
// Non-const member functions; this is how the primary template resolves a mutable lambda's
// operator().
template <class R, class C, class... A>
struct circuit_args<R (C::*)(Builder&, A...)> : circuit_args<R (*)(Builder&, A...)> {};
// Const operator(), the case of an ordinary lambda.
template <class R, class C, class... A>
struct circuit_args<R (C::*)(Builder&, A...) const>
    : circuit_args<R (*)(Builder&, A...)> {};
// Noexcept member functions, again distinct types.
template <class R, class C, class... A>
struct circuit_args<R (C::*)(Builder&, A...) noexcept>
    : circuit_args<R (*)(Builder&, A...)> {};
// Const noexcept operator().
template <class R, class C, class... A>
struct circuit_args<R (C::*)(Builder&, A...) const noexcept>
    : circuit_args<R (*)(Builder&, A...)> {};

}  // namespace detail

namespace detail {

// Only Qubit maps to Qbit; any other leaf type counts as Cbit, so callers must filter bool leaves
// out before calling this.
template <class L>
constexpr Wiretype kind_of() {
  return std::is_same_v<L, Qubit> ? Wiretype::Qbit : Wiretype::Cbit;
}

// Calls a circuit function; a function returning nothing yields the empty
// tuple, so that every circuit has output data.
template <class F, class... A>
auto call_circ(F& f, Builder& b, const A&... a) {
  // For a void function the body still runs, and std::tuple<> becomes the output, so circ_output_t
  // is never void.
  if constexpr (std::is_void_v<std::invoke_result_t<F&, Builder&, const A&...>>) {
    f(b, a...);
    return std::tuple<>{};
  } else {
    return f(b, a...);
  }
}

// The output type a circuit function yields through call_circ; box, extract_in_current_namespace
// and encapsulate_dynamic derive Out from it.
template <class F, class... A>
using circ_output_t = decltype(call_circ(std::declval<F&>(), std::declval<Builder&>(),
                                         std::declval<const A&>()...));

// Raised when a box id already in the table was defined by a function whose output type differs
// from the current call's Out.
[[noreturn]] void throw_box_output_type(const BoxId& id);

// A consumer for builders that only allocate wires.
ReadWriteConsumer& null_consumer();

}  // namespace detail

// Keeps the structure of the value and turns each bool leaf into a fresh qubit through the scalar
// overload. A non-bool leaf fails the static_assert at compile time.
template <QCDataType C>
requires(!std::is_same_v<C, bool>) auto Builder::qinit(const C& value, NoControl nc) {
  return qcdata_map(value, [&](const auto& leaf) {
    static_assert(std::is_same_v<std::decay_t<decltype(leaf)>, bool>,
                  "qinit takes a classical value: every leaf a bool");
    return qinit(static_cast<bool>(leaf), nc);
  });
}

// Same as qinit, but each bool leaf becomes a classical bit.
template <QCDataType C>
requires(!std::is_same_v<C, bool>) auto Builder::cinit(const C& value, NoControl nc) {
  return qcdata_map(value, [&](const auto& leaf) {
    static_assert(std::is_same_v<std::decay_t<decltype(leaf)>, bool>,
                  "cinit takes a classical value: every leaf a bool");
    return cinit(static_cast<bool>(leaf), nc);
  });
}

// Qubits and bits are discarded one by one; bool leaves are skipped.
template <QCDataType T>
void Builder::discard(const T& data) {
  qcdata_each(data, [&](const auto& leaf) {
    using L = std::decay_t<decltype(leaf)>;
    if constexpr (std::is_same_v<L, Qubit>) {
      qdiscard(leaf);
    } else if constexpr (std::is_same_v<L, Bit>) {
      cdiscard(leaf);
    }
  });
}

// The requires clause leaves a lone Qubit to the scalar overload. Here qubit leaves become
// measurement results, while bits and bools pass through unchanged.
template <QCDataType T>
requires(!std::is_same_v<T, Qubit>) auto Builder::measure(const T& data) {
  return qcdata_map(data, [&](const auto& leaf) {
    using L = std::decay_t<decltype(leaf)>;
    if constexpr (std::is_same_v<L, Qubit>) {
      return measure(leaf);
    } else {
      return leaf;
    }
  });
}

// Every leaf is checked, bools included, but only non-bool leaves add an anchor wire.
template <QCDataType T>
void Builder::global_phase_anchored(double t, const T& anchors, const ControlList& c,
                                    NoControl nc) {
  std::vector<Wire> wires;
  qcdata_each(anchors, [&](const auto& leaf) {
    check(leaf);
    if constexpr (!std::is_same_v<std::decay_t<decltype(leaf)>, bool>)
      wires.push_back(leaf.wire);
  });
  send_gphase(t, std::move(wires), c, nc.set);
}

// Conjoins c with the surrounding controls for the duration of the body. The Restore destructor
// puts back the saved list even when the body throws. For example, controlled(q1, …) nested inside
// controlled(q0, …) emits under q0&q1 and then returns to q0 alone.
template <class F>
decltype(auto) Builder::controlled(const ControlList& c, F&& body) {
  // Restores the surrounding list however the body ends.
  struct Restore {
    Builder& b;
    ControlList saved;
    ~Restore() { b.controls_ = std::move(saved); }
  } restore{*this, controls_};
  // A contradiction, such as a wire required both 1 and 0, makes controls_ Inconsistent, so the
  // body's gates are not emitted.
  controls_ = controls_ & c;
  if constexpr (std::is_invocable_v<F&, Builder&>) {
    return body(*this);
  } else {
    return body();
  }
}

// A single ancilla initialized to 0.
template <class F>
decltype(auto) Builder::with_ancilla(F&& body) {
  return with_ancillas(false, std::forward<F>(body));
}

// Allocates one qubit per bool leaf, outside any controls, and runs the body. It then terminates
// each qubit with qterm at its initial value. The body is passed the Builder when it accepts one.
template <QCDataType C, class F>
decltype(auto) Builder::with_ancillas(const C& value, F&& body) {
  const auto ancillas = qcdata_map(value, [&](const auto& leaf) {
    static_assert(std::is_same_v<std::decay_t<decltype(leaf)>, bool>,
                  "with_ancillas takes a classical value: every leaf a bool");
    return qinit(static_cast<bool>(leaf), no_control);
  });
  auto end = [&] {
    auto term = [&](bool v, const Qubit& q) {
      qterm(v, q, no_control);
      return 0;
    };
    QCData<C>::zip(value, ancillas, term);
  };
  auto run = [&]() -> decltype(auto) {
    if constexpr (std::is_invocable_v<F&, Builder&, const decltype(ancillas)&>) {
      return body(*this, ancillas);
    } else {
      return body(ancillas);
    }
  };
  // end() runs only after a normal return from the body; a throw skips the terminations.
  if constexpr (std::is_void_v<decltype(run())>) {
    run();
    end();
  } else {
    // decltype(auto) keeps a reference result a reference through to the return.
    decltype(auto) result = run();
    end();
    return result;
  }
}

// Pairs target and control leaves with zip. Each control leaf becomes its own ControlList, so a
// false bool control makes that gate's list Inconsistent. Qubit targets get qnot_at and bit
// targets get cnot, and the handles come back unchanged.
template <QCDataType T, QCDataType C>
std::pair<T, C> Builder::controlled_not(const T& target, const C& control) {
  auto f = [&](const auto& t, const auto& c) {
    using TL = std::decay_t<decltype(t)>;
    static_assert(!std::is_same_v<TL, bool>, "controlled_not: a bool cannot be a target");
    const ControlList ctl(c);
    if constexpr (std::is_same_v<TL, Qubit>) {
      qnot_at(t, ctl);
    } else {
      cnot(t, ctl);
    }
    return 0;
  };
  QCData<T>::zip(target, control, f);
  return {target, control};
}

// Zips a and b leafwise, passing the builder as f's first argument.
template <class F, QCDataType A, QCDataType B>
auto Builder::map2Q(F f, const A& a, const B& b) {
  auto g = [&](const auto& x, const auto& y) { return f(*this, x, y); };
  return QCData<A>::zip(a, b, g);
}

// Gives each qubit or bit leaf a newly allocated wire, so the result has the shape of its
// argument; bool leaves are copied.
template <QCDataType In>
In Builder::fresh_inputs(const In& shape) {
  return qcdata_map(shape, [&](const auto& leaf) {
    using L = std::decay_t<decltype(leaf)>;
    if constexpr (std::is_same_v<L, Qubit>) {
      return qubit_handle(allocate(State::Qbit));
    } else if constexpr (std::is_same_v<L, Bit>) {
      return bit_handle(allocate(State::Cbit));
    } else {
      return leaf;
    }
  });
}

// Records each non-bool output leaf's wire with its kind, after checking it, and the builder's
// current wire count.
template <QCDataType Out>
DBResult<Out> Builder::extract_general(const Out& out) {
  DBResult<Out> r{{}, 0, out};
  qcdata_each(out, [&](const auto& leaf) {
    using L = std::decay_t<decltype(leaf)>;
    check(leaf);
    if constexpr (!std::is_same_v<L, bool>) r.outputs[leaf.wire] = detail::kind_of<L>();
  });
  r.wire_count = wire_count();
  return r;
}

// The id pairs the name with the input's shape text, so one name used at two shapes gives two
// subroutines. Only the first call for an id extracts the body, in a sub-builder on fresh wires;
// later calls reuse the stored entry.
template <class F, QCDataType In>
auto Builder::box(std::string name, F f, const In& x, const BoxCall& call) {
  using Out = detail::circ_output_t<F, In>;
  std::vector<std::pair<Wire, Wiretype>> inputs;
  qcdata_each(x, [&](const auto& leaf) {
    using L = std::decay_t<decltype(leaf)>;
    check(leaf);
    if constexpr (!std::is_same_v<L, bool>)
      inputs.emplace_back(leaf.wire, detail::kind_of<L>());
  });
  BoxId id{std::move(name), shape_text(x)};
  detail::BoxEntry* entry = find_box(id);
  if (!entry) {
    entry = &define_box(id, type_text<In>(), call.controllable, [&](Builder& sub) {
      const In in = sub.fresh_inputs(x);
      const Out out = detail::call_circ(f, sub, in);
      sub.extract_general(out);
      return detail::BodyResult{qcdata_wires(in), qcdata_wires(out), std::any(out),
                                type_text<In>(),  type_text<Out>(),  shape_text(out)};
    });
  }
  // The pointer form of any_cast returns null instead of throwing when the stored type is not Out.
  const Out* body_out = std::any_cast<Out>(&entry->output);
  if (!body_out) detail::throw_box_output_type(id);
  const auto outs = call_box(id, *entry, inputs, call);
  std::size_t i = 0;
  return qcdata_map(*body_out, [&](const auto& leaf) {
    using L = std::decay_t<decltype(leaf)>;
    if constexpr (std::is_same_v<L, bool>) {
      return leaf;
    } else {
      // The wire and generation pairs are consumed in the leaf order of the body's output.
      const auto [w, g] = outs[i++];
      return L{w, g};
    }
  });
}

// optional holds In and Out, which need not be default-constructible and are only set inside the
// extraction lambda.
template <class F, QCDataType In>
auto Builder::extract_in_current_namespace(const ErrMsgFn& errmsg, F f, const In& shape) {
  using Out = detail::circ_output_t<F, In>;
  std::optional<In> in;
  std::optional<Out> out;
  Extracted ex =
      extract(errmsg, true, errmsg, "the extracted circuit", [&](Builder& sub) {
        in.emplace(sub.fresh_inputs(shape));
        out.emplace(detail::call_circ(f, sub, *in));
        sub.extract_general(*out);
        return std::pair{qcdata_wires(*in), qcdata_wires(*out)};
      });
  return Encapsulated<In, Out>{std::move(*in),
                               BCircuit{std::move(ex.circuit), std::move(ex.subroutines)},
                               std::move(*out)};
}

template <class In, class Out>
Out Builder::unencapsulate_generic(const Encapsulated<In, Out>& e, const In& data) {
  // Maps the circuit's wire numbers to the caller's wires, with -1 for unbound; it is sized by the
  // circuit's wire count.
  std::vector<Wire> binding(static_cast<std::size_t>(e.circuit.circuit.wire_count), -1);
  auto bind = [&](const auto& inner, const auto& outer) {
    using L = std::decay_t<decltype(inner)>;
    if constexpr (!std::is_same_v<L, bool>) {
      check(outer);
      bind_wire(binding, inner.wire, outer.wire);
    }
    return 0;
  };
  QCData<In>::zip(e.inputs, data, bind);
  // An outer wire supplied for two inputs is rejected before any gate is applied.
  check_distinct_inputs("applying an extracted circuit", qcdata_wires(data));
  apply_circuit(e.circuit, binding);
  return qcdata_map(e.outputs, [&](const auto& leaf) {
    using L = std::decay_t<decltype(leaf)>;
    if constexpr (std::is_same_v<L, bool>) {
      return leaf;
    } else {
      const Wire w = bound_wire(binding, leaf.wire, detail::kind_of<L>());
      // The handle takes the generation now stored for the bound wire.
      return L{w, slots_[w].generation};
    }
  });
}

template <class F, QCDataType In>
auto encapsulate_dynamic(F f, const In& shape) {
  using Out = detail::circ_output_t<F, In>;
  // The probe builder emits to a consumer that only allocates wires. It yields the input handles
  // and arity without emitting a circuit.
  Builder probe(detail::null_consumer());
  In inputs = probe.fresh_inputs(shape);
  Arity arity;
  for (const auto& [w, k] : qcdata_wires(inputs)) arity[w] = k;
  DBCircuit<Out> circuit{std::move(arity),
                         [f = std::move(f), shape](ReadWriteConsumer& consumer) mutable {
                           Builder b(consumer);
                           const In x = b.fresh_inputs(shape);
                           const Out y = detail::call_circ(f, b, x);
                           return b.extract_general(y);
                         }};
  return std::pair<In, DBCircuit<Out>>{std::move(inputs), std::move(circuit)};
}

// Reversing swaps the roles of inputs and outputs along with the circuit.
template <class In, class Out>
Encapsulated<Out, In> reverse_encapsulated(Encapsulated<In, Out> e) {
  return {std::move(e.outputs), reverse_bcircuit(std::move(e.circuit)),
          std::move(e.inputs)};
}

}  // namespace zemble
