// Bindings: the values a transformer gives to the wires that exist at one
// point of a circuit.
//
// A transformer chooses a value type Q for quantum wires and a value type C
// for classical wires (booleans for a simulator, wires of a new circuit for a
// rewriter, names for a printer). B_Endpoint<Q, C> is the value of one wire,
// tagged with its kind; Bindings<Q, C> maps the wires to their endpoints in
// ascending wire order.
//
// Bindings are values: every operation takes the bindings by value and
// returns new ones, so a binding captured earlier never changes. Pass them
// with std::move where the old value is no longer needed: then an operation
// costs O(log n) instead of a copy of the map.
//
// Operations that add bindings take the wires first and the bindings last;
// operations that read take the bindings first. A look-up of a wire that is
// not bound, or that holds the other kind, is an Error:
//
//   unbind: wire (5) not in bindings: [0,1,2]
//   Transformer error: expected a qubit, got a bit
//   Transformer error: expected a bit, got a qubit
//
// A missing wire is always reported as missing, never as the wrong kind.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"

namespace zemble {

// The two alternatives of an endpoint. They are distinct types even when Q
// and C are the same type.
template <class Q>
struct Endpoint_Qubit {
  Q value;
  friend bool operator==(const Endpoint_Qubit& a, const Endpoint_Qubit& b) {
    return a.value == b.value;
  }
  friend bool operator<(const Endpoint_Qubit& a, const Endpoint_Qubit& b) {
    return a.value < b.value;
  }
};
template <class C>
struct Endpoint_Bit {
  C value;
  friend bool operator==(const Endpoint_Bit& a, const Endpoint_Bit& b) {
    return a.value == b.value;
  }
  friend bool operator<(const Endpoint_Bit& a, const Endpoint_Bit& b) {
    return a.value < b.value;
  }
};

// The value bound to one wire. Equal when of the same alternative with
// equal payloads; every qubit endpoint orders before every bit endpoint
// (std::variant's comparisons).
template <class Q, class C>
using B_Endpoint = std::variant<Endpoint_Qubit<Q>, Endpoint_Bit<C>>;

template <class Q, class C>
B_Endpoint<Q, C> endpoint_qubit(Q q) {
  return Endpoint_Qubit<Q>{std::move(q)};
}
template <class Q, class C>
B_Endpoint<Q, C> endpoint_bit(C c) {
  return Endpoint_Bit<C>{std::move(c)};
}

// Record text: "Endpoint_Qubit " or "Endpoint_Bit " and the payload at
// precedence 11, all in parentheses at precedence 11 or more.
template <class Q>
std::string record_text(const Endpoint_Qubit<Q>& e, int p) {
  return record_ctor(p, "Endpoint_Qubit", e.value);
}
template <class C>
std::string record_text(const Endpoint_Bit<C>& e, int p) {
  return record_ctor(p, "Endpoint_Bit", e.value);
}
template <class Q, class C>
std::string record_text(const B_Endpoint<Q, C>& e, int p) {
  return std::visit([p](const auto& alt) { return record_text(alt, p); }, e);
}

// A value with the sign of a control: controls after look-up hold endpoints.
template <class T>
struct SignedValue {
  T value;
  bool sign = true;
  friend bool operator==(const SignedValue&, const SignedValue&) = default;
};
template <class T>
const T& from_signed(const SignedValue<T>& s) {
  return s.value;
}

template <class Q, class C>
using SignedEndpoint = SignedValue<B_Endpoint<Q, C>>;

template <class Q, class C>
using Bindings = std::map<Wire, B_Endpoint<Q, C>>;

namespace detail {
[[noreturn]] void throw_unbound(Wire wire, const std::vector<Wire>& bound);
[[noreturn]] void throw_expected_qubit();
[[noreturn]] void throw_expected_bit();

template <class Q, class C>
[[noreturn]] void throw_unbound(Wire wire, const Bindings<Q, C>& b);

template <class T, class F>
std::vector<T> each_wire(const std::vector<Wire>& wires, F f) {
  std::vector<T> out;
  out.reserve(wires.size());
  for (Wire w : wires) out.push_back(f(w));
  return out;
}

inline Wire wire_of(Wire w) { return w; }
inline Wire wire_of(const Signed& s) { return s.value; }

// Pairwise binding: the pairs of the common prefix, applied from the last to
// the first, so that the first occurrence of a repeated wire stays.
template <class Q, class C, class Ws, class V, class F>
Bindings<Q, C> bind_pairs(const Ws& wires, const std::vector<V>& values,
                          Bindings<Q, C> b, F endpoint) {
  const std::size_t n = std::min(wires.size(), values.size());
  for (std::size_t i = n; i-- > 0;)
    b.insert_or_assign(wire_of(wires[i]), endpoint(values[i]));
  return b;
}
}  // namespace detail

// ---------------------------------------------------------------------------
// Binding.

template <class Q, class C>
Bindings<Q, C> bind(Wire wire, std::type_identity_t<B_Endpoint<Q, C>> e,
                    Bindings<Q, C> b) {
  b.insert_or_assign(wire, std::move(e));
  return b;
}
template <class Q, class C>
Bindings<Q, C> bind_qubit_wire(Wire wire, std::type_identity_t<Q> q, Bindings<Q, C> b) {
  b.insert_or_assign(wire, Endpoint_Qubit<Q>{std::move(q)});
  return b;
}
template <class Q, class C>
Bindings<Q, C> bind_bit_wire(Wire wire, std::type_identity_t<C> c, Bindings<Q, C> b) {
  b.insert_or_assign(wire, Endpoint_Bit<C>{std::move(c)});
  return b;
}

// Pairwise: the wires of the common prefix of the two lists; when a wire
// repeats, its first occurrence wins.
template <class Q, class C>
Bindings<Q, C> bind_list(const std::vector<Wire>& wires,
                         const std::vector<std::type_identity_t<B_Endpoint<Q, C>>>& es,
                         Bindings<Q, C> b) {
  return detail::bind_pairs(wires, es, std::move(b), [](const auto& e) { return e; });
}
template <class Q, class C>
Bindings<Q, C> bind_qubit_wire_list(const std::vector<Wire>& wires,
                                    const std::vector<std::type_identity_t<Q>>& qs,
                                    Bindings<Q, C> b) {
  return detail::bind_pairs(wires, qs, std::move(b),
                            [](const Q& q) { return Endpoint_Qubit<Q>{q}; });
}
template <class Q, class C>
Bindings<Q, C> bind_bit_wire_list(const std::vector<Wire>& wires,
                                  const std::vector<std::type_identity_t<C>>& cs,
                                  Bindings<Q, C> b) {
  return detail::bind_pairs(wires, cs, std::move(b),
                            [](const C& c) { return Endpoint_Bit<C>{c}; });
}
// The wire of the i-th control to the endpoint of the i-th signed endpoint;
// both signs are ignored.
template <class Q, class C>
Bindings<Q, C> bind_controls(
    const Controls& controls,
    const std::vector<std::type_identity_t<SignedEndpoint<Q, C>>>& es, Bindings<Q, C> b) {
  return detail::bind_pairs(controls, es, std::move(b),
                            [](const auto& s) { return from_signed(s); });
}

// The bindings without the wire; unchanged when it is not bound.
template <class Q, class C>
Bindings<Q, C> bind_delete(Wire wire, Bindings<Q, C> b) {
  b.erase(wire);
  return b;
}

// ---------------------------------------------------------------------------
// Look-up.

template <class Q, class C>
const B_Endpoint<Q, C>& unbind(const Bindings<Q, C>& b, Wire wire) {
  const auto it = b.find(wire);
  if (it == b.end()) [[unlikely]]
    detail::throw_unbound(wire, b);
  return it->second;
}
// The value of a qubit (bit) wire in any bindings that `unbind` reads: these
// maps, or the wire table of wire_table.hpp.
template <class B>
  requires requires(const B& b, Wire w) { unbind(b, w); }
const auto& unbind_qubit_wire(const B& b, Wire wire) {
  const auto& e = unbind(b, wire);
  if (e.index() != 0) [[unlikely]]
    detail::throw_expected_qubit();
  return std::get<0>(e).value;
}
template <class B>
  requires requires(const B& b, Wire w) { unbind(b, w); }
const auto& unbind_bit_wire(const B& b, Wire wire) {
  const auto& e = unbind(b, wire);
  if (e.index() != 1) [[unlikely]]
    detail::throw_expected_bit();
  return std::get<1>(e).value;
}

// Look-ups of each wire in list order; the first faulty wire is reported.
template <class Q, class C>
std::vector<B_Endpoint<Q, C>> unbind_list(const Bindings<Q, C>& b,
                                          const std::vector<Wire>& wires) {
  return detail::each_wire<B_Endpoint<Q, C>>(wires, [&](Wire w) { return unbind(b, w); });
}
template <class Q, class C>
std::vector<Q> unbind_qubit_wire_list(const Bindings<Q, C>& b,
                                      const std::vector<Wire>& wires) {
  return detail::each_wire<Q>(wires, [&](Wire w) { return unbind_qubit_wire(b, w); });
}
template <class Q, class C>
std::vector<C> unbind_bit_wire_list(const Bindings<Q, C>& b,
                                    const std::vector<Wire>& wires) {
  return detail::each_wire<C>(wires, [&](Wire w) { return unbind_bit_wire(b, w); });
}
// Each control's endpoint with the control's sign, in order.
template <class Q, class C>
std::vector<SignedEndpoint<Q, C>> unbind_controls(const Bindings<Q, C>& b,
                                                  const Controls& controls) {
  std::vector<SignedEndpoint<Q, C>> out;
  out.reserve(controls.size());
  for (const Signed& s : controls) out.push_back({unbind(b, from_signed(s)), s.sign});
  return out;
}

// The bound wires in ascending order.
template <class Q, class C>
std::vector<Wire> wires_of_bindings(const Bindings<Q, C>& b) {
  std::vector<Wire> out;
  out.reserve(b.size());
  for (const auto& [w, e] : b) out.push_back(w);
  return out;
}

template <class Q, class C>
void detail::throw_unbound(Wire wire, const Bindings<Q, C>& b) {
  throw_unbound(wire, wires_of_bindings(b));
}

}  // namespace zemble
