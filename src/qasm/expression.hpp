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
  Sqrt,
  // Read by the OpenQASM 3 reader only.
  Asin,
  Acos,
  Mod
};

struct Op {
  OpKind kind = OpKind::Const;
  double value = 0;
  int param = 0;
  // Where the operation is written (its operator, function name, number or
  // parameter name), for messages.
  int line = 0, column = 0;
};

using Expr = std::vector<Op>;

// Why an operation on finite operands has no finite result: "division by
// zero", "logarithm of zero", "square root of a negative number",
// "overflow"...; nullptr when `result` is a finite number. `b` is the right
// operand of a binary operation and unused otherwise. Every reader of
// expressions checks each operation it evaluates with this, so that no
// program ever yields a parameter that is not a number.
const char* non_finite_reason(OpKind kind, double a, double b, double result);

// The value of an expression, or the first operation that gave no finite
// number and why.
struct Evaluation {
  double value = 0;
  const Op* failed = nullptr;
  const char* why = nullptr;
};

// The value of an expression, with the values of a definition's parameters
// (finite numbers); `stack` is scratch space.
Evaluation evaluate(const Expr& e, const std::vector<double>& params,
                    std::vector<double>& stack);

// The operation of a function name (sin, cos, tan, exp, ln, sqrt).
std::optional<OpKind> function_of(std::string_view name);

}  // namespace zemble::qasm
