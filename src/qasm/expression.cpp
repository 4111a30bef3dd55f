/*
 * Turns OpenQASM parameter expressions into postfix operation lists and runs them on a value
 * stack. Reader::expression reads tokens with a shunting-yard loop. Operands go straight to the
 * output, while operators, unary minus, open parentheses and function calls wait on a pending
 * stack until precedence or a closing parenthesis releases them. evaluate walks that list once,
 * popping each operation's operands and pushing its result, and stops at the first result that
 * non_finite_reason rejects. function_of maps the six function names to their operations.
 */
#include "expression.hpp"

#include <cmath>
#include <numbers>

#include "parser.hpp"

namespace zemble::qasm {

// Finiteness is tested first, so the case analysis runs only on failure. Each case names a domain
// error from the operands; anything unmatched, such as exp(1000) giving infinity, falls through to
// "overflow".
const char* non_finite_reason(OpKind kind, double a, double b, double result) {
  if (std::isfinite(result)) return nullptr;
  switch (kind) {
    case OpKind::Div:
    case OpKind::Mod:
      // This also covers 0/0, which gives NaN rather than an infinity.
      if (b == 0) return "division by zero";
      break;
    case OpKind::Asin:
      if (a < -1 || a > 1) return "arcsine of a number outside [-1, 1]";
      break;
    case OpKind::Acos:
      if (a < -1 || a > 1) return "arccosine of a number outside [-1, 1]";
      break;
    case OpKind::Ln:
      if (a == 0) return "logarithm of zero";
      if (a < 0) return "logarithm of a negative number";
      break;
    case OpKind::Sqrt:
      if (a < 0) return "square root of a negative number";
      break;
    case OpKind::Pow:
      if (a == 0 && b < 0) return "zero raised to a negative power";
      // (-8)^0.5 has a non-whole exponent, so std::pow gives NaN and this message; (-8)^2 has a
      // whole exponent and stays finite.
      if (a < 0 && std::trunc(b) != b)
        return "negative number raised to a fractional power";
      break;
    // A constant or parameter is not computed, so a non-finite one was already non-finite on
    // entry.
    case OpKind::Const:
    case OpKind::Param:
      return "a number that is not finite";
    default:
      break;
  }
  return "overflow";
}

// Expects `e` as Reader::expression builds it: non-empty postfix in which each operation finds its
// operands already on the stack, and each Param index lies within `params`. Clearing the stack
// keeps its capacity across calls.
Evaluation evaluate(const Expr& e, const std::vector<double>& params,
                    std::vector<double>& stack) {
  stack.clear();
  for (const Op& op : e) {
    // a and b stay 0 for leaves, so non_finite_reason always sees defined operands.
    double a = 0, b = 0, r = 0;
    switch (op.kind) {
      case OpKind::Const:
        r = op.value;
        break;
      case OpKind::Param:
        r = params[static_cast<std::size_t>(op.param)];
        break;
      case OpKind::Neg:
      case OpKind::Sin:
      case OpKind::Cos:
      case OpKind::Tan:
      case OpKind::Exp:
      case OpKind::Ln:
      case OpKind::Sqrt:
        a = stack.back();
        stack.pop_back();
        break;
      // The right operand is on top, so b is popped before a; for "2 3 -", a = 2, b = 3 and r =
      // -1.
      default:
        b = stack.back();
        stack.pop_back();
        a = stack.back();
        stack.pop_back();
        break;
    }
    switch (op.kind) {
      case OpKind::Neg:
        r = -a;
        break;
      case OpKind::Sin:
        r = std::sin(a);
        break;
      case OpKind::Cos:
        r = std::cos(a);
        break;
      case OpKind::Tan:
        r = std::tan(a);
        break;
      case OpKind::Exp:
        r = std::exp(a);
        break;
      case OpKind::Ln:
        r = std::log(a);
        break;
      case OpKind::Sqrt:
        r = std::sqrt(a);
        break;
      case OpKind::Add:
        r = a + b;
        break;
      case OpKind::Sub:
        r = a - b;
        break;
      case OpKind::Mul:
        r = a * b;
        break;
      case OpKind::Div:
        r = a / b;
        break;
      case OpKind::Pow:
        r = std::pow(a, b);
        break;
      default:
        break;
    }
    // The check runs after every operation, not only at the end, so the reported op is the first
    // to leave the finite numbers. For sqrt(x - 1) with x = 0 it is the sqrt, and the returned
    // value is 0.
    if (const char* why = non_finite_reason(op.kind, a, b, r)) return {0, &op, why};
    stack.push_back(r);
  }
  // The top of the stack holds the value of the whole expression.
  return {stack.back(), nullptr, nullptr};
}

// Only these names are calls in the reader; any other identifier is tried as pi or as a parameter.
std::optional<OpKind> function_of(std::string_view name) {
  if (name == "sin") return OpKind::Sin;
  if (name == "cos") return OpKind::Cos;
  if (name == "tan") return OpKind::Tan;
  if (name == "exp") return OpKind::Exp;
  if (name == "ln") return OpKind::Ln;
  if (name == "sqrt") return OpKind::Sqrt;
  return std::nullopt;
}

// Fills `out` with the postfix form of the expression at the current token. At depth 0, any token
// that is not a binary operator ends it and is left unread for the caller.
void Reader::expression(const ParamNames& params, Expr& out) {
  // Shunting-yard with explicit stacks: no recursion, whatever the nesting.
  auto precedence = [](OpKind k) {
    switch (k) {
      case OpKind::Add:
      case OpKind::Sub:
        return 1;
      case OpKind::Mul:
      case OpKind::Div:
        return 2;
      case OpKind::Neg:
        return 3;
      case OpKind::Pow:
        return 4;
      default:
        return 5;
    }
  };
  // A released entry becomes an operation with no value or parameter, keeping its source position
  // for messages.
  auto pending = [](const PendingOp& p) { return Op{p.kind, 0, 0, p.line, p.column}; };
  out.clear();
  std::vector<PendingOp>& ops = pending_ops_;
  ops.clear();
  // depth counts parentheses and calls not yet closed; operand tells whether the next token must
  // start an operand or may be a binary operator.
  int depth = 0;
  bool operand = true;
  for (;;) {
    const Token t = peek();
    if (operand) {
      if (t.kind == Tok::Number) {
        out.push_back({OpKind::Const, t.value, 0, t.line, t.column});
        next();
        operand = false;
      } else if (t.kind == Tok::Ident) {
        next();
        if (t.text == "pi") {
          out.push_back({OpKind::Const, std::numbers::pi, 0, t.line, t.column});
          operand = false;
        } else if (auto f = function_of(t.text)) {
          expect_symbol("(");
          ops.push_back({*f, 0, true, t.line, t.column});
          ++depth;
        } else {
          // The index found here becomes the Param operand that evaluate reads from `params`.
          const auto found = params.find(t.text);
          if (found == params.end())
            fail(t, "unknown parameter '" + std::string(t.text) + "'");
          out.push_back({OpKind::Param, 0, found->second, t.line, t.column});
          operand = false;
        }
      } else if (t.kind == Tok::Symbol && t.text == "-") {
        next();
        ops.push_back({OpKind::Neg, precedence(OpKind::Neg), false, t.line, t.column});
      } else if (t.kind == Tok::Symbol && t.text == "+") {
        next();
      } else if (t.kind == Tok::Symbol && t.text == "(") {
        next();
        // A plain parenthesis is a Const marker with precedence 0 and function false; its ')'
        // removes it without emitting anything.
        ops.push_back({OpKind::Const, 0, false, t.line, t.column});
        ++depth;
      } else {
        expected("an expression");
      }
      continue;
    }
    std::optional<OpKind> binary;
    if (t.kind == Tok::Symbol && t.text.size() == 1) {
      switch (t.text[0]) {
        case '+':
          binary = OpKind::Add;
          break;
        case '-':
          binary = OpKind::Sub;
          break;
        case '*':
          binary = OpKind::Mul;
          break;
        case '/':
          binary = OpKind::Div;
          break;
        case '^':
          binary = OpKind::Pow;
          break;
        default:
          break;
      }
    }
    if (binary) {
      next();
      const int p = precedence(*binary);
      // ^ is right-associative: an equal ^ on the stack stays, so 2^3^2 gives 2 3 2 ^ ^ = 512.
      // Other operators pop their equals, so 1-2-3 gives 1 2 - 3 - = -4. A precedence-0 marker
      // stops every pop.
      const bool right = *binary == OpKind::Pow;
      while (!ops.empty() && ops.back().precedence > 0 &&
             (ops.back().precedence > p || (ops.back().precedence == p && !right))) {
        out.push_back(pending(ops.back()));
        ops.pop_back();
      }
      ops.push_back({*binary, p, false, t.line, t.column});
      operand = true;
      continue;
    }
    // Inside parentheses the only other token allowed is ')'.
    if (depth > 0) {
      if (!(t.kind == Tok::Symbol && t.text == ")")) expected("')' or an operator");
      next();
      // depth > 0 guarantees a marker below, so this loop stops before the stack empties.
      while (ops.back().precedence > 0) {
        out.push_back(pending(ops.back()));
        ops.pop_back();
      }
      if (ops.back().function) out.push_back(pending(ops.back()));
      ops.pop_back();
      --depth;
      continue;
    }
    break;
  }
  // depth is 0 here, so no marker remains and the rest are operators, emitted from the top down.
  while (!ops.empty()) {
    out.push_back(pending(ops.back()));
    ops.pop_back();
  }
}

}  // namespace zemble::qasm
