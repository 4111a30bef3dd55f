// The parser of OpenQASM programs: one Reader per program, reading its
// statements from a stack of sources (the program and its includes) and
// emitting the main circuit's gates. The statements are in reader.cpp,
// expressions in expression.cpp, the gates and subroutines a statement
// becomes in emission.cpp, the entry points (reader.hpp) in streams.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "expression.hpp"
#include "lexer.hpp"
#include "program_state.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/qasm/reader.hpp"

namespace zemble::qasm {

// Gates known by name: a standard gate, or a user definition.

// A definition's parameter names and their positions in its parameter list.
using ParamNames = std::unordered_map<std::string_view, int>;

struct BodyCall {
  int callee = 0;  // index into the symbol table's entries
  std::vector<Expr> params;
  std::vector<int> args;  // formal qubit numbers
  bool barrier = false;   // a barrier: a comment, no callee
};

struct GateDef {
  std::string name;
  std::string where;  // "FILE:LINE:COLUMN" of its name, for messages
  std::string file;   // the file it is written in
  int params = 0;
  int qubits = 0;
  bool opaque = false;
  std::vector<BodyCall> body;
  // A definition with parameters whose body calls only standard gates: its
  // text, "gate g(theta) a { rz(theta) a; }", which each of its bodies
  // begins with as a comment, so that it can be written back as it was
  // defined. Empty for any other definition.
  std::string form;
};

struct Symbol {
  const QasmGate* std = nullptr;  // a standard gate, or
  int def = -1;                   // a user definition (index into defs)
};

// An argument of a statement: a register or one element of it.
struct Arg {
  std::string_view name;
  std::optional<std::int64_t> index;
  int line = 0, column = 0;
};

struct Register {
  bool quantum = true;
  std::int64_t first = 0;  // the register's first element in qubits/cbits
  std::int64_t size = 0;
};

class Reader : TokenCursor<Reader> {
  friend class TokenCursor<Reader>;

 public:
  Reader(std::string_view text, const std::string& file,
         const QasmIncludeReader& includes,
         QasmVersionLine version_line = QasmVersionLine::Required)
      : includes_(includes), version_line_(version_line) {
    sources_.emplace_back(file, text);
  }

  BCircuit run();

 private:
  // Tokens across the include stack.
  const Token& peek() {
    while (sources_.back().peek().kind == Tok::End && sources_.size() > 1)
      sources_.pop_back();
    return sources_.back().peek();
  }
  // Moves past the current token.
  void next() {
    const Token& t = peek();
    if (recording_) record(t);
    sources_.back().skip();
  }
  // Appends a token to the text being recorded, spaced as the writer spaces
  // a definition.
  void record(const Token& t);
  [[noreturn]] void fail(const Token& at, const std::string& what) {
    sources_.back().fail_at(at.line, at.column, what);
  }
  std::int64_t expect_index(const char* what) {
    const Token& t = peek();
    if (t.kind != Tok::Number || !t.integer) expected(what);
    if (t.value > 9.0e15)
      fail(t, std::string(what) + " " + std::string(t.text) + " is too large");
    const auto index = static_cast<std::int64_t>(t.value);
    next();
    return index;
  }

  // A statement that begins with a keyword.
  struct Keyword {
    std::string_view word;
    bool declaration;  // declares registers or gates, or includes a file
    void (*read)(Reader&);
  };
  static const Keyword* keyword(std::string_view w);
  void version();
  void statement();
  void include();
  void declare_register(bool quantum);
  void gate_definition(bool opaque);
  // Reads an expression into `out` (emptied first).
  void expression(const ParamNames& params, Expr& out);
  std::vector<Expr> parameter_list(const ParamNames& params);
  // The value of a constant expression (`def` null) or of an expression of
  // `def`'s body with the values of its parameters; refuses one that gives
  // no finite number, at the operation that failed.
  double value_of(const Expr& e, const std::vector<double>& params, const GateDef* def);
  // The values of an application's parameter list (constant expressions),
  // into `out`.
  void parameter_values(std::vector<double>& out);
  // Reads a list of arguments into `out` (emptied first).
  void argument_list(std::vector<Arg>& out);
  // The gate a name stands for at this point of the program; a symbol with
  // neither a standard gate nor a definition when there is none.
  Symbol lookup_gate(std::string_view name);
  void application(const Controls& extra);
  void measure();
  void reset();
  void barrier();
  void conditional();
  // "; did you mean 'h'?" for the known gate nearest to an unknown name, if
  // one is near enough; empty otherwise.
  std::string suggestion(std::string_view name) const;

  // Main-circuit wires.
  Wire new_wire() { return next_wire_++; }
  // Names the register element that wire w now holds (a comment with one
  // label), so that the circuit can be written back with its registers.
  void label(Wire w, bool quantum, std::int64_t index);
  const Register& register_of(const Arg& a, bool quantum);
  std::int64_t broadcast(const Arg* args, std::size_t count, bool all_quantum);
  Wire qubit_wire(std::int64_t q);
  Wire cbit_wire(std::int64_t c);
  void release_cbit_wire(Wire w);
  std::string element_name(bool quantum, std::int64_t index) const;

  // The gates of one application of `sym`: appended to `out`, or, when
  // `out` is null, emitted into the main circuit.
  void call(std::vector<Gate>* out, const Symbol& sym, const std::vector<double>& params,
            const Wire* wires, std::size_t count, const Controls& extra);
  // The gate of a standard or opaque gate (see emission.cpp).
  void call_named(std::vector<Gate>* out, const Symbol& sym,
                  const std::vector<double>& params, const Wire* wires, std::size_t count,
                  const Controls& extra);
  void build_bodies(Namespace* ns);
  void emit(Gate g) {
    if (dry_) return;
    if (sink_) {
      sink_->write(g);
    } else {
      gates_out_.push_back(std::move(g));
    }
  }
  // A gate held by the reader, copied only where it is kept.
  void emit_held(std::vector<Gate>* out, const Gate& g) {
    if (out) {
      out->push_back(g);
    } else if (sink_) {
      sink_->write(g);
    } else {
      gates_out_.push_back(g);
    }
  }

 public:
  // Streams the main circuit's gates to `sink` (definitions before their
  // first call) instead of collecting them; `dry`: emits nothing at all,
  // only checks the program and finds its inputs.
  void stream_to(ReadWriteConsumer* sink, bool dry) {
    sink_ = sink;
    dry_ = dry;
  }
  // Runs the program to its end: the inputs, outputs and wire count.
  DBResult<Unit> run_stream(Arity* inputs);
  // Reads the declarations that open the program (the version line,
  // includes, registers and gate definitions), up to its first statement
  // that makes gates, and returns the inputs declared so far. `rest`: the
  // text of the main file from that statement on, or nothing when that
  // statement is in an included file.
  Arity run_header(std::optional<std::string_view>* rest);

 private:
  std::string* recording_ = nullptr;  // the text of a definition being read
  bool recorded_word_ = false;        // its last token ends in a word or ')'
  ReadWriteConsumer* sink_ = nullptr;
  bool dry_ = false;
  std::vector<double> eval_stack_;
  // Scratch space of one statement, kept from statement to statement so
  // that reading one allocates nothing.
  struct PendingOp {
    OpKind kind;
    int precedence;  // 0: an opening parenthesis
    bool function = false;
    int line = 0, column = 0;
  };
  std::vector<PendingOp> pending_ops_;
  Expr expr_;
  std::vector<double> values_;
  std::vector<Arg> args_, bit_args_;
  // The gate records handed to the consumer, refilled gate after gate.
  Gate held_gate_ = QGate{};
  Gate held_rot_ = QRot{};
  // Names looked up last: gates (by a small hash of the name; emptied when
  // a definition or an include may change what a name stands for) and the
  // register of the last argument.
  struct CachedGate {
    std::string_view name;  // the standard table's or the definition's own text
    Symbol symbol;
  };
  std::array<CachedGate, 32> gate_cache_{};
  std::string_view cached_register_name_;
  const Register* cached_register_ = nullptr;
  // The interned record names of the standard gates (by table index) and of
  // opaque definitions (by definition), made on first use.
  std::vector<InternedName> std_names_;
  std::vector<InternedName> opaque_names_;
  std::vector<const Register*> regs_;
  std::vector<std::int64_t> elems_;
  std::vector<Wire> wires_;
  std::size_t built_ = 0;  // pending_ entries whose subroutines exist
  bool building_ = false;  // build_bodies runs: it takes new entries itself

  const QasmIncludeReader& includes_;
  std::vector<Lexer> sources_;
  bool qelib_ = false;
  QasmVersionLine version_line_ = QasmVersionLine::Required;
  static constexpr std::size_t max_include_depth = 64;
  static constexpr int max_includes = 1000;
  int include_count_ = 0;

  std::unordered_map<std::string_view, Symbol> gates_;
  std::vector<GateDef> defs_;
  std::vector<std::unique_ptr<std::string>> names_;  // keys of gates_ for user gates

  std::unordered_map<std::string_view, Register> registers_;
  // The registers' names, which the maps above and below refer to: a name
  // declared in an included file outlives that file's text.
  std::deque<std::string> register_names_;
  RegisterTable register_table_;
  std::vector<QubitState> qubits_;
  std::vector<std::optional<Wire>> cbits_;
  std::unordered_map<Wire, std::int64_t> collapsed_on_;  // bit wire -> qubit

  std::vector<Gate> gates_out_;
  Arity inputs_;
  Wire next_wire_ = 0;

  // Subroutines to define: (definition, parameter values).
  std::vector<std::pair<int, std::vector<double>>> pending_;
  std::unordered_set<std::string> instantiated_;  // "name\0shape"
  static constexpr std::size_t max_bodies = std::size_t{1} << 17;
  static constexpr std::size_t max_body_gates = std::size_t{1} << 22;
  std::size_t body_gates_ = 0;
};

}  // namespace zemble::qasm
