// Comparisons of quantum data that build circuits: the ordering operations of
// QOrd with their defaults, and the equality test for every kind of quantum
// data.
//
// Every operation takes the builder and two values of one structure, emits
// the gates that compute the comparison and returns its result: a new qubit
// that holds 1 when the relation holds and 0 otherwise (q_max and q_min
// return a new value of the type). Nothing is uncomputed: the intermediate
// qubits of the defaults stay in the circuit, and the inputs keep their
// values.
//
// Ordering a data type. Specialise QOrd for it with static member functions:
//
//   template <> struct zemble::QOrd<MyInt> {
//     static Qubit q_less(Builder& b, const MyInt& x, const MyInt& y);
//   };
//
// The members a specialisation may give, each optional:
//   static Qubit q_less(Builder&, const T& x, const T& y);     // x < y
//   static Qubit q_greater(Builder&, const T& x, const T& y);  // x > y
//   static Qubit q_leq(Builder&, const T& x, const T& y);      // x <= y
//   static Qubit q_geq(Builder&, const T& x, const T& y);      // x >= y
//   static T q_max(Builder&, const T& x, const T& y);          // new value
//   static T q_min(Builder&, const T& x, const T& y);          // new value
// A member left out takes its default:
//   q_less(x, y)    = q_greater(y, x)
//   q_greater(x, y) = q_less(y, x)
//   q_leq(x, y)     = a new qubit z = 0, flipped when q_greater(x, y) is 0
//   q_geq(x, y)     = q_leq(y, x)
//   q_min(x, y)     = q = q_less(x, y); z = new wires of x's shape, all 0;
//                     z ^= x controlled by q = 1; z ^= y controlled by q = 0
//   q_max(x, y)     = the same with q_greater
// q_less and q_greater are defined through each other, so a specialisation
// gives at least one of them; a type that gives neither does not compile,
// with a message that says so. T must be quantum data (QCData), and q_max
// and q_min need qinit of its classical values (qc_false) to give back a T.
//
// Two quantum values are equal (q_is_equal) when every pair of corresponding
// wires holds the same value; this works for every quantum data type, ordered
// or not.
#pragma once

#include <concepts>
#include <tuple>
#include <type_traits>
#include <utility>

#include "zemble/builder/builder.hpp"

namespace zemble {

// The customisation point. The primary template gives nothing: a data type
// is ordered once it is specialised with q_less or q_greater.
template <class T>
struct QOrd {};

namespace detail {

template <class T>
concept qord_has_less = requires(Builder& b, const T& x) {
  QOrd<T>::q_less(b, x, x);
};
template <class T>
concept qord_has_greater = requires(Builder& b, const T& x) {
  QOrd<T>::q_greater(b, x, x);
};
template <class T>
concept qord_has_leq = requires(Builder& b, const T& x) {
  QOrd<T>::q_leq(b, x, x);
};
template <class T>
concept qord_has_geq = requires(Builder& b, const T& x) {
  QOrd<T>::q_geq(b, x, x);
};
template <class T>
concept qord_has_max = requires(Builder& b, const T& x) {
  QOrd<T>::q_max(b, x, x);
};
template <class T>
concept qord_has_min = requires(Builder& b, const T& x) {
  QOrd<T>::q_min(b, x, x);
};

// A comparison member must give a qubit, q_max and q_min a value of the type.
template <class T, class R>
constexpr void check_qord_result() {
  static_assert(
      std::is_convertible_v<R, Qubit>,
      "a comparison member of zemble::QOrd<T> (q_less, q_greater, q_leq, q_geq) "
      "must return the result qubit");
}

// The prefixes of the error messages of the reversal inside q_is_equal.
ErrMsgFn reverse_generic_errmsg();

}  // namespace detail

// Whether T is ordered: quantum data whose QOrd gives q_less or q_greater.
template <class T>
concept QOrdered = QCDataType<T> &&
    (detail::qord_has_less<T> || detail::qord_has_greater<T>);

namespace detail {

// The check every ordering operation starts with; its message is the whole
// diagnostic a user sees for a type that is not ordered.
template <class T>
constexpr void require_qord() {
  static_assert(QCDataType<T>,
                "zemble::QOrd: the compared type must be quantum data (QCData)");
  static_assert(
      qord_has_less<T> || qord_has_greater<T>,
      "zemble::QOrd<T> gives neither q_less nor q_greater: specialise zemble::QOrd "
      "for the type with at least one of them (the other operations have defaults)");
}

}  // namespace detail

template <class T>
Qubit q_less(Builder& b, const T& x, const T& y) {
  detail::require_qord<T>();
  if constexpr (detail::qord_has_less<T>) {
    detail::check_qord_result<T, decltype(QOrd<T>::q_less(b, x, y))>();
    return QOrd<T>::q_less(b, x, y);
  } else if constexpr (detail::qord_has_greater<T>) {
    detail::check_qord_result<T, decltype(QOrd<T>::q_greater(b, y, x))>();
    return QOrd<T>::q_greater(b, y, x);
  } else {
    return Qubit{};  // not reached: the assertion above has failed
  }
}

template <class T>
Qubit q_greater(Builder& b, const T& x, const T& y) {
  detail::require_qord<T>();
  if constexpr (detail::qord_has_greater<T>) {
    detail::check_qord_result<T, decltype(QOrd<T>::q_greater(b, x, y))>();
    return QOrd<T>::q_greater(b, x, y);
  } else if constexpr (detail::qord_has_less<T>) {
    return q_less(b, y, x);
  } else {
    return Qubit{};
  }
}

template <class T>
Qubit q_leq(Builder& b, const T& x, const T& y) {
  detail::require_qord<T>();
  if constexpr (detail::qord_has_leq<T>) {
    detail::check_qord_result<T, decltype(QOrd<T>::q_leq(b, x, y))>();
    return QOrd<T>::q_leq(b, x, y);
  } else {
    const Qubit q = q_greater(b, x, y);
    const Qubit z = b.qinit(false);
    b.qnot_at(z, controls_equal(q, false));
    return z;
  }
}

template <class T>
Qubit q_geq(Builder& b, const T& x, const T& y) {
  detail::require_qord<T>();
  if constexpr (detail::qord_has_geq<T>) {
    detail::check_qord_result<T, decltype(QOrd<T>::q_geq(b, x, y))>();
    return QOrd<T>::q_geq(b, x, y);
  } else {
    return q_leq(b, y, x);
  }
}

namespace detail {

// The default of q_min and q_max: a new value that is a copy of x when the
// comparison qubit q is 1 and of y when it is 0.
template <class T>
T select_copy(Builder& b, const Qubit& q, const T& x, const T& y) {
  static_assert(std::is_same_v<decltype(b.qinit(qc_false(x))), T>,
                "zemble::QOrd: the default q_max and q_min need qinit of the classical "
                "values of the type (qc_false) to give back the type");
  const T z = b.qinit(qc_false(x));
  const T z1 =
      b.controlled(controls_equal(q, true), [&] { return b.controlled_not(z, x).first; });
  return b.controlled(controls_equal(q, false),
                      [&] { return b.controlled_not(z1, y).first; });
}

}  // namespace detail

template <class T>
T q_max(Builder& b, const T& x, const T& y) {
  detail::require_qord<T>();
  if constexpr (detail::qord_has_max<T>) {
    static_assert(std::is_convertible_v<decltype(QOrd<T>::q_max(b, x, y)), T>,
                  "zemble::QOrd<T>::q_max must return a value of the type");
    return QOrd<T>::q_max(b, x, y);
  } else {
    const Qubit q = q_greater(b, x, y);
    return detail::select_copy(b, q, x, y);
  }
}

template <class T>
T q_min(Builder& b, const T& x, const T& y) {
  detail::require_qord<T>();
  if constexpr (detail::qord_has_min<T>) {
    static_assert(std::is_convertible_v<decltype(QOrd<T>::q_min(b, x, y)), T>,
                  "zemble::QOrd<T>::q_min must return a value of the type");
    return QOrd<T>::q_min(b, x, y);
  } else {
    const Qubit q = q_less(b, x, y);
    return detail::select_copy(b, q, x, y);
  }
}

// The forms that hand back their inputs with the result: (x, y, q).
template <class T>
std::tuple<T, T, Qubit> q_lt(Builder& b, const T& x, const T& y) {
  const Qubit q = q_less(b, x, y);
  return {x, y, q};
}
template <class T>
std::tuple<T, T, Qubit> q_gt(Builder& b, const T& x, const T& y) {
  const Qubit q = q_greater(b, x, y);
  return {x, y, q};
}
template <class T>
std::tuple<T, T, Qubit> q_le(Builder& b, const T& x, const T& y) {
  const Qubit q = q_leq(b, x, y);
  return {x, y, q};
}
template <class T>
std::tuple<T, T, Qubit> q_ge(Builder& b, const T& x, const T& y) {
  const Qubit q = q_geq(b, x, y);
  return {x, y, q};
}

// Equality of two values of one structure: (x, y, t) with t a new qubit that
// is 1 exactly when every wire of x equals the corresponding wire of y. x
// and y are the same wires afterwards, holding their values again. The
// gates, in order: a controlled not from each wire of y onto the wire of x
// (x now holds x XOR y); the initialisation of t to 0; a not on t with one
// negative control per wire of x (an empty structure gives no control, so t
// ends as 1); and the first step reversed, which brings x back.
template <QCDataType T>
std::tuple<T, T, Qubit> q_is_equal(Builder& b, const T& x, const T& y) {
  const auto [x1, y1] = b.controlled_not(x, y);
  Qubit t = b.qinit(false);
  t = b.qnot(t, controls_equal(x1, qc_false(x1)));
  // The undoing is the controlled not extracted on fresh wires of the nested
  // pair (x1, (y1, ())), reversed and applied to that pair.
  using Nested = std::pair<T, std::pair<T, std::tuple<>>>;
  const Nested nested{x1, {y1, {}}};
  auto forward = b.extract_in_current_namespace(
      detail::reverse_generic_errmsg(),
      [](Builder& s, const Nested& p) {
        const auto [a, c] = s.controlled_not(p.first, p.second.first);
        return Nested{a, {c, {}}};
      },
      nested);
  const Nested back =
      b.unencapsulate_generic(reverse_encapsulated(std::move(forward)), nested);
  return {back.first, back.second.first, t};
}

// q_is_equal, then a not on t: t is 1 exactly when x differs from y.
template <QCDataType T>
std::tuple<T, T, Qubit> q_is_not_equal(Builder& b, const T& x, const T& y) {
  const auto [x1, y1, t] = q_is_equal(b, x, y);
  b.qnot_at(t);
  return {x1, y1, t};
}

}  // namespace zemble
