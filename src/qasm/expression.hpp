// Parameter expressions of OpenQASM, compiled to postfix code and evaluated
// on a stack (no recursion, whatever the nesting).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace zemble::qasm {

enum class OpKind {
  Const,
  Param,
  Neg,
  Add,
  Sub,
  Mul,
  Div,
  Pow,
  Sin,
  Cos,
  Tan,
  Exp,
  Ln,
  Sqrt
};

struct Op {
  OpKind kind = OpKind::Const;
  double value = 0;
  int param = 0;
};

using Expr = std::vector<Op>;

// The value of an expression, with the values of a definition's parameters;
// `stack` is scratch space.
double evaluate(const Expr& e, const std::vector<double>& params, std::vector<double>& stack);

// The operation of a function name (sin, cos, tan, exp, ln, sqrt).
std::optional<OpKind> function_of(std::string_view name);

}  // namespace zemble::qasm
