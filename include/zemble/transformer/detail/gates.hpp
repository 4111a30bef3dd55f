// The bodies of the transformer gates' templates: the transformer gate of
// each gate alternative and the refusing step. Included at the end of
// <zemble/transformer/gates.hpp>, never on their own.
#pragma once

#include "zemble/transformer/gates.hpp"

namespace zemble {

// The transformer gate of one gate alternative.

template <class Q, class C>
T_QGate<Q, C> t_gate_of(const QGate& g, const Namespace& ns) {
  // The braced values follow T_QGate's field order, and the last one builds the Binder, which
  // keeps pointers to g and ns. Both must outlive the result, and the name stays a view of g.name.
  return {g.name,
          static_cast<std::int64_t>(g.targets.size()),
          static_cast<std::int64_t>(g.generalized_controls.size()),
          g.inverse,
          g.no_control,
          {g, ns}};
}
template <class Q, class C>
T_QRot<Q, C> t_gate_of(const QRot& g, const Namespace& ns) {
  // T_QRot puts the parameter between inverse and no_control, so the initializer keeps that order.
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
  // The gate's t becomes the parameter field of T_GPhase.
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
  // The call's fields are reached through the shared Subroutine, and its wire lists are copied
  // into vectors. The binder still points at the Subroutine itself, so run_subroutine can read the
  // whole call through binder.gate().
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

template <class Q, class C>
T_Gate<Q, C> bind_gate(const Namespace& ns, const Gate& gate) {
  // The visitor's return type is fixed to T_Gate, so each alternative's result converts to the
  // variant. Overload resolution on g's type picks the matching t_gate_of.
  return std::visit([&](const auto& g) -> T_Gate<Q, C> { return t_gate_of<Q, C>(g, ns); },
                    gate);
}

namespace detail {
[[noreturn]] void refuse_gate(const std::string& text);
// The result of a step that never returns: converts to whatever the step
// expects.
struct NoResult {
  // Because refuse_gate never returns, this conversion can stand for any result a step expects,
  // such as C, Q, std::pair<C, C> or a vector of endpoints. That lets one Refuse serve as the
  // implementation for every kind.
  template <class T>
  operator T() const {
    refuse_gate("");
  }
};
// Fails when the step runs, naming the gate.
struct Refuse {
  // This is the gate's record_text, computed when refuse is called, so the message names the gate
  // even though the failure comes later.
  std::string text;
  // run_step does all of a gate's look-ups before calling the implementation, so an unbound wire
  // is reported ahead of this refusal.
  template <class... A>
  [[noreturn]] NoResult operator()(A&&...) const {
    refuse_gate(text);
  }
};
}  // namespace detail

template <class Alt>
auto refuse(const Alt& g) {
  // Nothing fails here. The failure happens only when the returned step runs.
  return g.binder(detail::Refuse{record_text(g, 0)});
}

}  // namespace zemble
