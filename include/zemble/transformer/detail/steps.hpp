// How a transformer gate's binder runs: the values of a gate's lists, the
// look-ups of its wires before the implementation runs and the rebinding of
// its results afterwards, per gate kind. Internal to the transformer gates
// (<zemble/transformer/gates.hpp>).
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

}  // namespace zemble
