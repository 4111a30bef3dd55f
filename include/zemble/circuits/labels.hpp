/// @file
/// Wire labels: names for every wire of structured quantum data.
///
/// A user names a piece of data with a label of matching shape (a register
/// with the one name "x", a pair of registers with a pair of names) and every
/// wire of the data gets a label made of the name and the wire's position in
/// the structure:
///
///   label(b, std::vector<Qubit>{q0, q1}, "x")      q0: x[0]    q1: x[1]
///   label(b, std::pair{reg_a, reg_b}, std::pair{"a", "b"})
///                                                  a[0], a[1], ..., b[0], ...
///   label(b, SignedValue{q, false}, "c")           q: c.-
///
/// The labels reach the circuit as one Comment gate listing (wire, label)
/// pairs in ascending wire order; the printers show them.
///
/// Positions are index lists: a prefix already in its final text and the
/// pending subscripts, which collect into one bracket, oldest first (x[1,2] is
/// element 2 of element 1 of x). A dotted index closes the bracket into the
/// prefix and appends "." and its text (c[0].+, c.+[0]).
///
/// The label computation is a walk over the data with one LabelState: the
/// current index list and the labels collected so far. The operations that
/// change the index list run a body with the changed list and restore the old
/// one afterwards. The first label a wire gets stays: later labels of the same
/// wire are ignored. Lists are walked by iteration, so the depth of the walk
/// follows the nesting of the data's type, never its length.
///
/// Which pairs of data and label types can be labelled is decided from the
/// static types by the traits Labelable<D, L>:
///
///   data                                   label
///   Qubit, Bit                             a string
///   B_Endpoint<Q, C>                       a string (labels its payload);
///                                          a B_Endpoint label (payloads of
///                                          the same alternative, else nothing)
///   SignedValue<T>, Signed (a wire)        a string (dotted index "+" or "-");
///                                          a SignedValue label (same sign:
///                                          its payload, else nothing)
///   std::vector, std::array                a string (subscripts 0, 1, ...);
///                                          a std::vector or std::array of
///                                          labels (pairwise, up to the shorter)
///   std::pair, std::tuple of 2 to 10       a string (subscripts "0" to "9");
///                                          a pair or tuple of as many labels
///   std::tuple<>                           std::tuple<> or a string: nothing
///   char, float, double, integers,         a string: nothing
///   mpz_class
///
/// SignedValue and B_Endpoint are those of transformer/bindings.hpp. A string
/// is anything that converts to std::string_view: a literal, a const char*,
/// a std::string. Any other pair does not compile: the
/// operations require LabelableWith<D, L>, and the compiler's message names
/// both types. A user type becomes labelable by specialising Labelable.
#pragma once

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zemble/builder/builder.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/core/qdata.hpp"
#include "zemble/transformer/bindings.hpp"

namespace zemble {

// ---------------------------------------------------------------------------
// Index lists.

/// A list of indices, the subscripts of a label.
struct IndexList {
  std::string prefix;                   ///< in its final text
  std::vector<std::string> subscripts;  ///< pending, the most recently added first
  friend bool operator==(const IndexList&, const IndexList&) = default;
};

/// The empty prefix with no subscripts.
inline const IndexList indexlist_empty{};

/// The prefix, then, when subscripts are pending, "[", the subscripts in the
/// order they were added separated by ",", "]".
std::string indexlist_format(const IndexList& l);
/// The same prefix with s as the newest pending subscript.
IndexList indexlist_subscript(IndexList l, std::string s);
/// The prefix indexlist_format(l) + "." + s, with no pending subscripts.
IndexList indexlist_dotted(const IndexList& l, std::string_view s);

// ---------------------------------------------------------------------------
// The label computation.

/// Labels by wire, in ascending wire order.
using LabelMap = std::map<Wire, std::string>;

/// The state of a label computation: the current index list and the labels
/// collected so far.
class LabelState {
 public:
  LabelState() = default;
  /// A computation that starts from the index list `start`.
  explicit LabelState(IndexList start) : index_(std::move(start)) {}

  /// The current index list.
  const IndexList& indexlist() const { return index_; }
  /// The labels collected so far.
  ///@{
  const LabelMap& labels() const& { return labels_; }
  LabelMap labels() && { return std::move(labels_); }
  ///@}

  /// Records wire -> text unless the wire has a label already.
  void put_binding(Wire wire, std::string text) {
    labels_.try_emplace(wire, std::move(text));
  }
  /// Records wire -> name + the text of the current index list, unless the
  /// wire has a label already.
  void label_wire(Wire wire, std::string_view name);
  /// The same for the wire of a handle, which is kept to be checked against
  /// the circuit (check_handles).
  template <class H>
  void label_handle(const H& handle, std::string_view name) {
    label_wire(handle.wire, name);
    if constexpr (std::is_same_v<H, Qubit>)
      qubits_.push_back(handle);
    else
      bits_.push_back(handle);
  }
  /// Checks every labelled handle as a gate checks the handles it is given:
  /// a handle whose wire has ended is an Error, even if the number was reused.
  void check_handles(const Builder& b) const {
    for (const Qubit& q : qubits_) b.check_handle(q);
    for (const Bit& c : bits_) b.check_handle(c);
  }

  /// Run m(*this) with a changed index list (replaced, with a subscript in
  /// front, or with a dotted name) and restore the current one afterwards
  /// (also when m throws); they return what m returns.
  ///@{
  template <class F>
  decltype(auto) with_indexlist(IndexList l, F&& m) {
    Restore r{*this, std::exchange(index_, std::move(l))};
    return std::forward<F>(m)(*this);
  }
  template <class F>
  decltype(auto) with_subscript(std::string s, F&& m) {
    index_.subscripts.insert(index_.subscripts.begin(), std::move(s));
    PopSubscript r{*this};
    return std::forward<F>(m)(*this);
  }
  template <class F>
  decltype(auto) with_dotted(std::string_view s, F&& m) {
    return with_indexlist(indexlist_dotted(index_, s), std::forward<F>(m));
  }
  ///@}

 private:
  struct Restore {
    LabelState& st;
    IndexList saved;
    ~Restore() { st.index_ = std::move(saved); }
  };
  struct PopSubscript {
    LabelState& st;
    ~PopSubscript() { st.index_.subscripts.erase(st.index_.subscripts.begin()); }
  };

  IndexList index_;
  LabelMap labels_;
  std::vector<Qubit> qubits_;
  std::vector<Bit> bits_;
};

/// A label computation with a result of type R, held as a value. The
/// operations below take any callable that accepts a LabelState&.
template <class R = void>
using LabelMonad = std::function<R(LabelState&)>;

/// The current index list; records nothing.
inline const IndexList& labelmonad_get_indexlist(const LabelState& st) {
  return st.indexlist();
}
/// Records wire -> text (unless the wire has a label already).
inline void labelmonad_put_binding(LabelState& st, Wire wire, std::string text) {
  st.put_binding(wire, std::move(text));
}
/// Runs m with l as its index list; the current one is ignored.
template <class F>
decltype(auto) labelmonad_with_indexlist(LabelState& st, IndexList l, F&& m) {
  return st.with_indexlist(std::move(l), std::forward<F>(m));
}
/// Runs m with s added as a subscript.
template <class F>
decltype(auto) with_index(LabelState& st, std::string s, F&& m) {
  return st.with_subscript(std::move(s), std::forward<F>(m));
}
/// Runs m with the dotted index s.
template <class F>
decltype(auto) with_dotted_index(LabelState& st, std::string_view s, F&& m) {
  return st.with_dotted(s, std::forward<F>(m));
}
/// with_index and with_dotted_index with the arguments the other way round.
///@{
template <class F>
decltype(auto) indexed(LabelState& st, F&& m, std::string s) {
  return st.with_subscript(std::move(s), std::forward<F>(m));
}
template <class F>
decltype(auto) dotted_indexed(LabelState& st, F&& m, std::string_view s) {
  return st.with_dotted(s, std::forward<F>(m));
}
///@}

/// Runs m from l: its labels and its result (std::tuple<> when m returns
/// nothing).
template <class F>
auto getLabelMonad(F&& m, IndexList l) {
  LabelState st(std::move(l));
  if constexpr (std::is_void_v<std::invoke_result_t<F&, LabelState&>>) {
    m(st);
    return std::pair<LabelMap, std::tuple<>>{std::move(st).labels(), {}};
  } else {
    auto r = m(st);
    return std::pair<LabelMap, decltype(r)>{std::move(st).labels(), std::move(r)};
  }
}

/// The labels of m run from the empty index list.
template <class F>
LabelMap labelmonad_run(F&& m) {
  LabelState st;
  m(st);
  return std::move(st).labels();
}

/// Records wire -> name + the text of the current index list.
inline void label_wire(LabelState& st, Wire wire, std::string_view name) {
  st.label_wire(wire, name);
}
/// Records nothing.
inline void label_empty(LabelState&) {}

// ---------------------------------------------------------------------------
// Labelable data.

/// A name: anything that converts to std::string_view.
template <class L>
concept StringLabel = std::is_convertible_v<const L&, std::string_view>;

/// Labelable<D, L>::label_rec(st, data, label) records the labels of the
/// data's wires. Defined below for the pairs of the table at the top of this
/// file; the pairs it is not defined for cannot be labelled.
template <class D, class L>
struct Labelable {};

template <class D, class L>
concept LabelableWith = requires(LabelState& st, const std::remove_cvref_t<D>& d,
                                 const std::remove_cvref_t<L>& l) {
  Labelable<std::remove_cvref_t<D>, std::remove_cvref_t<L>>::label_rec(st, d, l);
};

/// Records the labels of the data's wires.
template <class D, class L>
requires LabelableWith<D, L>
void label_rec(LabelState& st, const D& data, const L& label) {
  Labelable<D, L>::label_rec(st, data, label);
}

namespace detail {

template <class T>
struct is_sequence : std::false_type {};
template <class T, class A>
struct is_sequence<std::vector<T, A>> : std::true_type {};
template <class T, std::size_t N>
struct is_sequence<std::array<T, N>> : std::true_type {};

template <class T>
struct is_tuple : std::false_type {};
template <class A, class B>
struct is_tuple<std::pair<A, B>> : std::true_type {};
template <class... T>
struct is_tuple<std::tuple<T...>> : std::true_type {};

/// Data held in a std::vector or a std::array.
template <class T>
concept LabelSequence = is_sequence<T>::value;

/// A pair or a tuple of 2 to 10 components.
constexpr bool two_to_ten(std::size_t n) { return n >= 2 && n <= 10; }
template <class T>
concept LabelTuple = is_tuple<T>::value && two_to_ten(std::tuple_size_v<T>);

/// Calls f(std::integral_constant<std::size_t, k>) for each component k of
/// the tuple type D, in order.
template <class F, std::size_t... K>
void for_each_index(F& f, std::index_sequence<K...>) {
  (f(std::integral_constant<std::size_t, K>{}), ...);
}
template <class D, class F>
void for_each_component(F f) {
  for_each_index(f, std::make_index_sequence<std::tuple_size_v<D>>{});
}

template <class D, class S, std::size_t... K>
constexpr bool all_labelable_with_name(std::index_sequence<K...>) {
  return (LabelableWith<std::tuple_element_t<K, D>, S> && ...);
}
template <class D, class L, std::size_t... K>
constexpr bool all_labelable(std::index_sequence<K...>) {
  return (LabelableWith<std::tuple_element_t<K, D>, std::tuple_element_t<K, L>> && ...);
}

/// Every component of D labelable with the name S; with the label of the
/// same position in L.
template <class D, class S>
concept ComponentsLabelableWithName =
    all_labelable_with_name<D, S>(std::make_index_sequence<std::tuple_size_v<D>>{});
template <class D, class L>
inline constexpr bool same_size = std::tuple_size_v<D> == std::tuple_size_v<L>;
template <class D, class L>
concept ComponentsLabelable = same_size<D, L> &&
    all_labelable<D, L>(std::make_index_sequence<std::tuple_size_v<D>>{});

template <class T>
concept Character =
    std::is_same_v<T, char> || std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

/// Values that carry no wire: they are labelled with nothing.
template <class T>
concept WirelessValue = Character<T> || std::is_same_v<T, float> ||
                        std::is_same_v<T, double> ||
                        (std::integral<T> && !std::is_same_v<T, bool>) ||
                        std::is_same_v<T, mpz_class>;

inline const char* sign_text(bool sign) { return sign ? "+" : "-"; }

}  // namespace detail

/// A qubit or a bit: its wire gets the name and the current index list.
template <StringLabel S>
struct Labelable<Qubit, S> {
  static void label_rec(LabelState& st, const Qubit& q, const S& s) {
    st.label_handle(q, s);
  }
};
template <StringLabel S>
struct Labelable<Bit, S> {
  static void label_rec(LabelState& st, const Bit& c, const S& s) {
    st.label_handle(c, s);
  }
};

/// A signed value: the payload under the dotted index of the sign; with a
/// signed label, the payload with the label's payload when the signs agree.
template <class T, StringLabel S>
requires LabelableWith<T, S>
struct Labelable<SignedValue<T>, S> {
  static void label_rec(LabelState& st, const SignedValue<T>& x, const S& s) {
    st.with_dotted(detail::sign_text(x.sign),
                   [&](LabelState& in) { Labelable<T, S>::label_rec(in, x.value, s); });
  }
};
template <class T, class L>
requires LabelableWith<T, L>
struct Labelable<SignedValue<T>, SignedValue<L>> {
  static void label_rec(LabelState& st, const SignedValue<T>& x,
                        const SignedValue<L>& l) {
    if (x.sign == l.sign) Labelable<T, L>::label_rec(st, x.value, l.value);
  }
};
/// A signed wire (a control of a gate): the same, the payload being a wire.
template <StringLabel S>
struct Labelable<Signed, S> {
  static void label_rec(LabelState& st, const Signed& x, const S& s) {
    st.with_dotted(detail::sign_text(x.sign),
                   [&](LabelState& in) { in.label_wire(x.value, s); });
  }
};
template <StringLabel S>
struct Labelable<Signed, SignedValue<S>> {
  static void label_rec(LabelState& st, const Signed& x, const SignedValue<S>& l) {
    if (x.sign == l.sign) st.label_wire(x.value, l.value);
  }
};

/// An endpoint: its payload, qubit or bit, with the name; no index added.
template <class Q, class C, StringLabel S>
requires LabelableWith<Q, S> && LabelableWith<C, S>
struct Labelable<B_Endpoint<Q, C>, S> {
  static void label_rec(LabelState& st, const B_Endpoint<Q, C>& e, const S& s) {
    std::visit(
        [&](const auto& alt) {
          Labelable<std::decay_t<decltype(alt.value)>, S>::label_rec(st, alt.value, s);
        },
        e);
  }
};
/// An endpoint with an endpoint label: the payloads when both are qubits or
/// both are bits; nothing when the alternatives differ.
template <class Q, class C, class LQ, class LC>
requires LabelableWith<Q, LQ> && LabelableWith<C, LC>
struct Labelable<B_Endpoint<Q, C>, B_Endpoint<LQ, LC>> {
  static void label_rec(LabelState& st, const B_Endpoint<Q, C>& e,
                        const B_Endpoint<LQ, LC>& l) {
    const auto* eq = std::get_if<Endpoint_Qubit<Q>>(&e);
    const auto* lq = std::get_if<Endpoint_Qubit<LQ>>(&l);
    const auto* ec = std::get_if<Endpoint_Bit<C>>(&e);
    const auto* lc = std::get_if<Endpoint_Bit<LC>>(&l);
    if (eq && lq) Labelable<Q, LQ>::label_rec(st, eq->value, lq->value);
    if (ec && lc) Labelable<C, LC>::label_rec(st, ec->value, lc->value);
  }
};

/// A list with one name: element i under the subscript i.
template <detail::LabelSequence D, StringLabel S>
requires LabelableWith<typename D::value_type, S>
struct Labelable<D, S> {
  static void label_rec(LabelState& st, const D& xs, const S& s) {
    using T = typename D::value_type;
    for (std::size_t i = 0; i < xs.size(); ++i)
      st.with_subscript(std::to_string(i), [&](LabelState& in) {
        Labelable<T, S>::label_rec(in, xs[i], s);
      });
  }
};
/// A list with a list of labels: pairwise, up to the shorter of the two.
template <detail::LabelSequence D, detail::LabelSequence L>
requires LabelableWith<typename D::value_type, typename L::value_type>
struct Labelable<D, L> {
  static void label_rec(LabelState& st, const D& xs, const L& ls) {
    using T = typename D::value_type;
    using U = typename L::value_type;
    const std::size_t n = std::min(xs.size(), ls.size());
    for (std::size_t i = 0; i < n; ++i) Labelable<T, U>::label_rec(st, xs[i], ls[i]);
  }
};

/// A tuple with one name: component k under the subscript k.
template <detail::LabelTuple D, StringLabel S>
requires detail::ComponentsLabelableWithName<D, S>
struct Labelable<D, S> {
  static void label_rec(LabelState& st, const D& x, const S& s) {
    detail::for_each_component<D>([&](auto k) {
      constexpr std::size_t K = decltype(k)::value;
      st.with_subscript(std::string(1, static_cast<char>('0' + K)), [&](LabelState& in) {
        Labelable<std::tuple_element_t<K, D>, S>::label_rec(in, std::get<K>(x), s);
      });
    });
  }
};
/// A tuple with a tuple of labels of the same size: component k with label k.
template <detail::LabelTuple D, detail::LabelTuple L>
requires detail::ComponentsLabelable<D, L>
struct Labelable<D, L> {
  static void label_rec(LabelState& st, const D& x, const L& l) {
    detail::for_each_component<D>([&](auto k) {
      constexpr std::size_t K = decltype(k)::value;
      Labelable<std::tuple_element_t<K, D>, std::tuple_element_t<K, L>>::label_rec(
          st, std::get<K>(x), std::get<K>(l));
    });
  }
};

/// The empty tuple, and values without wires: nothing.
template <>
struct Labelable<std::tuple<>, std::tuple<>> {
  static void label_rec(LabelState&, const std::tuple<>&, const std::tuple<>&) {}
};
template <StringLabel S>
struct Labelable<std::tuple<>, S> {
  static void label_rec(LabelState&, const std::tuple<>&, const S&) {}
};
template <detail::WirelessValue T, StringLabel S>
struct Labelable<T, S> {
  static void label_rec(LabelState&, const T&, const S&) {}
};

// ---------------------------------------------------------------------------
// Labelled comments.

namespace detail {

/// The labels of a map as a list, in ascending wire order.
inline std::vector<std::pair<Wire, std::string>> label_list(LabelMap m) {
  return {std::make_move_iterator(m.begin()), std::make_move_iterator(m.end())};
}

}  // namespace detail

/// The (wire, label) pairs of the data, in ascending wire order, computed
/// from the empty index list.
template <class D, class L>
requires LabelableWith<D, L> std::vector<std::pair<Wire, std::string>> mklabel(
    const D& data, const L& label) {
  return detail::label_list(
      labelmonad_run([&](LabelState& st) { label_rec(st, data, label); }));
}

/// One comment with the given text, not inverted, listing the labels of the
/// data. Every labelled wire must be a live wire of the circuit, and every
/// labelled qubit or bit a handle that a gate would take.
template <class D, class L>
requires LabelableWith<D, L>
void comment_with_label(Builder& b, std::string text, const D& data, const L& label) {
  LabelState st;
  label_rec(st, data, label);
  st.check_handles(b);
  b.comment_label(std::move(text), false, detail::label_list(std::move(st).labels()));
}

/// comment_with_label with the empty text.
template <class D, class L>
requires LabelableWith<D, L>
void label(Builder& b, const D& data, const L& label) {
  comment_with_label(b, std::string(), data, label);
}

/// A comment with the text and no labels.
void comment(Builder& b, std::string text);

}  // namespace zemble
