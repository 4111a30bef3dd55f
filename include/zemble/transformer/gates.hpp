// Transformer gates: the transformer's view of one circuit gate.
//
// T_Gate<Q, C> has one alternative per gate kind, in the order of the Gate
// alternatives (T_QGate ... T_Comment). Each holds the gate's descriptive
// fields (names, flags, parameters, counts) and, as its last field, a binder.
// A transformer gives meaning to a gate by calling the binder with its
// implementation function for that kind of gate:
//
//   [&](const T_QMeas<Q, C>& g) { return g.binder([&](const Q& q) { return ...; }); }
//
// The binder returns a bindings step: a callable that takes the bindings
// (by value), looks up the gate's input wires, calls the implementation once
// and rebinds the gate's output wires from its results, and returns the new
// bindings. Effects of the implementation happen when the step runs (see
// transform.hpp for the computation context).
//
// The implementation functions, per alternative (E is B_Endpoint<Q, C>, S is
// SignedEndpoint<Q, C>). Lists come as spans of the looked-up values; an
// implementation changes the values of a gate's lists in place, and returns
// the single values a gate makes:
//
//   T_QGate, T_QRot   (span<Q> targets, span<Q> generalized controls, span<S> controls)
//   T_GPhase          (span<const E> anchors, span<S> controls)
//   T_CNot            (const C& target, span<S> controls) -> C
//   T_CGate           (span<C> inputs) -> C, the value of the output wire
//   T_CGateInv        (const C& output, span<C> inputs)
//   T_CSwap           (const C& first, const C& second, span<S> controls) -> pair<C, C>
//   T_QPrep           (const C&) -> Q
//   T_QUnprep         (const Q&) -> C
//   T_QInit, T_CInit  () -> Q, () -> C
//   T_QTerm, T_QDiscard                (const Q&)
//   T_CTerm, T_CDiscard, T_DTerm       (const C&)
//   T_QMeas           (const Q&) -> C
//   T_Subroutine      (const Namespace&, span<const E> inputs, span<S> controls)
//                     -> std::vector<E>, the values of the output wires
//   T_Comment         (span<const pair<E, string_view>> labelled endpoints)
//
// What a step does with the results: QGate and QRot rebind the targets, then
// the generalized controls, then the controls; GPhase only the controls;
// CNot the target, then the controls; CGate the output wire, then the inputs
// (so an input that is also the output keeps the input's value); CGateInv
// the inputs (the output wire keeps its binding); CSwap the first wire, the
// second, then the controls; QPrep, QUnprep and QMeas rebind the wire with
// its new kind; QInit and CInit bind the new wire; the terminations and
// discards remove the wire; Subroutine binds the output wires pairwise (a
// shorter result leaves the rest as they were; a repeated wire keeps its
// first value), then the controls; Comment changes nothing. Where a wire
// appears twice in one list, its first occurrence wins.
//
// All look-ups of a gate happen before its implementation runs, in the order
// of the gate's fields; the first faulty wire is reported (bindings.hpp).
//
// A T_Gate refers to its gate and namespace: names and texts are views of the
// gate's own, and the binder points at the gate. Keep both alive while the
// T_Gate is used, as for a std::string_view. The binder's gate() is the record
// itself, for messages that name a wire.
//
// A transformer that gives no meaning to a kind answers with refuse(g): the
// step fails with "transformer: no meaning for the gate " and the gate's text.
//
// The text form (record_text, for debugging) never shows the binder:
// QGate[H,1,0], QRot[exp(-i%Z),0.5,1,0]*, GPhase[0.25], CNot, CGate[and],
// CGate[and]*, QInit0, DTerm1, Subroutine(x3)[adder, shape ([Q],[Q])]*,
// Comment[text].
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/transformer/bindings.hpp"
#include "zemble/transformer/wire_table.hpp"

namespace zemble {

namespace detail {

// The values of one list of a gate: inline for up to N elements, on the heap
// beyond, so that the common gates cost no allocation.
template <class T, std::size_t N = 4>
class LocalList {
 public:
  explicit LocalList(std::size_t capacity)
      : data_(capacity <= N ? reinterpret_cast<T*>(inline_)
                            : std::allocator<T>().allocate(capacity)),
        capacity_(capacity) {}
  LocalList(const LocalList&) = delete;
  LocalList& operator=(const LocalList&) = delete;
  ~LocalList() {
    std::destroy(data_, data_ + size_);
    if (capacity_ > N) std::allocator<T>().deallocate(data_, capacity_);
  }
  template <class... A>
  void emplace_back(A&&... a) {
    std::construct_at(data_ + size_, std::forward<A>(a)...);
    ++size_;
  }
  T& operator[](std::size_t i) { return data_[i]; }
  std::size_t size() const { return size_; }
  std::span<T> span() { return {data_, size_}; }
  std::span<const T> const_span() const { return {data_, size_}; }

 private:
  alignas(T) unsigned char inline_[N * sizeof(T)];
  T* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

// Where a looked-up endpoint lives, in Bindings or in a WireTable. It stays
// there until a new wire is bound: a step that binds one after its look-ups
// rebinds the looked-up wires by wire number, not through their nodes.
template <class Q, class C>
using Node = B_Endpoint<Q, C>*;

template <class Q, class C>
Node<Q, C> find_node(Bindings<Q, C>& b, Wire w) {
  const auto it = b.find(w);
  if (it == b.end()) [[unlikely]]
    throw_unbound(w, b);
  return &it->second;
}
template <class Q, class C>
Node<Q, C> find_node(WireTable<Q, C>& b, Wire w) {
  B_Endpoint<Q, C>* e = b.find(w);
  if (!e) [[unlikely]]
    throw_unbound(w, b.wires());
  return e;
}
template <class Q, class C>
Q& qubit_of(Node<Q, C> e) {
  if (e->index() != 0) [[unlikely]]
    throw_expected_qubit();
  return std::get<0>(*e).value;
}
template <class Q, class C>
C& bit_of(Node<Q, C> e) {
  if (e->index() != 1) [[unlikely]]
    throw_expected_bit();
  return std::get<1>(*e).value;
}

// The looked-up values of a list of wires with the nodes that hold them, for
// rebinding in place.
template <class Q, class C, class T>
struct Looked {
  LocalList<T> values;
  LocalList<Node<Q, C>> nodes;
  explicit Looked(std::size_t n) : values(n), nodes(n) {}

  template <class B, class Wires>
  void qubits(B& b, const Wires& wires) {
    for (Wire w : wires) {
      const auto it = find_node(b, w);
      add(it, qubit_of<Q, C>(it));
    }
  }
  template <class B, class Wires>
  void bits(B& b, const Wires& wires) {
    for (Wire w : wires) {
      const auto it = find_node(b, w);
      add(it, bit_of<Q, C>(it));
    }
  }
  template <class B>
  void controls(B& b, const Controls& controls) {
    for (const Signed& s : controls) {
      const auto it = find_node(b, s.value);
      add(it, SignedEndpoint<Q, C>{*it, s.sign});
    }
  }
  // Rebinds from the last to the first, so that a repeated wire keeps the
  // value of its first occurrence.
  template <class F>
  void rebind(F endpoint) {
    for (std::size_t i = values.size(); i-- > 0;)
      *nodes[i] = endpoint(std::move(values[i]));
  }

 private:
  template <class V>
  void add(Node<Q, C> it, V&& v) {
    values.emplace_back(std::forward<V>(v));
    nodes.emplace_back(it);
  }
};

template <class Q, class C>
auto as_qubit() {
  return [](Q q) -> B_Endpoint<Q, C> { return Endpoint_Qubit<Q>{std::move(q)}; };
}
template <class Q, class C>
auto as_bit() {
  return [](C c) -> B_Endpoint<Q, C> { return Endpoint_Bit<C>{std::move(c)}; };
}
template <class Q, class C>
auto as_endpoint() {
  return [](SignedEndpoint<Q, C> s) { return std::move(s.value); };
}

// The bindings step of each gate kind: runs the implementation on the
// looked-up values of `b` and rebinds in place.
template <class Q, class C, class G, class F, class B>
requires(std::is_same_v<G, QGate> ||
         std::is_same_v<G, QRot>) void run_step(const G& g, const Namespace&, F& impl,
                                                B& b) {
  Looked<Q, C, Q> t(g.targets.size());
  t.qubits(b, g.targets);
  Looked<Q, C, Q> gc(g.generalized_controls.size());
  gc.qubits(b, g.generalized_controls);
  Looked<Q, C, SignedEndpoint<Q, C>> cs(g.controls.size());
  cs.controls(b, g.controls);
  impl(t.values.span(), gc.values.span(), cs.values.span());
  t.rebind(as_qubit<Q, C>());
  gc.rebind(as_qubit<Q, C>());
  cs.rebind(as_endpoint<Q, C>());
}
template <class Q, class C, class F, class B>
void run_step(const GPhase& g, const Namespace&, F& impl, B& b) {
  LocalList<B_Endpoint<Q, C>> anchors(g.anchors.size());
  for (Wire w : g.anchors) anchors.emplace_back(*find_node(b, w));
  Looked<Q, C, SignedEndpoint<Q, C>> cs(g.controls.size());
  cs.controls(b, g.controls);
  impl(anchors.const_span(), cs.values.span());
  cs.rebind(as_endpoint<Q, C>());
}
template <class Q, class C, class F, class B>
void run_step(const CNot& g, const Namespace&, F& impl, B& b) {
  const auto it = find_node(b, g.target);
  const C& c = bit_of<Q, C>(it);
  Looked<Q, C, SignedEndpoint<Q, C>> cs(g.controls.size());
  cs.controls(b, g.controls);
  C out = impl(c, cs.values.span());
  *it = Endpoint_Bit<C>{std::move(out)};
  cs.rebind(as_endpoint<Q, C>());
}
template <class Q, class C, class F, class B>
void run_step(const CGate& g, const Namespace&, F& impl, B& b) {
  Looked<Q, C, C> in(g.inputs.size());
  in.bits(b, g.inputs);
  C out = impl(in.values.span());
  b.insert_or_assign(g.output, Endpoint_Bit<C>{std::move(out)});
  for (std::size_t i = g.inputs.size(); i-- > 0;)
    b.insert_or_assign(g.inputs[i], Endpoint_Bit<C>{std::move(in.values[i])});
}
template <class Q, class C, class F, class B>
void run_step(const CGateInv& g, const Namespace&, F& impl, B& b) {
  const C& out = bit_of<Q, C>(find_node(b, g.output));
  Looked<Q, C, C> in(g.inputs.size());
  in.bits(b, g.inputs);
  impl(out, in.values.span());
  in.rebind(as_bit<Q, C>());
}
template <class Q, class C, class F, class B>
void run_step(const CSwap& g, const Namespace&, F& impl, B& b) {
  const auto first = find_node(b, g.first);
  const auto second = find_node(b, g.second);
  const C& a = bit_of<Q, C>(first);
  const C& c = bit_of<Q, C>(second);
  Looked<Q, C, SignedEndpoint<Q, C>> cs(g.controls.size());
  cs.controls(b, g.controls);
  std::pair<C, C> out = impl(a, c, cs.values.span());
  *first = Endpoint_Bit<C>{std::move(out.first)};
  *second = Endpoint_Bit<C>{std::move(out.second)};
  cs.rebind(as_endpoint<Q, C>());
}
template <class Q, class C, class F, class B>
void run_step(const QPrep& g, const Namespace&, F& impl, B& b) {
  const auto it = find_node(b, g.wire);
  Q q = impl(std::as_const(bit_of<Q, C>(it)));
  *it = Endpoint_Qubit<Q>{std::move(q)};
}
// QUnprep and QMeas: a qubit becomes a bit.
template <class Q, class C, class F, class B>
void qubit_to_bit_step(Wire w, F& impl, B& b) {
  const auto it = find_node(b, w);
  C c = impl(std::as_const(qubit_of<Q, C>(it)));
  *it = Endpoint_Bit<C>{std::move(c)};
}
template <class Q, class C, class F, class B>
void run_step(const QUnprep& g, const Namespace&, F& impl, B& b) {
  qubit_to_bit_step<Q, C>(g.wire, impl, b);
}
template <class Q, class C, class F, class B>
void run_step(const QMeas& g, const Namespace&, F& impl, B& b) {
  qubit_to_bit_step<Q, C>(g.wire, impl, b);
}
template <class Q, class C, class F, class B>
void run_step(const QInit& g, const Namespace&, F& impl, B& b) {
  b.insert_or_assign(g.wire, Endpoint_Qubit<Q>{impl()});
}
template <class Q, class C, class F, class B>
void run_step(const CInit& g, const Namespace&, F& impl, B& b) {
  b.insert_or_assign(g.wire, Endpoint_Bit<C>{impl()});
}
// The terminations and discards: the implementation sees the value, then the
// wire is gone.
template <class Q, class C, class F, class B>
void end_qubit_step(Wire w, F& impl, B& b) {
  const auto it = find_node(b, w);
  impl(std::as_const(qubit_of<Q, C>(it)));
  b.erase(w);
}
template <class Q, class C, class F, class B>
void end_bit_step(Wire w, F& impl, B& b) {
  const auto it = find_node(b, w);
  impl(std::as_const(bit_of<Q, C>(it)));
  b.erase(w);
}
template <class Q, class C, class F, class B>
void run_step(const QTerm& g, const Namespace&, F& impl, B& b) {
  end_qubit_step<Q, C>(g.wire, impl, b);
}
template <class Q, class C, class F, class B>
void run_step(const QDiscard& g, const Namespace&, F& impl, B& b) {
  end_qubit_step<Q, C>(g.wire, impl, b);
}
template <class Q, class C, class F, class B>
void run_step(const CTerm& g, const Namespace&, F& impl, B& b) {
  end_bit_step<Q, C>(g.wire, impl, b);
}
template <class Q, class C, class F, class B>
void run_step(const CDiscard& g, const Namespace&, F& impl, B& b) {
  end_bit_step<Q, C>(g.wire, impl, b);
}
template <class Q, class C, class F, class B>
void run_step(const DTerm& g, const Namespace&, F& impl, B& b) {
  end_bit_step<Q, C>(g.wire, impl, b);
}
template <class Q, class C, class F, class B>
void run_step(const Subroutine& g, const Namespace& ns, F& impl, B& b) {
  LocalList<B_Endpoint<Q, C>> in(g->input_wires.size());
  for (Wire w : g->input_wires) in.emplace_back(*find_node(b, w));
  Looked<Q, C, SignedEndpoint<Q, C>> cs(g->controls.size());
  cs.controls(b, g->controls);
  std::vector<B_Endpoint<Q, C>> out = impl(ns, in.const_span(), cs.values.span());
  const std::size_t n = std::min(out.size(), g->output_wires.size());
  for (std::size_t i = n; i-- > 0;)
    b.insert_or_assign(g->output_wires[i], std::move(out[i]));
  for (std::size_t i = g->controls.size(); i-- > 0;)
    b.insert_or_assign(g->controls[i].value, std::move(cs.values[i].value));
}
template <class Q, class C, class F, class B>
void run_step(const Comment& g, const Namespace&, F& impl, B& b) {
  LocalList<std::pair<B_Endpoint<Q, C>, std::string_view>> labels(g.labels.size());
  for (const auto& [w, text] : g.labels)
    labels.emplace_back(*find_node(b, w), std::string_view(text));
  impl(labels.const_span());
}

}  // namespace detail

// The step a binder returns: runs the gate's step on the bindings it is given.
template <class G, class Q, class C, class F>
struct BindingsStep {
  const G* gate;
  const Namespace* ns;
  F impl;
  Bindings<Q, C> operator()(Bindings<Q, C> b) {
    detail::run_step<Q, C>(*gate, *ns, impl, b);
    return b;
  }
  WireTable<Q, C> operator()(WireTable<Q, C> b) {
    run(b);
    return b;
  }
  // The same, changing the table in place.
  void run(WireTable<Q, C>& b) { detail::run_step<Q, C>(*gate, *ns, impl, b); }
};

// The binder of one gate: closes over the gate and the namespace; applied to
// an implementation function it makes the gate's bindings step.
template <class G, class Q, class C>
class Binder {
 public:
  Binder(const G& gate, const Namespace& ns) : gate_(&gate), ns_(&ns) {}
  template <class F>
  BindingsStep<G, Q, C, std::decay_t<F>> operator()(F&& impl) const {
    return {gate_, ns_, std::forward<F>(impl)};
  }
  const G& gate() const { return *gate_; }

 private:
  const G* gate_;
  const Namespace* ns_;
};

// ---------------------------------------------------------------------------
// The nineteen alternatives.

template <class Q, class C>
struct T_QGate {
  std::string_view name;
  std::int64_t target_count = 0;
  std::int64_t generalized_control_count = 0;
  bool inverse = false;
  bool no_control = false;
  Binder<QGate, Q, C> binder;
};
template <class Q, class C>
struct T_QRot {
  std::string_view name;
  std::int64_t target_count = 0;
  std::int64_t generalized_control_count = 0;
  bool inverse = false;
  double parameter = 0.0;
  bool no_control = false;
  Binder<QRot, Q, C> binder;
};
template <class Q, class C>
struct T_GPhase {
  double parameter = 0.0;
  bool no_control = false;
  Binder<GPhase, Q, C> binder;
};
template <class Q, class C>
struct T_CNot {
  bool no_control = false;
  Binder<CNot, Q, C> binder;
};
template <class Q, class C>
struct T_CGate {
  std::string_view name;
  bool no_control = false;
  Binder<CGate, Q, C> binder;
};
template <class Q, class C>
struct T_CGateInv {
  std::string_view name;
  bool no_control = false;
  Binder<CGateInv, Q, C> binder;
};
template <class Q, class C>
struct T_CSwap {
  bool no_control = false;
  Binder<CSwap, Q, C> binder;
};
template <class Q, class C>
struct T_QPrep {
  bool no_control = false;
  Binder<QPrep, Q, C> binder;
};
template <class Q, class C>
struct T_QUnprep {
  bool no_control = false;
  Binder<QUnprep, Q, C> binder;
};
template <class Q, class C>
struct T_QInit {
  bool value = false;
  bool no_control = false;
  Binder<QInit, Q, C> binder;
};
template <class Q, class C>
struct T_CInit {
  bool value = false;
  bool no_control = false;
  Binder<CInit, Q, C> binder;
};
template <class Q, class C>
struct T_QTerm {
  bool value = false;
  bool no_control = false;
  Binder<QTerm, Q, C> binder;
};
template <class Q, class C>
struct T_CTerm {
  bool value = false;
  bool no_control = false;
  Binder<CTerm, Q, C> binder;
};
template <class Q, class C>
struct T_QMeas {
  Binder<QMeas, Q, C> binder;
};
template <class Q, class C>
struct T_QDiscard {
  Binder<QDiscard, Q, C> binder;
};
template <class Q, class C>
struct T_CDiscard {
  Binder<CDiscard, Q, C> binder;
};
template <class Q, class C>
struct T_DTerm {
  bool value = false;
  Binder<DTerm, Q, C> binder;
};
// The call's own fields, copied from the gate (binder.gate() is the shared
// call itself).
template <class Q, class C>
struct T_Subroutine {
  BoxId subroutine;
  bool inverse = false;
  bool no_control = false;
  ControllableFlag controllable = ControllableFlag::AllCtl;
  std::vector<Wire> input_wires;
  Arity input_arity;
  std::vector<Wire> output_wires;
  Arity output_arity;
  RepeatFlag repetitions;
  Binder<Subroutine, Q, C> binder;
};
template <class Q, class C>
struct T_Comment {
  std::string_view text;
  bool inverse = false;
  Binder<Comment, Q, C> binder;
};

template <class Q, class C>
using T_Gate =
    std::variant<T_QGate<Q, C>, T_QRot<Q, C>, T_GPhase<Q, C>, T_CNot<Q, C>, T_CGate<Q, C>,
                 T_CGateInv<Q, C>, T_CSwap<Q, C>, T_QPrep<Q, C>, T_QUnprep<Q, C>,
                 T_QInit<Q, C>, T_CInit<Q, C>, T_QTerm<Q, C>, T_CTerm<Q, C>,
                 T_QMeas<Q, C>, T_QDiscard<Q, C>, T_CDiscard<Q, C>, T_DTerm<Q, C>,
                 T_Subroutine<Q, C>, T_Comment<Q, C>>;

// ---------------------------------------------------------------------------
// From gates to transformer gates.

// The transformer gate of one gate alternative.
template <class Q, class C>
T_QGate<Q, C> t_gate_of(const QGate& g, const Namespace& ns) {
  return {g.name,
          static_cast<std::int64_t>(g.targets.size()),
          static_cast<std::int64_t>(g.generalized_controls.size()),
          g.inverse,
          g.no_control,
          {g, ns}};
}
template <class Q, class C>
T_QRot<Q, C> t_gate_of(const QRot& g, const Namespace& ns) {
  return {g.name,
          static_cast<std::int64_t>(g.targets.size()),
          static_cast<std::int64_t>(g.generalized_controls.size()),
          g.inverse,
          g.parameter,
          g.no_control,
          {g, ns}};
}
template <class Q, class C>
T_GPhase<Q, C> t_gate_of(const GPhase& g, const Namespace& ns) {
  return {g.t, g.no_control, {g, ns}};
}
template <class Q, class C>
T_CNot<Q, C> t_gate_of(const CNot& g, const Namespace& ns) {
  return {g.no_control, {g, ns}};
}
template <class Q, class C>
T_CGate<Q, C> t_gate_of(const CGate& g, const Namespace& ns) {
  return {g.name, g.no_control, {g, ns}};
}
template <class Q, class C>
T_CGateInv<Q, C> t_gate_of(const CGateInv& g, const Namespace& ns) {
  return {g.name, g.no_control, {g, ns}};
}
template <class Q, class C>
T_CSwap<Q, C> t_gate_of(const CSwap& g, const Namespace& ns) {
  return {g.no_control, {g, ns}};
}
template <class Q, class C>
T_QPrep<Q, C> t_gate_of(const QPrep& g, const Namespace& ns) {
  return {g.no_control, {g, ns}};
}
template <class Q, class C>
T_QUnprep<Q, C> t_gate_of(const QUnprep& g, const Namespace& ns) {
  return {g.no_control, {g, ns}};
}
template <class Q, class C>
T_QInit<Q, C> t_gate_of(const QInit& g, const Namespace& ns) {
  return {g.value, g.no_control, {g, ns}};
}
template <class Q, class C>
T_CInit<Q, C> t_gate_of(const CInit& g, const Namespace& ns) {
  return {g.value, g.no_control, {g, ns}};
}
template <class Q, class C>
T_QTerm<Q, C> t_gate_of(const QTerm& g, const Namespace& ns) {
  return {g.value, g.no_control, {g, ns}};
}
template <class Q, class C>
T_CTerm<Q, C> t_gate_of(const CTerm& g, const Namespace& ns) {
  return {g.value, g.no_control, {g, ns}};
}
template <class Q, class C>
T_QMeas<Q, C> t_gate_of(const QMeas& g, const Namespace& ns) {
  return {{g, ns}};
}
template <class Q, class C>
T_QDiscard<Q, C> t_gate_of(const QDiscard& g, const Namespace& ns) {
  return {{g, ns}};
}
template <class Q, class C>
T_CDiscard<Q, C> t_gate_of(const CDiscard& g, const Namespace& ns) {
  return {{g, ns}};
}
template <class Q, class C>
T_DTerm<Q, C> t_gate_of(const DTerm& g, const Namespace& ns) {
  return {g.value, {g, ns}};
}
template <class Q, class C>
T_Subroutine<Q, C> t_gate_of(const Subroutine& g, const Namespace& ns) {
  return {g->subroutine,
          g->inverse,
          g->no_control,
          g->controllable,
          std::vector<Wire>(g->input_wires.begin(), g->input_wires.end()),
          g->input_arity,
          std::vector<Wire>(g->output_wires.begin(), g->output_wires.end()),
          g->output_arity,
          g->repetitions,
          {g, ns}};
}
template <class Q, class C>
T_Comment<Q, C> t_gate_of(const Comment& g, const Namespace& ns) {
  return {g.text, g.inverse, {g, ns}};
}

// The transformer gate of a gate, with the namespace that Subroutine gates
// pass to their implementation. Never fails. The result refers to the gate
// and the namespace.
template <class Q, class C>
T_Gate<Q, C> bind_gate(const Namespace& ns, const Gate& gate) {
  return std::visit([&](const auto& g) -> T_Gate<Q, C> { return t_gate_of<Q, C>(g, ns); },
                    gate);
}

// A transformer's answer for a gate it gives no meaning: a step that fails
// with "transformer: no meaning for the gate " and the gate's text.
template <class Alt>
auto refuse(const Alt& g);

// ---------------------------------------------------------------------------
// Text forms. The precedence is ignored: no parentheses are ever added.

namespace detail {
std::string t_gate_text(std::string_view head, std::string_view name, bool inverse);
std::string t_qgate_text(std::string_view name, const double* parameter,
                         std::int64_t targets, std::int64_t generalized, bool inverse);
std::string t_subroutine_text(const BoxId& id, const RepeatFlag& r, bool inverse);
std::string bit_digit_text(std::string_view head, bool value);
}  // namespace detail

template <class Q, class C>
std::string record_text(const T_QGate<Q, C>& g, int = 0) {
  return detail::t_qgate_text(g.name, nullptr, g.target_count,
                              g.generalized_control_count, g.inverse);
}
template <class Q, class C>
std::string record_text(const T_QRot<Q, C>& g, int = 0) {
  return detail::t_qgate_text(g.name, &g.parameter, g.target_count,
                              g.generalized_control_count, g.inverse);
}
template <class Q, class C>
std::string record_text(const T_GPhase<Q, C>& g, int = 0) {
  return "GPhase[" + num_text(g.parameter) + "]";
}
template <class Q, class C>
std::string record_text(const T_CNot<Q, C>&, int = 0) {
  return "CNot";
}
template <class Q, class C>
std::string record_text(const T_CGate<Q, C>& g, int = 0) {
  return detail::t_gate_text("CGate", g.name, false);
}
template <class Q, class C>
std::string record_text(const T_CGateInv<Q, C>& g, int = 0) {
  return detail::t_gate_text("CGate", g.name, true);
}
template <class Q, class C>
std::string record_text(const T_CSwap<Q, C>&, int = 0) {
  return "CSwap";
}
template <class Q, class C>
std::string record_text(const T_QPrep<Q, C>&, int = 0) {
  return "QPrep";
}
template <class Q, class C>
std::string record_text(const T_QUnprep<Q, C>&, int = 0) {
  return "QUnprep";
}
template <class Q, class C>
std::string record_text(const T_QInit<Q, C>& g, int = 0) {
  return detail::bit_digit_text("QInit", g.value);
}
template <class Q, class C>
std::string record_text(const T_CInit<Q, C>& g, int = 0) {
  return detail::bit_digit_text("CInit", g.value);
}
template <class Q, class C>
std::string record_text(const T_QTerm<Q, C>& g, int = 0) {
  return detail::bit_digit_text("QTerm", g.value);
}
template <class Q, class C>
std::string record_text(const T_CTerm<Q, C>& g, int = 0) {
  return detail::bit_digit_text("CTerm", g.value);
}
template <class Q, class C>
std::string record_text(const T_QMeas<Q, C>&, int = 0) {
  return "QMeas";
}
template <class Q, class C>
std::string record_text(const T_QDiscard<Q, C>&, int = 0) {
  return "QDiscard";
}
template <class Q, class C>
std::string record_text(const T_CDiscard<Q, C>&, int = 0) {
  return "CDiscard";
}
template <class Q, class C>
std::string record_text(const T_DTerm<Q, C>& g, int = 0) {
  return detail::bit_digit_text("DTerm", g.value);
}
template <class Q, class C>
std::string record_text(const T_Subroutine<Q, C>& g, int = 0) {
  return detail::t_subroutine_text(g.subroutine, g.repetitions, g.inverse);
}
template <class Q, class C>
std::string record_text(const T_Comment<Q, C>& g, int = 0) {
  return detail::t_gate_text("Comment", g.text, g.inverse);
}
template <class Q, class C>
std::string record_text(const T_Gate<Q, C>& g, int = 0) {
  return std::visit([](const auto& alt) { return record_text(alt, 0); }, g);
}

namespace detail {
[[noreturn]] void refuse_gate(const std::string& text);
// The result of a step that never returns: converts to whatever the step
// expects.
struct NoResult {
  template <class T>
  operator T() const {
    refuse_gate("");
  }
};
// Fails when the step runs, naming the gate.
struct Refuse {
  std::string text;
  template <class... A>
  [[noreturn]] NoResult operator()(A&&...) const {
    refuse_gate(text);
  }
};
}  // namespace detail

template <class Alt>
auto refuse(const Alt& g) {
  return g.binder(detail::Refuse{record_text(g, 0)});
}

}  // namespace zemble
