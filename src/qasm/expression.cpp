#include "expression.hpp"

#include <cmath>
#include <numbers>

#include "parser.hpp"

namespace zemble::qasm {

double evaluate(const Expr& e, const std::vector<double>& params,
                std::vector<double>& stack) {
  stack.clear();
  for (const Op& op : e) {
    double b = 0;
    switch (op.kind) {
      case OpKind::Const:
        stack.push_back(op.value);
        continue;
      case OpKind::Param:
        stack.push_back(params[static_cast<std::size_t>(op.param)]);
        continue;
      case OpKind::Neg:
        stack.back() = -stack.back();
        continue;
      case OpKind::Sin:
        stack.back() = std::sin(stack.back());
        continue;
      case OpKind::Cos:
        stack.back() = std::cos(stack.back());
        continue;
      case OpKind::Tan:
        stack.back() = std::tan(stack.back());
        continue;
      case OpKind::Exp:
        stack.back() = std::exp(stack.back());
        continue;
      case OpKind::Ln:
        stack.back() = std::log(stack.back());
        continue;
      case OpKind::Sqrt:
        stack.back() = std::sqrt(stack.back());
        continue;
      default:
        break;
    }
    b = stack.back();
    stack.pop_back();
    double& a = stack.back();
    switch (op.kind) {
      case OpKind::Add:
        a += b;
        break;
      case OpKind::Sub:
        a -= b;
        break;
      case OpKind::Mul:
        a *= b;
        break;
      case OpKind::Div:
        a /= b;
        break;
      case OpKind::Pow:
        a = std::pow(a, b);
        break;
      default:
        break;
    }
  }
  return stack.back();
}

std::optional<OpKind> function_of(std::string_view name) {
  if (name == "sin") return OpKind::Sin;
  if (name == "cos") return OpKind::Cos;
  if (name == "tan") return OpKind::Tan;
  if (name == "exp") return OpKind::Exp;
  if (name == "ln") return OpKind::Ln;
  if (name == "sqrt") return OpKind::Sqrt;
  return std::nullopt;
}

void Reader::expression(const std::vector<std::string_view>& params, Expr& out) {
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
  out.clear();
  std::vector<PendingOp>& ops = pending_ops_;
  ops.clear();
  int depth = 0;
  bool operand = true;
  for (;;) {
    const Token t = peek();
    if (operand) {
      if (t.kind == Tok::Number) {
        out.push_back({OpKind::Const, t.value, 0});
        next();
        operand = false;
      } else if (t.kind == Tok::Ident) {
        next();
        if (t.text == "pi") {
          out.push_back({OpKind::Const, std::numbers::pi, 0});
          operand = false;
        } else if (auto f = function_of(t.text)) {
          expect_symbol("(");
          ops.push_back({*f, 0, true});
          ++depth;
        } else {
          int found = -1;
          for (std::size_t i = 0; i < params.size(); ++i) {
            if (params[i] == t.text) found = static_cast<int>(i);
          }
          if (found < 0) fail(t, "unknown parameter '" + std::string(t.text) + "'");
          out.push_back({OpKind::Param, 0, found});
          operand = false;
        }
      } else if (t.kind == Tok::Symbol && t.text == "-") {
        next();
        ops.push_back({OpKind::Neg, precedence(OpKind::Neg)});
      } else if (t.kind == Tok::Symbol && t.text == "+") {
        next();
      } else if (t.kind == Tok::Symbol && t.text == "(") {
        next();
        ops.push_back({OpKind::Const, 0});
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
      const bool right = *binary == OpKind::Pow;
      while (!ops.empty() && ops.back().precedence > 0 &&
             (ops.back().precedence > p || (ops.back().precedence == p && !right))) {
        out.push_back({ops.back().kind, 0, 0});
        ops.pop_back();
      }
      ops.push_back({*binary, p});
      operand = true;
      continue;
    }
    if (depth > 0) {
      if (!(t.kind == Tok::Symbol && t.text == ")")) expected("')' or an operator");
      next();
      while (ops.back().precedence > 0) {
        out.push_back({ops.back().kind, 0, 0});
        ops.pop_back();
      }
      if (ops.back().function) out.push_back({ops.back().kind, 0, 0});
      ops.pop_back();
      --depth;
      continue;
    }
    break;
  }
  while (!ops.empty()) {
    out.push_back({ops.back().kind, 0, 0});
    ops.pop_back();
  }
}

}  // namespace zemble::qasm
