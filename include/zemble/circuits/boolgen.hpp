// Boolean C++ code lifted into circuits.
//
// Write a boolean function once, as a template over its boolean type:
//
//   template <class B>
//   B majority(B a, B b, B c) { return (a && b) || (a && c) || (b && c); }
//
// With B = bool it is the ordinary function. With B = QBool, the circuit
// boolean below, every operator emits the circuit that computes it into a new
// qubit, so the same code builds a circuit (an oracle) through the builder;
// decToCircMonad turns it into a circuit function of qubits:
//
//   auto oracle = decToCircMonad(majority<QBool>);  // (Builder&, Qubit x3) -> Qubit
//   print_generic(ASCII{}, oracle)(qubit, qubit, qubit);
//
// The circuit versions of the boolean constants and operators are the
// `template_` values below, named `template_` and the function's name, an
// operator character spelled out (`template_symb_ampersand_symb_ampersand_`
// is &&). Nothing is ever uncomputed or discarded: every intermediate result
// is a qubit that stays in the circuit, and the inputs hold their values
// again when an operation ends.
//
// Lifted forms. A lifted constant is a computation (Circ) yielding its value.
// A lifted function of one argument is a computation yielding a function from
// the argument to a computation of the result; a function of more arguments
// yields, after its first argument, another lifted function:
//
//   Lifted<Qubit>                 Circ<Qubit>
//   Lifted<Qubit, Qubit>          Circ<std::function<Circ<Qubit>(Qubit)>>
//   Lifted<Qubit, Qubit, Qubit>   Circ<std::function<Lifted<Qubit, Qubit>(Qubit)>>
//
// Running a lifted function emits nothing; its gates are emitted when it is
// applied to all its arguments and the last computation runs. unpack turns a
// lifted function into a plain one, (a1, ..., ak) -> Circ<R>, and pack turns
// such a plain function back.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "zemble/builder/builder.hpp"
#include "zemble/circuits/relations.hpp"

namespace zemble {

// ---------------------------------------------------------------------------
// Classical parameters.

// A boolean that stays classical: a parameter of the circuit, not a qubit.
enum class BoolParam { PTrue, PFalse };
inline constexpr BoolParam PTrue = BoolParam::PTrue;
inline constexpr BoolParam PFalse = BoolParam::PFalse;

// "PTrue" or "PFalse"; a list of both reads [PTrue,PFalse].
std::string record_text(BoolParam p, int precedence);

// The ordinary boolean of a parameter: PTrue gives true, PFalse false.
constexpr bool newBool(BoolParam p) { return p == BoolParam::PTrue; }

// ---------------------------------------------------------------------------
// Lifted forms and their conversion to plain functions.

namespace detail {

template <class R, class... A>
struct lifted;
template <class R>
struct lifted<R> {
  using type = Circ<R>;
};
template <class R, class A, class... As>
struct lifted<R, A, As...> {
  using type = Circ<std::function<typename lifted<R, As...>::type(A)>>;
};

template <class T>
inline constexpr bool is_std_function = false;
template <class S>
inline constexpr bool is_std_function<std::function<S>> = true;

}  // namespace detail

// The lifted form of a function from A... to R (a computation of R when
// there is no argument).
template <class R, class... A>
using Lifted = typename detail::lifted<R, A...>::type;

// The conversion between a lifted form L and its plain form
// BoolgenUnpack<L>::Plain: static Plain unpack(L) and static L pack(Plain).
template <class L>
struct BoolgenUnpack;

// A computation of a result that is not a function: both forms are the same
// computation, and pack and unpack are the identity. This covers every result
// that lifted code yields (qubits, parameters, structures of them, ...).
template <class R>
requires(!detail::is_std_function<R>) struct BoolgenUnpack<Circ<R>> {
  using Plain = Circ<R>;
  static Plain unpack(Circ<R> lifted) { return lifted; }
  static Circ<R> pack(Plain plain) { return plain; }
};

namespace detail {

// One more argument in front of a plain form: a computation Circ<R> becomes
// a function A -> Circ<R>, a function (B...) -> Circ<R> becomes a function
// (A, B...) -> Circ<R>. make builds the longer function from the map
// x -> shorter function; apply fixes its first argument.
template <class A, class Plain>
struct curry_step;

template <class A, class R>
requires(!is_std_function<R>) struct curry_step<A, Circ<R>> {
  using type = std::function<Circ<R>(A)>;
  template <class F>
  static type make(F shorter) {
    return shorter;
  }
  static Circ<R> apply(const type& g, A x) { return g(std::move(x)); }
};

template <class A, class R, class... B>
struct curry_step<A, std::function<Circ<R>(B...)>> {
  using type = std::function<Circ<R>(A, B...)>;
  template <class F>
  static type make(F shorter) {
    return [shorter = std::move(shorter)](A x, B... ys) {
      return shorter(std::move(x))(std::move(ys)...);
    };
  }
  static std::function<Circ<R>(B...)> apply(const type& g, A x) {
    return [g, x = std::move(x)](B... ys) { return g(x, std::move(ys)...); };
  }
};

}  // namespace detail

// A lifted function: a computation yielding a function from A to the lifted
// form P. Its plain form takes A in front of the arguments of P's plain form.
//   unpack(f)(x, ...) is the plain form of P, of the computation that runs f
//                     and then the computation of P that f's function gives
//                     for x, applied to the remaining arguments;
//   pack(g)           emits nothing and yields the function mapping x to the
//                     lifted form of g with x as its first argument.
template <class A, class P>
struct BoolgenUnpack<Circ<std::function<P(A)>>> {
  using Inner = BoolgenUnpack<P>;
  using Step = detail::curry_step<A, typename Inner::Plain>;
  using Plain = typename Step::type;

  static Plain unpack(Circ<std::function<P(A)>> f) {
    return Step::make([f = std::move(f)](A x) {
      return Inner::unpack(P([f, x](Builder& b) { return f(b)(x)(b); }));
    });
  }
  static Circ<std::function<P(A)>> pack(Plain g) {
    return [g = std::move(g)](Builder&) {
      return std::function<P(A)>(
          [g](A x) { return Inner::pack(Step::apply(g, std::move(x))); });
    };
  }
};

template <class L>
typename BoolgenUnpack<L>::Plain unpack(const L& lifted) {
  return BoolgenUnpack<L>::unpack(lifted);
}

// The lifted form L is named, as it cannot be read off the plain function:
// pack<Lifted<Qubit, Qubit, Qubit>>(g).
template <class L>
L pack(typename BoolgenUnpack<L>::Plain plain) {
  return BoolgenUnpack<L>::pack(std::move(plain));
}

// ---------------------------------------------------------------------------
// The circuit versions of the boolean operations. Each result is a new qubit.

namespace detail {

// r = 1; not r controlled by x.
Qubit bool_not(Builder& b, Qubit x);
// r = 0; not r controlled by x and y (both 1).
Qubit bool_and(Builder& b, Qubit x, Qubit y);
// r = 1; not r controlled by x = 0 and y = 0.
Qubit bool_or(Builder& b, Qubit x, Qubit y);
// r = 0; not r controlled by x; not r controlled by y.
Qubit bool_xor(Builder& b, Qubit x, Qubit y);
// One qubit of an if-then-else: r = 0; not r controlled by q = 1 and u = 1;
// not r controlled by q = 0 and v = 1.
Qubit bool_if(Builder& b, Qubit q, Qubit u, Qubit v);

// The wires of the qubits and bits of a value, with their handles'
// generations, in leaf order.
template <QCDataType T>
std::vector<std::pair<Wire, std::uint64_t>> handles_of(const T& x) {
  std::vector<std::pair<Wire, std::uint64_t>> out;
  qcdata_each(x, [&out](const auto& leaf) {
    using L = std::decay_t<decltype(leaf)>;
    if constexpr (std::is_same_v<L, Qubit> || std::is_same_v<L, Bit>)
      out.emplace_back(leaf.wire, leaf.generation);
  });
  return out;
}

// Whether x and y are one and the same value (the same handles in the same
// places); an Error naming a wire that they share when they share some but
// are not the same, since the test of one against the other would control
// a gate by its own target. `op` is the operator, "==" or "!=".
bool same_value(const std::vector<std::pair<Wire, std::uint64_t>>& x,
                std::vector<std::pair<Wire, std::uint64_t>> y, const char* op);

// The equality test of q_is_equal (its result qubit), or of q_is_not_equal
// when `equal` is false. A value compared with itself is always equal: the
// constant answer is a new qubit, and nothing is compared.
template <QCDataType T>
Qubit bool_compare(Builder& b, const T& x, const T& y, bool equal) {
  if (same_value(handles_of(x), handles_of(y), equal ? "==" : "!="))
    return b.qinit(equal);
  return std::get<2>(equal ? q_is_equal(b, x, y) : q_is_not_equal(b, x, y));
}

template <QCDataType T>
Qubit bool_equal(Builder& b, const T& x, const T& y) {
  return bool_compare(b, x, y, true);
}

// A lifted function of A... from its implementation f(builder, a...).
template <class R, class... A, class F>
Lifted<R, A...> lift_plain(F f) {
  using Plain = typename BoolgenUnpack<Lifted<R, A...>>::Plain;
  return pack<Lifted<R, A...>>(Plain(
      [f](A... a) { return Circ<R>([f, a...](Builder& b) { return f(b, a...); }); }));
}

// The result of template_if for two values of one structure of qubits.
template <QCDataType T>
T if_combine(Builder& b, const Qubit& q, const T& u, const T& v) {
  return b.map2Q(
      [&q](Builder& bb, const auto& ui, const auto& vi) {
        static_assert(std::is_same_v<std::decay_t<decltype(ui)>, Qubit>,
                      "template_if: the branches must yield qubits");
        return bool_if(bb, q, ui, vi);
      },
      u, v);
}

}  // namespace detail

// A new qubit in state 0, respectively 1.
inline const Lifted<Qubit> template_False = [](Builder& b) { return b.qinit(false); };
inline const Lifted<Qubit> template_True = [](Builder& b) { return b.qinit(true); };

// The classical parameters; they emit nothing.
inline const Lifted<BoolParam> template_PFalse = [](Builder&) { return PFalse; };
inline const Lifted<BoolParam> template_PTrue = [](Builder&) { return PTrue; };

// A new qubit initialised to newBool of the parameter.
inline const Lifted<Qubit, BoolParam> template_newBool =
    detail::lift_plain<Qubit, BoolParam>(
        [](Builder& b, BoolParam p) { return b.qinit(newBool(p)); });

// Negation, conjunction, disjunction and exclusive or, each into a new qubit.
inline const Lifted<Qubit, Qubit> template_not =
    detail::lift_plain<Qubit, Qubit>(&detail::bool_not);
inline const Lifted<Qubit, Qubit, Qubit> template_symb_ampersand_symb_ampersand_ =
    detail::lift_plain<Qubit, Qubit, Qubit>(&detail::bool_and);
inline const Lifted<Qubit, Qubit, Qubit> template_symb_vbar_symb_vbar_ =
    detail::lift_plain<Qubit, Qubit, Qubit>(&detail::bool_or);
inline const Lifted<Qubit, Qubit, Qubit> template_bool_xor =
    detail::lift_plain<Qubit, Qubit, Qubit>(&detail::bool_xor);

// The equality test of two values of one structure (q_is_equal) into a new
// qubit; the values come back unchanged.
template <QCDataType T>
inline const Lifted<Qubit, T, T> template_symb_equal_symb_equal_ =
    detail::lift_plain<Qubit, T, T>(&detail::bool_equal<T>);

// If-then-else of three computations (each a callable taking the builder):
// the condition yields a qubit q, the branches values u and v of one
// structure of qubits. The computation runs the condition, then the
// then-branch, then the else-branch, all three in full whatever q will hold,
// and yields a new value of u's structure: each of its qubits is a new qubit
// equal to the one of u when q is 1 and to the one of v when q is 0 (two
// controlled nots per qubit).
template <class C, class A, class B>
auto template_if(C condition, A then_branch, B else_branch) {
  using T = std::decay_t<std::invoke_result_t<A&, Builder&>>;
  static_assert(std::is_same_v<T, std::decay_t<std::invoke_result_t<B&, Builder&>>>,
                "template_if: both branches must yield the same type");
  static_assert(std::is_convertible_v<std::invoke_result_t<C&, Builder&>, Qubit>,
                "template_if: the condition must yield a qubit");
  return Circ<T>([condition = std::move(condition), then_branch = std::move(then_branch),
                  else_branch = std::move(else_branch)](Builder& b) mutable {
    const Qubit q = condition(b);
    const T u = then_branch(b);
    const T v = else_branch(b);
    return detail::if_combine(b, q, u, v);
  });
}

// ---------------------------------------------------------------------------
// The circuit boolean.

// A boolean of lifted code: a qubit of the circuit under construction, or a
// classical constant. Its operators emit the template_ circuits above:
//
//   !a       template_not                               2 gates
//   a && b   template_symb_ampersand_symb_ampersand_    2 gates
//   a || b   template_symb_vbar_symb_vbar_              2 gates
//   a ^ b    template_bool_xor                          3 gates
//   a == b   template_symb_equal_symb_equal_            4 gates
//   a != b   q_is_not_equal                             5 gates
//   if_then_else(c, a, b)   template_if                 3 gates
//
// Each result is a new qubit. A circuit cannot skip gates at run time, so
// && and || evaluate and emit both operands: there is no short circuit
// (C++ still evaluates the left operand of && and || first). The operands of
// ^, == and != are evaluated in the order C++ chooses, which decides only
// the order of their gates in the circuit.
//
// Constants. A bool converts to a constant QBool, so literals mix with
// qubits (a && true). An operation whose operands are all constants is
// computed classically and emits nothing; otherwise every constant operand
// first becomes a new qubit (template_True or template_False), and the
// operation emits its circuit.
//
// A qubit compared with itself (a == a, a != a) is always equal: the result
// is a new qubit holding the constant answer, and no comparison is emitted
// (the test would flip one operand controlled by the other, and a qubit
// cannot control a gate on itself). Values that share only some of their
// wires cannot be compared (an Error naming a shared wire).
class QBool {
 public:
  // A classical constant. Only a bool converts, not an int or a pointer.
  template <std::same_as<bool> B>
  QBool(B value) : value_(value) {}
  // A qubit of the circuit that `builder` builds.
  QBool(Builder& builder, Qubit q) : builder_(&builder), qubit_(q) {}

  bool is_constant() const { return builder_ == nullptr; }
  // The value of a constant; Error for a qubit.
  bool constant_value() const;
  // The builder of a qubit; nullptr for a constant.
  Builder* builder() const { return builder_; }
  // The qubit in the circuit that `b` builds; a constant becomes a new qubit
  // (template_True or template_False). Error for a qubit of another builder.
  Qubit to_qubit(Builder& b) const;

  friend QBool operator!(const QBool& a);
  friend QBool operator&&(const QBool& a, const QBool& b);
  friend QBool operator||(const QBool& a, const QBool& b);
  friend QBool operator^(const QBool& a, const QBool& b);
  friend QBool operator==(const QBool& a, const QBool& b);
  friend QBool operator!=(const QBool& a, const QBool& b);

 private:
  Builder* builder_ = nullptr;
  Qubit qubit_{};
  bool value_ = false;
};

// The if-then-else of lifted code: template_if on the qubits of the
// condition and the branches (constants among them become new qubits first);
// constants only are chosen classically. Both branches are evaluated. Pass
// them as callables (lambdas returning the branch) to have their gates
// emitted in order, the then-branch first; branches passed as values are
// evaluated by C++ before the call, in the order it chooses.
QBool if_then_else_qbool(const QBool& condition, const QBool& then_value,
                         const QBool& else_value);

namespace detail {

// A branch given as a value or as a callable that yields it.
template <class X>
decltype(auto) branch_value(X&& x) {
  if constexpr (std::is_invocable_v<X&>) {
    return x();
  } else {
    return std::forward<X>(x);
  }
}

template <class X>
using branch_t = std::decay_t<decltype(branch_value(std::declval<X&>()))>;

}  // namespace detail

template <class A, class B>
QBool if_then_else(const QBool& condition, A&& then_branch, B&& else_branch) {
  const QBool u = detail::branch_value(then_branch);
  const QBool v = detail::branch_value(else_branch);
  return if_then_else_qbool(condition, u, v);
}

// The classical if-then-else: only the chosen branch is evaluated when the
// branches are callables.
template <class A, class B>
auto if_then_else(bool condition, A&& then_branch, B&& else_branch) {
  using T = detail::branch_t<A>;
  if (condition) return T(detail::branch_value(then_branch));
  return T(detail::branch_value(else_branch));
}

// ---------------------------------------------------------------------------
// Lifting a function.

namespace detail {

// An argument of a lifted function: every qubit becomes a QBool of the
// builder; bools and values that are not quantum data (a BoolParam) stay
// classical.
template <class T>
auto lift_argument(Builder& b, const T& x) {
  if constexpr (QCDataType<T>) {
    return qcdata_map(x, [&b](const auto& leaf) {
      using L = std::decay_t<decltype(leaf)>;
      static_assert(!std::is_same_v<L, Bit>,
                    "decToCircMonad: a classical bit cannot be an argument of a lifted "
                    "function; pass a qubit or a bool");
      if constexpr (std::is_same_v<L, Qubit>) {
        return QBool(b, leaf);
      } else {
        return leaf;
      }
    });
  } else {
    return x;
  }
}

template <class T>
using lifted_argument_t =
    decltype(lift_argument(std::declval<Builder&>(), std::declval<const T&>()));

// A result of a lifted function: every QBool becomes its qubit (a constant a
// new qubit), through pairs, tuples, arrays and vectors, in order; bools and
// BoolParams stay.
inline Qubit lower_result(Builder& b, const QBool& x) { return x.to_qubit(b); }
inline bool lower_result(Builder&, bool x) { return x; }
inline BoolParam lower_result(Builder&, BoolParam x) { return x; }
template <class A, class B>
auto lower_result(Builder& b, const std::pair<A, B>& x);
template <class... T>
auto lower_result(Builder& b, const std::tuple<T...>& x);
template <class T, std::size_t N>
auto lower_result(Builder& b, const std::array<T, N>& x);
template <class T>
auto lower_result(Builder& b, const std::vector<T>& x);
template <class T>
auto lower_result(Builder&, const T&) {
  static_assert(sizeof(T) == 0,
                "decToCircMonad: a lifted function must return QBool, bool, or pairs, "
                "tuples, arrays and vectors of them");
}

// Braced lists evaluate left to right, which keeps the order of the gates
// that constants give.
template <class A, class B>
auto lower_result(Builder& b, const std::pair<A, B>& x) {
  using RA = decltype(lower_result(b, x.first));
  using RB = decltype(lower_result(b, x.second));
  return std::pair<RA, RB>{lower_result(b, x.first), lower_result(b, x.second)};
}
template <class... T>
auto lower_result(Builder& b, const std::tuple<T...>& x) {
  return std::apply(
      [&b](const auto&... e) {
        return std::tuple<decltype(lower_result(b, e))...>{lower_result(b, e)...};
      },
      x);
}
template <class T, std::size_t N, std::size_t... I>
auto lower_array(Builder& b, const std::array<T, N>& x, std::index_sequence<I...>) {
  return std::array<decltype(lower_result(b, std::declval<const T&>())), N>{
      lower_result(b, x[I])...};
}
template <class T, std::size_t N>
auto lower_result(Builder& b, const std::array<T, N>& x) {
  return lower_array(b, x, std::make_index_sequence<N>{});
}
template <class T>
auto lower_result(Builder& b, const std::vector<T>& x) {
  std::vector<decltype(lower_result(b, std::declval<const T&>()))> out;
  out.reserve(x.size());
  for (const auto& e : x) out.push_back(lower_result(b, e));
  return out;
}

}  // namespace detail

// The circuit function of qubits of a function written over its boolean
// type: decToCircMonad(f)(builder, args...) calls f with every qubit of the
// arguments as a QBool of the builder (structures of qubits become the same
// structures of QBool; bools and BoolParams stay classical), and returns f's
// result with every QBool as its qubit. f is a function template instantiated
// with QBool (majority<QBool>) or a generic lambda. The circuit holds the
// gates of every operation f performed, in the order it performed them.
//
// The circuit function takes exactly the arguments f takes once lifted, so
// that the printing entry points see how many shapes it needs.
template <class F>
auto decToCircMonad(F f) {
  return [f = std::move(f)]<class... A>(
      Builder & b,
      const A&... args) requires std::invocable<const F&,
                                                detail::lifted_argument_t<A>...> {
    return detail::lower_result(b, std::invoke(f, detail::lift_argument(b, args)...));
  };
}

}  // namespace zemble
