/*
 * Builds reversible boolean operations on qubits: each operation initializes a fresh result qubit
 * and sets it with controlled nots, leaving its operands unchanged. QBool holds either a classical
 * constant or a qubit of one builder. Its operators fold two constants classically. Otherwise they
 * find the common builder, turn each constant into a qubit there, and emit the operation's gates.
 */
#include "zemble/circuits/boolgen.hpp"

#include <algorithm>

namespace zemble {

std::string record_text(BoolParam p, int) {
  return p == BoolParam::PTrue ? "PTrue" : "PFalse";
}

namespace detail {

// r starts true and is flipped when x is set, so r equals not x.
Qubit bool_not(Builder& b, Qubit x) {
  const Qubit r = b.qinit(true);
  b.qnot_at(r, x);
  return r;
}

Qubit bool_and(Builder& b, Qubit x, Qubit y) {
  const Qubit r = b.qinit(false);
  b.qnot_at(r, {ControlList(x), ControlList(y)});
  return r;
}

// r starts true and is flipped only when both operands are false. For example, x=0 and y=0 give
// r=0, while any true operand leaves r=1.
Qubit bool_or(Builder& b, Qubit x, Qubit y) {
  const Qubit r = b.qinit(true);
  b.qnot_at(r, {controls_equal(x, false), controls_equal(y, false)});
  return r;
}

// Two unconditional-on-each-other flips make r equal x xor y. For example, x=1 and y=1 flip r
// twice, leaving 0.
Qubit bool_xor(Builder& b, Qubit x, Qubit y) {
  const Qubit r = b.qinit(false);
  b.qnot_at(r, x);
  b.qnot_at(r, y);
  return r;
}

// Returns true only when both lists are identical and nonempty. Otherwise, a wire of x found in y
// throws, because lower_bound with generation 0 finds y's first pair for that wire at any
// generation. It returns false when the lists share no wire.
bool same_value(const std::vector<std::pair<Wire, std::uint64_t>>& x,
                std::vector<std::pair<Wire, std::uint64_t>> y, const char* op) {
  if (x == y) return !x.empty();
  // Sorted, y answers in logarithmic time whether it holds a wire of x.
  std::sort(y.begin(), y.end());
  for (const auto& [w, generation] : x) {
    const auto it = std::lower_bound(y.begin(), y.end(), std::pair{w, std::uint64_t{0}});
    if (it != y.end() && it->first == w)
      throw Error(std::string(op) + ": wire " + std::to_string(w) +
                  " is on both sides of the comparison; a value compared with a part "
                  "of itself cannot be tested in place: compare the parts that differ");
  }
  return false;
}

// The two flips need q true and q false respectively, so at most one of them fires. For example,
// q=1 and u=1 give r=1; q=0 and v=0 give r=0.
Qubit bool_if(Builder& b, Qubit q, Qubit u, Qubit v) {
  const Qubit r = b.qinit(false);
  b.qnot_at(r, {controls_equal(q, true), controls_equal(u, true)});
  b.qnot_at(r, {controls_equal(q, false), controls_equal(v, true)});
  return r;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// QBool.

namespace {

// The builder of the qubits among the operands; Error when they come from
// two different builders.
Builder& common_builder(std::initializer_list<const QBool*> operands) {
  // Constant operands have no builder and are skipped. Callers reach this only when at least one
  // operand is a qubit.
  Builder* found = nullptr;
  for (const QBool* q : operands) {
    Builder* b = q->builder();
    if (!b) continue;
    if (found && found != b)
      throw Error("QBool: the operands belong to two different circuits");
    found = b;
  }
  return *found;
}

// A binary operation: classical on two constants, otherwise its circuit on
// the qubits of both operands, the left one made first.
template <class Classical, class Circuit>
QBool binary(const QBool& a, const QBool& b, Classical classical, Circuit circuit) {
  // Two constants are folded at once, and no gate is emitted.
  if (a.is_constant() && b.is_constant())
    return QBool(static_cast<bool>(classical(a.constant_value(), b.constant_value())));
  Builder& builder = common_builder({&a, &b});
  // The left operand is converted first, so a constant on the left gets its qubit before one on
  // the right.
  const Qubit x = a.to_qubit(builder);
  const Qubit y = b.to_qubit(builder);
  return QBool(builder, circuit(builder, x, y));
}

}  // namespace

bool QBool::constant_value() const {
  if (builder_)
    throw Error("QBool: wire " + std::to_string(qubit_.wire) +
                " is a qubit of the circuit, not a classical constant");
  return value_;
}

// A constant becomes a new qubit of b holding its value. A qubit is accepted only from the builder
// it was made in.
Qubit QBool::to_qubit(Builder& b) const {
  if (!builder_) return value_ ? template_True(b) : template_False(b);
  if (builder_ != &b)
    throw Error("QBool: wire " + std::to_string(qubit_.wire) +
                " belongs to the circuit of another builder");
  return qubit_;
}

QBool operator!(const QBool& a) {
  if (a.is_constant()) return QBool(!a.value_);
  return QBool(*a.builder_, detail::bool_not(*a.builder_, a.qubit_));
}

QBool operator&&(const QBool& a, const QBool& b) {
  return binary(a, b, std::logical_and<>(), &detail::bool_and);
}

QBool operator||(const QBool& a, const QBool& b) {
  return binary(a, b, std::logical_or<>(), &detail::bool_or);
}

QBool operator^(const QBool& a, const QBool& b) {
  return binary(a, b, std::not_equal_to<>(), &detail::bool_xor);
}

QBool operator==(const QBool& a, const QBool& b) {
  return binary(a, b, std::equal_to<>(), &detail::bool_equal<Qubit>);
}

QBool operator!=(const QBool& a, const QBool& b) {
  return binary(a, b, std::not_equal_to<>(), [](Builder& bb, Qubit x, Qubit y) {
    return detail::bool_compare(bb, x, y, false);
  });
}

QBool if_then_else_qbool(const QBool& condition, const QBool& then_value,
                         const QBool& else_value) {
  // When all three are constant, the chosen branch is returned with no gates emitted.
  if (condition.is_constant() && then_value.is_constant() && else_value.is_constant())
    return condition.constant_value() ? then_value : else_value;
  Builder& b = common_builder({&condition, &then_value, &else_value});
  const Qubit q = condition.to_qubit(b);
  const Qubit u = then_value.to_qubit(b);
  const Qubit v = else_value.to_qubit(b);
  return QBool(b, detail::bool_if(b, q, u, v));
}

}  // namespace zemble
