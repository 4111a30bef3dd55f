// Constant expressions of OpenQASM 3: compiled to postfix code with
// explicit stacks (no recursion, whatever the nesting) and evaluated on a
// stack of values that remember whether they are integers.
#include "../expression.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "reader3.hpp"

namespace zemble::qasm3 {

namespace {

// An entry on the operator stack: an operator waiting for its right side, or the marker of an open
// parenthesis or function call.
struct Pending {
  XKind kind = XKind::Const;
  int precedence = 0;  // 0: an opening parenthesis or a function's
  bool function = false;
  int arguments = 1;  // a function's arguments read so far
  // Where the operator or function name stood, copied into its code so that evaluation failures
  // point at it.
  int line = 0, column = 0;
};

// A higher number binds tighter: prefix -, ! and ~ sit below ** and above all other binaries, so
// "-2 ** 2" is -(2 ** 2).
int precedence_of(XKind k) {
  switch (k) {
    case XKind::Or:
      return 1;
    case XKind::And:
      return 2;
    case XKind::BitOr:
      return 3;
    case XKind::BitXor:
      return 4;
    case XKind::BitAnd:
      return 5;
    case XKind::Eq:
    case XKind::Ne:
      return 6;
    case XKind::Lt:
    case XKind::Le:
    case XKind::Gt:
    case XKind::Ge:
      return 7;
    case XKind::Shl:
    case XKind::Shr:
      return 8;
    case XKind::Add:
    case XKind::Sub:
      return 9;
    case XKind::Mul:
    case XKind::Div:
    case XKind::Mod:
      return 10;
    case XKind::Neg:
    case XKind::Not:
    case XKind::BitNot:
      return 11;
    case XKind::Pow:
      return 12;
    default:
      return 13;
  }
}

// Exact match on the symbol's text; nullopt for any other symbol, which ends the expression at
// depth 0.
std::optional<XKind> binary_of(std::string_view s) {
  static constexpr std::pair<std::string_view, XKind> ops[] = {
      {"+", XKind::Add},    {"-", XKind::Sub},  {"*", XKind::Mul},    {"/", XKind::Div},
      {"%", XKind::Mod},    {"**", XKind::Pow}, {"==", XKind::Eq},    {"!=", XKind::Ne},
      {"<", XKind::Lt},     {"<=", XKind::Le},  {">", XKind::Gt},     {">=", XKind::Ge},
      {"&&", XKind::And},   {"||", XKind::Or},  {"&", XKind::BitAnd}, {"|", XKind::BitOr},
      {"^", XKind::BitXor}, {"<<", XKind::Shl}, {">>", XKind::Shr}};
  for (const auto& [text, kind] : ops) {
    if (text == s) return kind;
  }
  return std::nullopt;
}

// A function of the language and its number of arguments.
std::optional<std::pair<XKind, int>> function_named(std::string_view s) {
  // Several names share one kind: log and ln, int and uint, float and angle.
  static constexpr std::pair<std::string_view, std::pair<XKind, int>> fns[] = {
      {"sin", {XKind::Sin, 1}},       {"cos", {XKind::Cos, 1}},
      {"tan", {XKind::Tan, 1}},       {"arcsin", {XKind::Asin, 1}},
      {"arccos", {XKind::Acos, 1}},   {"arctan", {XKind::Atan, 1}},
      {"exp", {XKind::Exp, 1}},       {"log", {XKind::Log, 1}},
      {"ln", {XKind::Log, 1}},        {"sqrt", {XKind::Sqrt, 1}},
      {"ceiling", {XKind::Ceil, 1}},  {"floor", {XKind::Floor, 1}},
      {"mod", {XKind::FMod, 2}},      {"pow", {XKind::FPow, 2}},
      {"int", {XKind::ToInt, 1}},     {"uint", {XKind::ToInt, 1}},
      {"float", {XKind::ToFloat, 1}}, {"angle", {XKind::ToFloat, 1}}};
  for (const auto& [text, f] : fns) {
    if (text == s) return f;
  }
  return std::nullopt;
}

// The kinds that take one operand off the stack; the call check also uses it to tell one-argument
// functions from two-argument ones.
bool unary(XKind k) {
  switch (k) {
    case XKind::Neg:
    case XKind::Not:
    case XKind::BitNot:
    case XKind::Sin:
    case XKind::Cos:
    case XKind::Tan:
    case XKind::Asin:
    case XKind::Acos:
    case XKind::Atan:
    case XKind::Exp:
    case XKind::Log:
    case XKind::Sqrt:
    case XKind::Ceil:
    case XKind::Floor:
    case XKind::ToInt:
    case XKind::ToFloat:
      return true;
    default:
      return false;
  }
}

// Above this, not every integer is exact as a double; results past it lose their integer flag.
constexpr double exact_limit = 9007199254740992.0;  // 2^53

}  // namespace

// Compiles by shunting-yard into out.code. `operand` tells whether an operand or an operator is
// expected next, and `depth` counts the open markers on `ops`. For "1 + 2 * 3" the code is 1 2 3
// Mul Add.
void Reader3::expression(Expr& out) {
  out.code.clear();
  out.at = where(peek());
  std::vector<Pending> ops;
  int depth = 0;
  bool operand = true;
  auto pop_to_output = [&] {
    // Operators carry no slot and no constant value, only their kind and position.
    out.code.push_back({ops.back().kind, 0, {}, ops.back().line, ops.back().column});
    ops.pop_back();
  };
  for (;;) {
    const Token t = peek();
    if (operand) {
      if (t.kind == Tok::Number) {
        out.code.push_back({XKind::Const, 0, {t.value, t.integer}, t.line, t.column});
        next();
        operand = false;
      } else if (t.kind == Tok::Ident) {
        next();
        const std::string_view w = t.text;
        if (w == "pi" || w == "π") {
          out.code.push_back({XKind::Const, 0, {std::numbers::pi, false}});
          operand = false;
        } else if (w == "tau" || w == "τ") {
          out.code.push_back({XKind::Const, 0, {2 * std::numbers::pi, false}});
          operand = false;
        } else if (w == "euler" || w == "ℇ") {
          out.code.push_back({XKind::Const, 0, {std::numbers::e, false}});
          operand = false;
        } else if (w == "true" || w == "false") {
          out.code.push_back({XKind::Const, 0, {w == "true" ? 1.0 : 0.0, true}});
          operand = false;
        } else if (auto f = function_named(w); f && at_symbol("(")) {
          next();
          // Precedence 0 makes this a marker that no binary operator pops; it starts with one
          // argument counted.
          ops.push_back({f->first, 0, true, 1, t.line, t.column});
          ++depth;
        } else if (const Name* n = lookup(w)) {
          if (n->kind != Name::Const && n->kind != Name::Var && n->kind != Name::Param) {
            fail(t, "'" + std::string(w) +
                        "' is not a value: only constants, loop variables "
                        "and parameters may stand in an expression");
          }
          // Marks the name as used.
          used_[static_cast<std::size_t>(n->index)] = true;
          out.code.push_back({XKind::Var, n->index, {}, t.line, t.column});
          operand = false;
        } else {
          fail(t, "unknown name '" + std::string(w) + "'" + suggestion(w));
        }
      } else if (t.kind == Tok::Symbol &&
                 (t.text == "-" || t.text == "!" || t.text == "~")) {
        next();
        const XKind k = t.text == "-"   ? XKind::Neg
                        : t.text == "!" ? XKind::Not
                                        : XKind::BitNot;
        ops.push_back({k, precedence_of(k), false, 1, t.line, t.column});
      } else if (t.kind == Tok::Symbol && t.text == "+") {
        next();
      } else if (t.kind == Tok::Symbol && t.text == "(") {
        next();
        // A bare parenthesis is a marker of precedence 0 that is not a function.
        ops.push_back({XKind::Const, 0});
        ++depth;
      } else {
        expected("an expression");
      }
      continue;
    }
    std::optional<XKind> binary;
    if (t.kind == Tok::Symbol) binary = binary_of(t.text);
    if (binary) {
      next();
      const int p = precedence_of(*binary);
      const bool right = *binary == XKind::Pow;
      // Pops operators that bind tighter, or equally tight when left-associative. ** is
      // right-associative, so "2 ** 3 ** 2" gives 2 3 2 Pow Pow, and "-a + b" gives a Neg b Add.
      while (!ops.empty() && ops.back().precedence > 0 &&
             (ops.back().precedence > p || (ops.back().precedence == p && !right)))
        pop_to_output();
      ops.push_back({*binary, p, false, 1, t.line, t.column});
      operand = true;
      continue;
    }
    // No binary operator follows while a marker is open: the token must close it or separate
    // function arguments, once the operators above the marker have been flushed.
    if (depth > 0) {
      while (ops.back().precedence > 0) pop_to_output();
      Pending& open = ops.back();
      // A comma is accepted only inside a function call; inside bare parentheses it falls through
      // to the error below.
      if (open.function && t.kind == Tok::Symbol && t.text == ",") {
        next();
        ++open.arguments;
        operand = true;
        continue;
      }
      if (!(t.kind == Tok::Symbol && t.text == ")")) expected("')' or an operator");
      next();
      if (open.function) {
        // Each function takes one or two arguments: "mod(5)" fails here with "found 1".
        const int wanted = unary(open.kind) ? 1 : 2;
        if (open.arguments != wanted) {
          fail(t, "the function takes " + std::to_string(wanted) + " argument" +
                      (wanted == 1 ? "" : "s") + ", found " +
                      std::to_string(open.arguments));
        }
        // The function's code follows the code of its arguments, as postfix needs.
        out.code.push_back({open.kind, 0, {}, open.line, open.column});
      }
      ops.pop_back();
      --depth;
      continue;
    }
    // At depth 0, a token that is not a binary operator ends the expression without being
    // consumed, such as ';' or a closing bracket of an enclosing construct.
    break;
  }
  while (!ops.empty()) pop_to_output();
}

namespace {

// The operation of the OpenQASM 2.0 evaluator whose failures an operation
// shares, for the reason a result is not a finite number.
qasm::OpKind shared_kind(XKind k) {
  // Picks the operation whose failure message non_finite_reason should give, so that, for example,
  // a division names the division.
  switch (k) {
    case XKind::Const:
      return qasm::OpKind::Const;
    case XKind::Div:
      return qasm::OpKind::Div;
    case XKind::Mod:
    case XKind::FMod:
      return qasm::OpKind::Mod;
    case XKind::Pow:
    case XKind::FPow:
      return qasm::OpKind::Pow;
    case XKind::Log:
      return qasm::OpKind::Ln;
    case XKind::Sqrt:
      return qasm::OpKind::Sqrt;
    case XKind::Asin:
      return qasm::OpKind::Asin;
    case XKind::Acos:
      return qasm::OpKind::Acos;
    default:
      return qasm::OpKind::Mul;  // any other: an overflow
  }
}

}  // namespace

// Runs the postfix code on the reused stack_, one Value per operand. Each result is checked and
// has its integer flag corrected before being pushed. The last value pushed is the result.
Value Reader3::evaluate(const Expr& e) {
  std::vector<Value>& st = stack_;
  st.clear();
  const XOp* at = nullptr;
  auto bad = [&](const std::string& what) {
    // An operation with a position reports there; named constants and operators without a position
    // fall back to the expression's start.
    fail(at && at->line > 0 ? Where{e.at.file, at->line, at->column} : e.at,
         what + evaluating_in_);
  };
  // The bitwise and shift operators require the integer flag, not merely a whole number, so "1.0 &
  // 1" fails.
  auto whole = [&](const Value& v, const char* op) {
    if (!v.integer) bad(std::string("the operator ") + op + " needs integer operands");
    return static_cast<std::int64_t>(v.number);
  };
  for (const XOp& op : e.code) {
    at = &op;
    double x = 0, y = 0;
    Value r;
    if (op.kind == XKind::Const) {
      // x holds the literal so that the check below sees it; for a Var, x and y stay 0.
      r = op.value;
      x = r.number;
    } else if (op.kind == XKind::Var) {
      r = env_[static_cast<std::size_t>(op.slot)];
    } else if (unary(op.kind)) {
      const Value a = st.back();
      st.pop_back();
      x = a.number;
      switch (op.kind) {
        case XKind::Neg:
          // Negation keeps the operand's integer flag.
          r = {-x, a.integer};
          break;
        case XKind::Not:
          // Not yields an integer 0 or 1 whatever its operand.
          r = {x == 0 ? 1.0 : 0.0, true};
          break;
        case XKind::BitNot:
          r = {static_cast<double>(~whole(a, "~")), true};
          break;
        case XKind::ToInt:
          // Truncates toward zero: int(-2.7) gives -2.
          r = {std::trunc(x), true};
          break;
        case XKind::ToFloat:
          r = {x, false};
          break;
        case XKind::Ceil:
          // Ceiling and floor keep the flag, so ceiling(2.5) gives the real 3.
          r = {std::ceil(x), a.integer};
          break;
        case XKind::Floor:
          r = {std::floor(x), a.integer};
          break;
        case XKind::Sin:
          r = {std::sin(x), false};
          break;
        case XKind::Cos:
          r = {std::cos(x), false};
          break;
        case XKind::Tan:
          r = {std::tan(x), false};
          break;
        case XKind::Asin:
          r = {std::asin(x), false};
          break;
        case XKind::Acos:
          r = {std::acos(x), false};
          break;
        case XKind::Atan:
          r = {std::atan(x), false};
          break;
        case XKind::Exp:
          r = {std::exp(x), false};
          break;
        case XKind::Log:
          r = {std::log(x), false};
          break;
        default:
          r = {std::sqrt(x), false};
          break;
      }
    } else {
      const Value b = st.back();
      st.pop_back();
      const Value a = st.back();
      st.pop_back();
      // An arithmetic result is an integer only when both operands are.
      const bool ints = a.integer && b.integer;
      x = a.number;
      y = b.number;
      auto truth = [&](bool v) { r = {v ? 1.0 : 0.0, true}; };
      switch (op.kind) {
        case XKind::Add:
          r = {x + y, ints};
          break;
        case XKind::Sub:
          r = {x - y, ints};
          break;
        case XKind::Mul:
          r = {x * y, ints};
          break;
        case XKind::Div:
          // Integer division truncates toward zero: 7 / 2 gives 3 and -7 / 2 gives -3. A zero
          // divisor is left to the finiteness check below.
          r = {ints && y != 0 ? std::trunc(x / y) : x / y, ints};
          break;
        case XKind::Mod:
        case XKind::FMod:
          // fmod takes the dividend's sign: -7 % 3 gives -1.
          r = {std::fmod(x, y), ints};
          break;
        case XKind::Pow:
        case XKind::FPow:
          // A negative exponent makes the result real: 2 ** -1 is 0.5.
          r = {std::pow(x, y), ints && y >= 0};
          break;
        case XKind::Eq:
          truth(x == y);
          break;
        case XKind::Ne:
          truth(x != y);
          break;
        case XKind::Lt:
          truth(x < y);
          break;
        case XKind::Le:
          truth(x <= y);
          break;
        case XKind::Gt:
          truth(x > y);
          break;
        case XKind::Ge:
          truth(x >= y);
          break;
        case XKind::And:
          // Both sides are already evaluated, so && and || do not short-circuit.
          truth(x != 0 && y != 0);
          break;
        case XKind::Or:
          truth(x != 0 || y != 0);
          break;
        case XKind::BitAnd:
          r = {static_cast<double>(whole(a, "&") & whole(b, "&")), true};
          break;
        case XKind::BitOr:
          r = {static_cast<double>(whole(a, "|") | whole(b, "|")), true};
          break;
        case XKind::BitXor:
          r = {static_cast<double>(whole(a, "^") ^ whole(b, "^")), true};
          break;
        default: {  // Shl, Shr
          const std::int64_t v = whole(a, "<< and >>"), n = whole(b, "<< and >>");
          // Shift counts run from 0 to 62.
          if (n < 0 || n > 62)
            bad("a shift by " + std::to_string(n) + " bits is out of range");
          // Shifted as an unsigned number, so that bits shifted out are lost
          // rather than overflowing.
          const auto u = static_cast<std::uint64_t>(v);
          // Left shifts wrap in 64 bits: 1 << 62 fits but exceeds 2^53, so its integer flag is
          // dropped below. Right shifts act on the signed value.
          r = {op.kind == XKind::Shl
                   ? static_cast<double>(static_cast<std::int64_t>(u << n))
                   : static_cast<double>(v >> n),
               true};
          break;
        }
      }
    }
    // Every result is checked, including constants and variables.
    if (const char* why = qasm::non_finite_reason(shared_kind(op.kind), x, y, r.number))
      bad(why);
    // Integers are exact up to 2^53; beyond, a value is a real number.
    if (r.integer && std::fabs(r.number) > exact_limit) r.integer = false;
    // A binary operation leaves one value in place of two, so well-formed code leaves exactly one
    // value at the end.
    st.push_back(r);
  }
  // The value left on top is the expression's result.
  return st.back();
}

// Demands a whole number within 2^53, with no check of the integer flag: a real 4.0 passes as 4,
// while 2.5 fails.
std::int64_t Reader3::integer(const Expr& e, const char* what) {
  const Value v = evaluate(e);
  if (v.number != std::trunc(v.number))
    fail(e.at, std::string(what) + " must be an integer");
  if (std::fabs(v.number) > exact_limit) fail(e.at, std::string(what) + " is too large");
  return static_cast<std::int64_t>(v.number);
}

}  // namespace zemble::qasm3
