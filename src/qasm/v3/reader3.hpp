// The reader of OpenQASM 3 programs: statements are read into syntax
// (syntax.hpp) by parse.cpp, expressions by expression.cpp, and run into
// the circuit by run.cpp (main-circuit wires and registers in program.cpp).
// A top-level statement runs as soon as it is read; bodies of loops and
// definitions are held and run for each value or instance.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "../lexer.hpp"
#include "../program_state.hpp"
#include "syntax.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/qasm/reader.hpp"

namespace zemble::qasm3 {

using qasm::Lexer;
using qasm::Tok;
using qasm::Token;

// A name in scope.
struct Name {
  enum Kind { QReg, CReg, Const, Var, Param, Formal, Gate, Def } kind = QReg;
  int index = 0;  // register, slot, formal argument or definition
};

// Where the gates of a statement go, and how its qubits (numbered as the
// enclosing scope numbers them) become wires there.
struct Ctx {
  enum Kind {
    Main,   // the main circuit: a qubit of the program
    Body,   // a definition's body: qubit i is wire i
    Loop,   // a loop's body being boxed: wires made on first use
    Alias,  // a subroutine read in place: its qubits are the caller's
  } kind = Main;
  std::vector<Gate>* out = nullptr;                // Body, Loop
  Ctx* parent = nullptr;                           // Loop, Alias
  std::unordered_map<std::int64_t, Wire> local;    // Loop: the parent's qubit -> wire
  std::vector<std::int64_t> parent_ids;            // Loop: by wire
  std::vector<std::int64_t> alias;                 // Alias: formal -> the caller's qubit
  const std::vector<Register>* formals = nullptr;  // Body, Alias: the qubit arguments
  int depth = 0;                                   // subroutines read in place
};

using qasm::QubitState;

class Reader3 : qasm::TokenCursor<Reader3> {
  friend class qasm::TokenCursor<Reader3>;

 public:
  Reader3(std::string_view text, const std::string& file,
          const QasmIncludeReader& includes);
  BCircuit run();

 private:
  // ---- tokens (parse.cpp)
  const Token& peek();
  void next() { sources_.back().skip(); }
  Where where(const Token& t) const { return {current_file(), t.line, t.column}; }
  int current_file() const { return file_index_.back(); }
  [[noreturn]] void fail(const Where& at, const std::string& what) const;
  [[noreturn]] void fail(const Token& at, const std::string& what) {
    fail(where(at), what);
  }

  // ---- scopes
  const Name* lookup(std::string_view name) const;
  void declare_name(const Token& at, std::string_view name, Name n);
  std::string suggestion(std::string_view name) const;
  int new_slot() {
    env_.emplace_back();
    used_.push_back(false);
    return static_cast<int>(env_.size()) - 1;
  }

  // ---- statements (parse.cpp)
  void version();
  // Reads one statement into `out` (nothing for a definition or include).
  void statement(std::vector<Stmt>& out);
  void block(std::vector<Stmt>& out);
  void include();
  void declaration(const Token& word, std::vector<Stmt>& out);
  void const_declaration();
  // The initial value of a bit register, `bit[3] c = "011";`.
  void bit_string(const Token& value, const Register& r);
  void check_register_size(const Where& at, std::int64_t size) const;
  void definition(bool subroutine);
  void for_loop(std::vector<Stmt>& out);
  void if_statement(std::vector<Stmt>& out);
  void measure_into(Stmt s, std::vector<Stmt>& out);
  void application(std::vector<Stmt>& out);
  void def_call(const Token& name, const Definition& def, Stmt& s);
  void operand(Operand& o, bool quantum);
  // An operand's index, range or set in brackets, when one follows.
  void operand_index(Operand& o);
  void operand_list(std::vector<Operand>& out, bool quantum);
  // A physical qubit `$i`: element i of the register `physical_name`, made
  // at the first one the program uses.
  void physical_operand(const Token& name, Operand& o);
  std::int64_t physical_index(const Token& name) const;
  void refuse(const Token& t, const std::string& what);
  // Whether the statements are unitary on qubits.
  static bool all_unitary(const std::vector<Stmt>& body);

  // ---- expressions (expression.cpp)
  void expression(Expr& out);
  Value evaluate(const Expr& e);
  double real(const Expr& e) { return evaluate(e).number; }
  std::int64_t integer(const Expr& e, const char* what);

  // ---- running (run.cpp)
  void exec(const std::vector<Stmt>& body, Ctx& ctx);
  void exec_stmt(const Stmt& s, Ctx& ctx);
  void exec_apply(const Stmt& s, Ctx& ctx);
  void exec_for(const Stmt& s, Ctx& ctx);
  void exec_if(const Stmt& s, Ctx& ctx);
  void exec_def_inline(const Stmt& s, const Definition& def, Ctx& ctx);
  // The qubits (as the scope numbers them) of an operand.
  void ids_of(const Operand& o, Ctx& ctx, std::vector<std::int64_t>& out);
  Wire wire(Ctx& ctx, std::int64_t id);
  std::int64_t global_id(const Ctx& ctx, std::int64_t id) const;
  bool in_main(const Ctx& ctx) const {
    return ctx.kind == Ctx::Main || ctx.kind == Ctx::Alias;
  }
  void emit(Ctx& ctx, Gate g, const Where& at);
  // The box of a definition for parameter values, defined later by drain().
  BoxId instance(int def, const std::vector<double>& params, const Where& at);
  void drain();
  // A box of a loop body's gates (made in `body`), shared with an equal
  // body; then a call of it in `ctx`, merged into the call before when that
  // is the same call.
  void call_box(Ctx& ctx, Ctx& body, std::vector<Gate> gates, const Stmt& loop,
                const mpz_class& repetitions);
  BoxId box_of(std::vector<Gate> gates, std::int64_t wires, std::string name);
  void count_work(const Where& at, std::size_t amount = 1);

  // ---- the main circuit (program.cpp)
  void declare_register(int reg);
  Wire qubit_wire(std::int64_t q);
  Wire cbit_wire(std::int64_t c);
  void release_cbit_wire(Wire w);
  // Bit c, not yet written, starts as 1.
  void set_bit(std::int64_t c);
  void label(Wire w, bool quantum, std::int64_t index);
  void measure(std::int64_t qubit, std::optional<std::int64_t> bit);
  void reset(std::int64_t qubit);
  void emit_main(Gate g) { gates_.push_back(std::move(g)); }

  // ---- state
  const QasmIncludeReader& includes_;
  std::vector<Lexer> sources_;
  std::vector<int> file_index_;      // per source: its index in files_
  std::deque<std::string> files_;    // file names, for messages
  std::deque<std::string> strings_;  // names that outlive an included text
  bool stdgates_ = false;
  int include_count_ = 0;

  std::vector<std::pair<std::string_view, Name>> scope_;
  std::vector<Value> env_;
  std::vector<bool> used_;  // slot read in an expression since it was made
  std::vector<Register> registers_;
  std::vector<Definition> defs_;
  int physical_ = -1;  // the register of the physical qubits, once used
  int block_depth_ = 0;
  int bit_conditions_ = 0;  // enclosing `if`s on bits, while a body is read
  bool in_definition_ = false;
  bool in_gate_ = false;

  // Expression scratch space.
  std::vector<Value> stack_;
  // Appended to the messages of expressions evaluated while a definition's
  // box is made: which definition, with which parameters.
  std::string evaluating_in_;

  // Main circuit.
  std::vector<QubitState> qubits_;
  std::vector<std::optional<Wire>> cbits_;
  std::unordered_map<Wire, std::int64_t> collapsed_on_;
  std::unordered_set<Wire> dropped_;  // bits of measurements whose result no bit holds
  // Ends the bit of a measurement whose result was dropped, once its qubit
  // no longer needs it.
  void end_dropped(Wire w) {
    if (dropped_.erase(w)) emit_main(CDiscard{w});
  }
  qasm::RegisterTable register_table_;
  std::vector<Gate> gates_;
  Arity inputs_;
  Wire next_wire_ = 0;
  Controls extra_;  // controls of the enclosing ifs on bits

  // Boxes.
  Namespace ns_;
  std::vector<std::pair<int, std::vector<double>>> pending_;
  std::size_t built_ = 0;
  std::unordered_set<std::string> instantiated_;
  std::unordered_map<std::size_t, std::vector<BoxId>> boxes_by_hash_;
  std::unordered_map<std::string, int> box_names_;  // loop site -> bodies so far
  std::size_t work_ = 0;
  int unrolled_ = 0;  // loops read value by value, subroutines read in place
  std::vector<std::int64_t> ids_;

 public:
  static constexpr int max_nesting = 64;
  static constexpr const char* physical_name = "physical";
  static constexpr std::size_t max_work = std::size_t{1} << 22;
  static constexpr std::size_t max_boxes = std::size_t{1} << 17;
};

}  // namespace zemble::qasm3
