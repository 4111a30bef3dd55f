/// @file
/// Quantum data: handles on wires and the generic traversal of structured data.
///
/// A Qubit or a Bit is a small handle on one wire of the circuit under
/// construction: the wire number and the generation of the wire at the time
/// the handle was made. The builder gives a wire a new generation whenever the
/// wire starts, changes kind (measurement, preparation) or ends, so a handle
/// that outlived its wire is recognised even after the wire number was reused.
/// The builders of one circuit and of the subroutines and extractions nested
/// in it draw generations from one counter, so a handle of one of them is
/// never taken for a wire of another.
///
/// Quantum data is any value built from the leaves Qubit, Bit and bool with
/// std::vector, std::array, std::pair and std::tuple (std::tuple<> is the empty
/// structure). A bool leaf is a classical value: it has no wire. QCData<T>
/// gives, for each such type, the traversal of its leaves in a fixed order
/// (left to right, depth first), so that two values of one structure can be
/// walked side by side. A shape is a value of the same type: its structure
/// counts, its leaf values (wires, bools) are ignored.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "zemble/core/circuit.hpp"

namespace zemble {

/// A handle of a qubit wire of the circuit being built.
struct Qubit {
  Wire wire = 0;                 ///< the wire number
  std::uint64_t generation = 0;  ///< 0: a shape, never a live wire
  friend bool operator==(const Qubit&, const Qubit&) = default;
  friend auto operator<=>(const Qubit&, const Qubit&) = default;
};

/// A handle of a bit wire of the circuit being built.
struct Bit {
  Wire wire = 0;                 ///< the wire number
  std::uint64_t generation = 0;  ///< which use of the wire number the handle belongs to
  friend bool operator==(const Bit&, const Bit&) = default;
  friend auto operator<=>(const Bit&, const Bit&) = default;
};

/// The shapes of a single qubit and a single bit.
inline constexpr Qubit qubit{};
/// The shape of one bit.
inline constexpr Bit bit{};

// ---------------------------------------------------------------------------
// The traits. Every specialisation provides:
//   map(x, f)      the value of the same structure with each leaf replaced by
//                  f(leaf); f is called once per leaf, in leaf order
//   zip(x, y, f)   the same over two values of one structure (y may have
//                  other leaf types); f(xleaf, yleaf); Error when the
//                  lengths of two vectors differ
//   each(x, f)     calls f(leaf) for every leaf, in leaf order
//   shape_text     the shape as text ("Q", "C", "B", "[Q,Q]", "(Q,C)", "()")
//   type_text      the type as text ("Qubit", "[Qubit]", "(Qubit,Bit)")
//   one_shape      whether every value of the type has the same structure;
//                  then canonical_shape() is that structure

template <class T>
struct QCData;

template <class T>
concept QCDataType = requires {
  QCData<std::remove_cvref_t<T>>::one_shape;
};

namespace detail {

template <class T, char Letter, const char* Name>
struct QCLeaf {
  static constexpr bool one_shape = true;
  static T canonical_shape() { return T{}; }
  template <class F>
  static auto map(const T& x, F& f) {
    return f(x);
  }
  template <class U, class F>
  static auto zip(const T& x, const U& y, F& f) {
    return f(x, y);
  }
  template <class F>
  static void each(const T& x, F& f) {
    f(x);
  }
  static void shape_text(std::string& out, const T&) { out += Letter; }
  static void type_text(std::string& out) { out += Name; }
};

inline constexpr char qubit_name[] = "Qubit";
inline constexpr char bit_name[] = "Bit";
inline constexpr char bool_name[] = "Bool";

[[noreturn]] void throw_length_mismatch(std::size_t a, std::size_t b);

/// "[", the shapes of the elements separated by ",", "]".
template <class T, class Range>
void list_shape_text(std::string& out, const Range& elements) {
  out += '[';
  bool first = true;
  for (const auto& e : elements) {
    if (!first) out += ',';
    first = false;
    QCData<T>::shape_text(out, e);
  }
  out += ']';
}

template <class T, class F>
using mapped_t = decltype(QCData<T>::map(std::declval<const T&>(), std::declval<F&>()));

}  // namespace detail

template <>
struct QCData<Qubit> : detail::QCLeaf<Qubit, 'Q', detail::qubit_name> {};
template <>
struct QCData<Bit> : detail::QCLeaf<Bit, 'C', detail::bit_name> {};
template <>
struct QCData<bool> : detail::QCLeaf<bool, 'B', detail::bool_name> {};

template <class T>
struct QCData<std::vector<T>> {
  static constexpr bool one_shape = false;
  template <class F>
  static auto map(const std::vector<T>& x, F& f) {
    std::vector<detail::mapped_t<T, F>> out;
    out.reserve(x.size());
    for (const auto& e : x) out.push_back(QCData<T>::map(e, f));
    return out;
  }
  template <class U, class F>
  static auto zip(const std::vector<T>& x, const std::vector<U>& y, F& f) {
    if (x.size() != y.size()) detail::throw_length_mismatch(x.size(), y.size());
    using R = decltype(QCData<T>::zip(std::declval<const T&>(), std::declval<const U&>(),
                                      std::declval<F&>()));
    std::vector<R> out;
    out.reserve(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
      out.push_back(QCData<T>::zip(x[i], y[i], f));
    return out;
  }
  template <class F>
  static void each(const std::vector<T>& x, F& f) {
    for (const auto& e : x) QCData<T>::each(e, f);
  }
  static void shape_text(std::string& out, const std::vector<T>& x) {
    detail::list_shape_text<T>(out, x);
  }
  static void type_text(std::string& out) {
    out += '[';
    QCData<T>::type_text(out);
    out += ']';
  }
};

template <class T, std::size_t N>
struct QCData<std::array<T, N>> {
  static constexpr bool one_shape = QCData<T>::one_shape;
  static std::array<T, N> canonical_shape() {
    std::array<T, N> a;
    a.fill(QCData<T>::canonical_shape());
    return a;
  }
  template <class F>
  static auto map(const std::array<T, N>& x, F& f) {
    return map_(x, f, std::make_index_sequence<N>{});
  }
  template <class U, class F>
  static auto zip(const std::array<T, N>& x, const std::array<U, N>& y, F& f) {
    return zip_(x, y, f, std::make_index_sequence<N>{});
  }
  template <class F>
  static void each(const std::array<T, N>& x, F& f) {
    for (const auto& e : x) QCData<T>::each(e, f);
  }
  static void shape_text(std::string& out, const std::array<T, N>& x) {
    detail::list_shape_text<T>(out, x);
  }
  static void type_text(std::string& out) {
    out += '[';
    QCData<T>::type_text(out);
    out += ';';
    out += std::to_string(N);
    out += ']';
  }

 private:
  /// Braced lists evaluate their elements left to right, which keeps leaf
  /// order.
  template <class F, std::size_t... I>
  static auto map_(const std::array<T, N>& x, F& f, std::index_sequence<I...>) {
    return std::array<detail::mapped_t<T, F>, N>{QCData<T>::map(x[I], f)...};
  }
  template <class U, class F, std::size_t... I>
  static auto zip_(const std::array<T, N>& x, const std::array<U, N>& y, F& f,
                   std::index_sequence<I...>) {
    using R = decltype(QCData<T>::zip(std::declval<const T&>(), std::declval<const U&>(),
                                      std::declval<F&>()));
    return std::array<R, N>{QCData<T>::zip(x[I], y[I], f)...};
  }
};

template <class A, class B>
struct QCData<std::pair<A, B>> {
  static constexpr bool one_shape = QCData<A>::one_shape && QCData<B>::one_shape;
  static std::pair<A, B> canonical_shape() {
    return {QCData<A>::canonical_shape(), QCData<B>::canonical_shape()};
  }
  template <class F>
  static auto map(const std::pair<A, B>& x, F& f) {
    return std::pair<detail::mapped_t<A, F>, detail::mapped_t<B, F>>{
        QCData<A>::map(x.first, f), QCData<B>::map(x.second, f)};
  }
  template <class U, class V, class F>
  static auto zip(const std::pair<A, B>& x, const std::pair<U, V>& y, F& f) {
    using RA = decltype(QCData<A>::zip(x.first, y.first, f));
    using RB = decltype(QCData<B>::zip(x.second, y.second, f));
    return std::pair<RA, RB>{QCData<A>::zip(x.first, y.first, f),
                             QCData<B>::zip(x.second, y.second, f)};
  }
  template <class F>
  static void each(const std::pair<A, B>& x, F& f) {
    QCData<A>::each(x.first, f);
    QCData<B>::each(x.second, f);
  }
  static void shape_text(std::string& out, const std::pair<A, B>& x) {
    out += '(';
    QCData<A>::shape_text(out, x.first);
    out += ',';
    QCData<B>::shape_text(out, x.second);
    out += ')';
  }
  static void type_text(std::string& out) {
    out += '(';
    QCData<A>::type_text(out);
    out += ',';
    QCData<B>::type_text(out);
    out += ')';
  }
};

template <class... Ts>
struct QCData<std::tuple<Ts...>> {
  using T = std::tuple<Ts...>;
  static constexpr bool one_shape = (QCData<Ts>::one_shape && ...);
  static T canonical_shape() { return T{QCData<Ts>::canonical_shape()...}; }
  template <class F>
  static auto map(const T& x, F& f) {
    return map_(x, f, std::index_sequence_for<Ts...>{});
  }
  template <class... Us, class F>
  static auto zip(const T& x, const std::tuple<Us...>& y, F& f) {
    static_assert(sizeof...(Us) == sizeof...(Ts), "zip of tuples of different sizes");
    return zip_(x, y, f, std::index_sequence_for<Ts...>{});
  }
  template <class F>
  static void each(const T& x, F& f) {
    std::apply(
        [&](const auto&... e) { (QCData<std::decay_t<decltype(e)>>::each(e, f), ...); },
        x);
  }
  static void shape_text(std::string& out, const T& x) {
    out += '(';
    bool first = true;
    std::apply(
        [&](const auto&... e) {
          ((out += first ? "" : ",", first = false,
            QCData<std::decay_t<decltype(e)>>::shape_text(out, e)),
           ...);
        },
        x);
    out += ')';
  }
  static void type_text(std::string& out) {
    out += '(';
    bool first = true;
    ((out += first ? "" : ",", first = false, QCData<Ts>::type_text(out)), ...);
    out += ')';
  }

 private:
  template <class F, std::size_t... I>
  static auto map_(const T& x, F& f, std::index_sequence<I...>) {
    return std::tuple<detail::mapped_t<Ts, F>...>{QCData<Ts>::map(std::get<I>(x), f)...};
  }
  template <class Y, class F, std::size_t... I>
  static auto zip_(const T& x, const Y& y, F& f, std::index_sequence<I...>) {
    return std::tuple<decltype(QCData<Ts>::zip(std::get<I>(x), std::get<I>(y), f))...>{
        QCData<Ts>::zip(std::get<I>(x), std::get<I>(y), f)...};
  }
};

// ---------------------------------------------------------------------------
// Services on quantum data that do not need a circuit.

/// The quantum data type of a shape's type (bool leaves as they are).
template <class T>
using qcdata_t = std::remove_cvref_t<T>;

/// Maps every leaf through f.
template <QCDataType T, class F>
auto qcdata_map(const T& x, F f) {
  return QCData<T>::map(x, f);
}

/// Maps every leaf through f(leaf, state), threading the state from leaf to
/// leaf in leaf order; returns the mapped value and the final state.
template <QCDataType T, class S, class F>
auto qcdata_fold_map(const T& x, S state, F f) {
  auto step = [&](const auto& leaf) { return f(leaf, state); };
  auto mapped = QCData<T>::map(x, step);
  return std::pair<decltype(mapped), S>{std::move(mapped), std::move(state)};
}

/// Calls f on every leaf, in leaf order.
template <QCDataType T, class F>
void qcdata_each(const T& x, F f) {
  QCData<T>::each(x, f);
}

/// The classical value of the structure of x: every leaf a bool, all false.
template <QCDataType T>
auto qc_false(const T& x) {
  return qcdata_map(x, [](const auto&) { return false; });
}

/// The type of the classical values of T's structure.
template <class T>
using classical_t = decltype(qc_false(std::declval<const T&>()));

/// The shape of x as text, used as the shape of boxed subroutines.
template <QCDataType T>
std::string shape_text(const T& x) {
  std::string out;
  QCData<T>::shape_text(out, x);
  return out;
}

/// The type of T as text.
template <QCDataType T>
std::string type_text() {
  std::string out;
  QCData<qcdata_t<T>>::type_text(out);
  return out;
}

/// The wires of x with their kinds, in leaf order (bool leaves have none).
template <QCDataType T>
std::vector<std::pair<Wire, Wiretype>> qcdata_wires(const T& x) {
  std::vector<std::pair<Wire, Wiretype>> out;
  qcdata_each(x, [&](const auto& leaf) {
    using L = std::decay_t<decltype(leaf)>;
    if constexpr (std::is_same_v<L, Qubit>) {
      out.emplace_back(leaf.wire, Wiretype::Qbit);
    } else if constexpr (std::is_same_v<L, Bit>) {
      out.emplace_back(leaf.wire, Wiretype::Cbit);
    }
  });
  return out;
}

/// The only shape of a type whose values all have one structure.
template <QCDataType T>
requires(QCData<T>::one_shape) T fs_shape() { return QCData<T>::canonical_shape(); }

}  // namespace zemble
