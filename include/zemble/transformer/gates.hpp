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
#include "zemble/transformer/detail/steps.hpp"
#include "zemble/transformer/wire_table.hpp"

namespace zemble {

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

// The transformer gate of a gate, with the namespace that Subroutine gates
// pass to their implementation. Never fails. The result refers to the gate
// and the namespace.
template <class Q, class C>
T_Gate<Q, C> bind_gate(const Namespace& ns, const Gate& gate);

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

}  // namespace zemble

#include "zemble/transformer/detail/gates.hpp"
