// The classical half of the simulators: bits as booleans.
//
// BitSemantics<Q> gives the classical gate kinds their meaning for any qubit
// value type Q, with C = bool: CNot and CSwap act when their controls hold,
// CGate and CGateInv compute and check the classical functions of the gate
// table (gates/vocabulary.hpp), CInit starts a bit, CTerm and DTerm check the value
// they assert, CDiscard drops the bit. A simulator derives from it and adds
// the quantum kinds. transform_circ runs a circuit function on a simulator.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zemble/builder/builder.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/transformer/transform.hpp"

namespace zemble {

namespace detail {
// Errors naming the gate and, where there is one, the wire.
[[noreturn]] void throw_assertion(std::string_view gate, Wire wire, bool found);
[[noreturn]] void throw_quantum_control(std::string_view gate);
// "gate \"H\"" or "rotation \"Rz(%)\"".
std::string gate_text(std::string_view name, bool rotation);
// The table's row of a QGate or QRot name, with the gate's parameters; Error
// naming the simulator and the gate when the table does not know it, when it
// has generalized controls or when its number of targets is wrong.
ResolvedGate checked_gate_meaning(std::string_view simulator, std::string_view name,
                                  bool rotation, double parameter, std::size_t targets,
                                  std::size_t generalized_controls);
// The value of a CGate; Error for a name the table does not know or a wrong
// number of inputs.
bool classical_gate_value(std::string_view name, std::span<const bool> inputs);
}  // namespace detail

// Whether every control holds: a control holds when its value equals its
// sign. Qubit controls count as booleans when Q is bool; for any other Q a
// qubit control of a classical gate is an Error.
template <class Q>
bool classical_controls_hold(std::span<const SignedEndpoint<Q, bool>> controls,
                             std::string_view gate) {
  for (const auto& s : controls) {
    if (const auto* b = std::get_if<Endpoint_Bit<bool>>(&s.value)) {
      if (b->value != s.sign) return false;
    } else if constexpr (std::is_same_v<Q, bool>) {
      if (std::get<0>(s.value).value != s.sign) return false;
    } else {
      detail::throw_quantum_control(gate);
    }
  }
  return true;
}

template <class Q>
struct BitSemantics {
  using S = SignedEndpoint<Q, bool>;

  auto operator()(const T_CNot<Q, bool>& g) const {
    return g.binder([](const bool& v, std::span<S> cs) {
      return classical_controls_hold<Q>(cs, "CNot") ? !v : v;
    });
  }
  auto operator()(const T_CSwap<Q, bool>& g) const {
    return g.binder([](const bool& a, const bool& b, std::span<S> cs) {
      return classical_controls_hold<Q>(cs, "CSwap") ? std::pair{b, a} : std::pair{a, b};
    });
  }
  auto operator()(const T_CGate<Q, bool>& g) const {
    return g.binder(
        [&g](std::span<bool> in) { return detail::classical_gate_value(g.name, in); });
  }
  auto operator()(const T_CGateInv<Q, bool>& g) const {
    return g.binder([&g](const bool& out, std::span<bool> in) {
      if (detail::classical_gate_value(g.name, in) != out)
        detail::throw_assertion(record_text(g), g.binder.gate().output, out);
    });
  }
  auto operator()(const T_CInit<Q, bool>& g) const {
    return g.binder([&g] { return g.value; });
  }
  auto operator()(const T_CTerm<Q, bool>& g) const { return asserted(g); }
  auto operator()(const T_DTerm<Q, bool>& g) const { return asserted(g); }
  auto operator()(const T_CDiscard<Q, bool>& g) const {
    return g.binder([](const bool&) {});
  }
  auto operator()(const T_Comment<Q, bool>& g) const {
    return g.binder(
        [](std::span<const std::pair<B_Endpoint<Q, bool>, std::string_view>>) {});
  }

 protected:
  // A termination that finds the other value is an Error naming the wire.
  template <class Alt>
  static auto asserted(const Alt& g) {
    return g.binder([&g](const bool& v) {
      if (v != g.value) detail::throw_assertion(record_text(g), g.binder.gate().wire, v);
    });
  }
};

// Runs the circuit function f(builder, inputs) on a simulator: the inputs
// are fresh wires of the shape, bound to the leaves of `input` (a value of
// the same structure with bool leaves; a qubit leaf becomes make_qubit(b)),
// the circuit's stream runs through the dynamic transformer, and the result
// is f's output data with each qubit replaced by its final value and each bit
// by its boolean.
template <class DTr, class F, class In, class V, class MakeQubit>
auto transform_circ(DTr& dt, F f, const In& shape, const V& input, MakeQubit make_qubit) {
  using Q = std::decay_t<decltype(make_qubit(false))>;
  auto [inputs, circuit] = encapsulate_dynamic(std::move(f), shape);
  Bindings<Q, bool> b;
  auto bind_leaf = [&](const auto& wire, const auto& value) {
    using L = std::decay_t<decltype(wire)>;
    if constexpr (std::is_same_v<L, Qubit>) {
      b.insert_or_assign(wire.wire,
                         Endpoint_Qubit<Q>{make_qubit(static_cast<bool>(value))});
    } else if constexpr (std::is_same_v<L, Bit>) {
      b.insert_or_assign(wire.wire, Endpoint_Bit<bool>{static_cast<bool>(value)});
    }
    return 0;
  };
  QCData<In>::zip(inputs, input, bind_leaf);
  // Named variables rather than a structured binding: the lambda below uses
  // them, and older compilers cannot capture structured bindings.
  const auto result = transform_dbcircuit(dt, circuit, std::move(b));
  const auto& final_bindings = result.second;
  return qcdata_map(result.first, [&](const auto& leaf) {
    using L = std::decay_t<decltype(leaf)>;
    if constexpr (std::is_same_v<L, Qubit>) {
      return unbind_qubit_wire(final_bindings, leaf.wire);
    } else if constexpr (std::is_same_v<L, Bit>) {
      return unbind_bit_wire(final_bindings, leaf.wire);
    } else {
      return leaf;
    }
  });
}

}  // namespace zemble
