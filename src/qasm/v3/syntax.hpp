// The statements and expressions of an OpenQASM 3 program as the reader
// holds them between reading and running: loop and definition bodies are
// read once and run for each value or instance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zemble::qasm3 {

// A place in the program: the file (an index into the reader's file names),
// line and column.
struct Where {
  int file = 0;
  int line = 0;
  int column = 0;
};

// A value of a constant expression. Integers keep integer arithmetic (3/2
// is 1); a value is an integer when all its operands are.
struct Value {
  double number = 0;
  bool integer = false;
};

enum class XKind : std::uint8_t {
  Const,
  Var,  // a variable's slot: a constant, a loop variable or a parameter
  Neg,
  Not,
  BitNot,
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  Pow,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  And,
  Or,
  BitAnd,
  BitOr,
  BitXor,
  Shl,
  Shr,
  Sin,
  Cos,
  Tan,
  Asin,
  Acos,
  Atan,
  Exp,
  Log,
  Sqrt,
  Ceil,
  Floor,
  FMod,   // mod(a, b)
  FPow,   // pow(a, b)
  ToInt,  // int(x): truncates
  ToFloat,
};

struct XOp {
  XKind kind = XKind::Const;
  int slot = 0;
  Value value{};
  // Where the operation is written (its operator, function name or
  // number), for messages.
  int line = 0, column = 0;
};

// Postfix code, evaluated on a stack.
struct Expr {
  std::vector<XOp> code;
  Where at;
};

// A qubit or bit operand: a register (or formal argument) whole, one
// element, a range of elements (with a step) or a set of them.
struct Operand {
  int reg = 0;  // a global register, or a formal argument of the body
  bool formal = false;
  std::optional<Expr> index;
  std::optional<Expr> last;  // q[a:b]: the last element
  std::optional<Expr> step;  // q[a:s:b]: the step
  std::vector<Expr> set;     // q[{a, b}]: the elements (index unset)
  std::string_view name;
  Where at;
};

struct Modifier {
  enum Kind { Inv, Pow, Ctrl, NegCtrl } kind = Inv;
  std::optional<Expr> arg;
  Where at;
};

// A condition on bits: a register equal to a value, or one bit.
struct BitCondition {
  Operand bits;
  Expr value;         // compared with
  bool equal = true;  // == or !=
  bool register_whole = false;
};

struct Stmt {
  enum Kind { Apply, GPhase, Measure, Reset, Barrier, For, If, Declare } kind = Apply;
  Where at;
  std::string_view name;  // the gate or subroutine named
  // Apply: the callee (a standard gate's index in the vocabulary's OpenQASM
  // names when `standard`, else a definition), its modifiers, parameters
  // and qubits.
  bool standard = false;
  int callee = 0;
  std::vector<Modifier> modifiers;
  std::vector<Expr> params;
  std::vector<Operand> qubits;
  // Measure: qubits[0] into bits[0] (no bits: the result is dropped).
  std::vector<Operand> bits;
  // For: the slot of the variable; a range (start, step, end) or a set.
  int slot = 0;
  bool range = true;
  std::vector<Expr> values;  // range: start, step, end; set: its values
  bool uses_variable = false;
  // If: a condition on bits, or a constant one.
  std::optional<BitCondition> bit_condition;
  std::optional<Expr> condition;
  // For and If: the bodies.
  std::vector<Stmt> body, else_body;
  // Declare: a register (reg) to declare at this point.
  int reg = 0;
  // Whether running the statement makes only unitary gates on qubits (no
  // measurement, reset or condition on bits): it may then be boxed.
  bool unitary = true;
};

struct Register {
  std::string name;
  bool quantum = true;
  bool scalar = false;  // `qubit q;`: used whole, not indexed
  std::int64_t first = 0;
  std::int64_t size = 0;
};

// A gate definition or a def subroutine.
struct Definition {
  std::string name;
  Where at;
  bool subroutine = false;  // def
  std::vector<int> param_slots;
  // Qubit arguments: formal registers (a gate's arguments have one qubit).
  std::vector<Register> formals;
  std::int64_t qubits = 0;
  // For a def: its arguments in order, each a parameter (true) or qubit
  // argument (false) with its index.
  std::vector<std::pair<bool, int>> order;
  std::vector<Stmt> body;
  bool unitary = true;
};

}  // namespace zemble::qasm3
