#include "zemble/qasm/reader.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <sys/stat.h>

#include "gates.hpp"
#include "zemble/text.hpp"

namespace zemble {

namespace {

using qasm::StdGate;
using qasm::StdKind;

// ---------------------------------------------------------------------------
// Tokens.

enum class Tok { Ident, Number, String, Symbol, End };

struct Token {
  Tok kind = Tok::End;
  std::string_view text;  // the token as written (a string without its quotes)
  double value = 0;       // a number's value
  bool integer = false;   // a number written without point or exponent
  int line = 1;
  int column = 1;
};

void check_utf8(std::string_view text, const std::string& file) {
  if (auto bad = utf8_first_invalid(text)) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < *bad; ++i) line += text[i] == '\n';
    throw Error(file + ":" + std::to_string(line) + ": the text is not valid UTF-8");
  }
}

std::string describe(const Token& t) {
  switch (t.kind) {
    case Tok::Ident:
      return "'" + std::string(t.text) + "'";
    case Tok::Number:
      return "the number " + std::string(t.text);
    case Tok::String:
      return "the string \"" + utf8_sanitize(t.text) + "\"";
    case Tok::Symbol:
      return "'" + std::string(t.text) + "'";
    case Tok::End:
      return "the end of the file";
  }
  return "?";
}

// One source file, cut into tokens on demand. The text is owned when it was
// read from an include.
class Lexer {
 public:
  Lexer(std::string file, std::string_view text, std::unique_ptr<std::string> owned = {})
      : file_(std::move(file)), owned_(std::move(owned)), text_(owned_ ? *owned_ : text) {
    advance();
  }

  const Token& peek() const { return current_; }
  Token next() {
    Token t = current_;
    advance();
    return t;
  }
  const std::string& file() const { return file_; }

  [[noreturn]] void fail_at(int line, int column, const std::string& what) const {
    throw Error(file_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                what);
  }

 private:
  void advance();
  void skip_blanks();

  std::string file_;
  std::unique_ptr<std::string> owned_;
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::size_t line_start_ = 0;
  Token current_;
};

bool ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether a decimal number ("12.5e-3", digits, point, exponent) is below 1:
// its first significant digit lies after the point once the exponent is
// applied. A number without significant digits is 0.
bool below_one(std::string_view s) {
  const std::size_t e = s.find_first_of("eE");
  const std::string_view mantissa = s.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::size_t i = e + 1;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    for (; i < s.size(); ++i) {
      exponent = std::min<long long>(exponent * 10 + (s[i] - '0'), 1LL << 40);
    }
    if (negative) exponent = -exponent;
  }
  // The number lies in [10^(place-1), 10^place) * 10^exponent.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return true;
  const long long place = first < point ? static_cast<long long>(point - first)
                                        : -static_cast<long long>(first - point - 1);
  return place + exponent <= 0;
}

void Lexer::skip_blanks() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '\n') {
      ++line_;
      line_start_ = ++pos_;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++pos_;
    } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
      const int line = line_;
      const int column = static_cast<int>(pos_ - line_start_) + 1;
      pos_ += 2;
      for (;;) {
        if (pos_ + 1 >= text_.size())
          fail_at(line, column, "comment is not closed by */");
        if (text_[pos_] == '*' && text_[pos_ + 1] == '/') {
          pos_ += 2;
          break;
        }
        if (text_[pos_] == '\n') {
          ++line_;
          line_start_ = pos_ + 1;
        }
        ++pos_;
      }
    } else {
      break;
    }
  }
}

void Lexer::advance() {
  skip_blanks();
  Token t;
  t.line = line_;
  t.column = static_cast<int>(pos_ - line_start_) + 1;
  if (pos_ >= text_.size()) {
    t.kind = Tok::End;
    current_ = t;
    return;
  }
  const std::size_t start = pos_;
  const char c = text_[pos_];
  if (ident_start(c)) {
    while (pos_ < text_.size() && ident_char(text_[pos_])) ++pos_;
    t.kind = Tok::Ident;
  } else if (digit(c) ||
             (c == '.' && pos_ + 1 < text_.size() && digit(text_[pos_ + 1]))) {
    bool integer = true;
    while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      integer = false;
      ++pos_;
      while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      std::size_t p = pos_ + 1;
      if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
      if (p < text_.size() && digit(text_[p])) {
        integer = false;
        pos_ = p;
        while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
      }
    }
    t.kind = Tok::Number;
    t.integer = integer;
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    auto [ptr, ec] = std::from_chars(first, last, t.value);
    if (ec == std::errc::result_out_of_range) {
      // Out of range either way: a number below the smallest subnormal reads
      // as 0, the nearest double; one beyond the largest double is refused.
      if (!below_one(std::string_view(first, static_cast<std::size_t>(last - first))))
        fail_at(t.line, t.column, "number " + std::string(first, last) + " is too large");
      t.value = 0;
    } else if (ec != std::errc() || ptr != last) {
      fail_at(t.line, t.column, "malformed number " + std::string(first, last));
    }
  } else if (c == '"') {
    ++pos_;
    const std::size_t body = pos_;
    while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\n') ++pos_;
    if (pos_ >= text_.size() || text_[pos_] != '"') {
      fail_at(t.line, t.column, "string is not closed by '\"' on its line");
    }
    t.kind = Tok::String;
    t.text = text_.substr(body, pos_ - body);
    ++pos_;
    current_ = t;
    return;
  } else if ((c == '-' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '>') ||
             (c == '=' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '=')) {
    pos_ += 2;
    t.kind = Tok::Symbol;
  } else if (std::string_view("()[]{};,+-*/^").find(c) != std::string_view::npos) {
    ++pos_;
    t.kind = Tok::Symbol;
  } else {
    std::size_t i = pos_;
    const char32_t cp = utf8_next(text_, i);
    std::string shown;
    append_utf8(shown, cp);
    fail_at(t.line, t.column, "unexpected character '" + shown + "'");
  }
  t.text = text_.substr(start, pos_ - start);
  current_ = t;
}

// ---------------------------------------------------------------------------
// Parameter expressions, compiled to postfix code and evaluated on a stack.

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

// ---------------------------------------------------------------------------
// Gates known by name: a standard gate, or a user definition.

struct BodyCall {
  int callee = 0;  // index into the symbol table's entries
  std::vector<Expr> params;
  std::vector<int> args;  // formal qubit numbers
  bool barrier = false;   // a barrier: a comment, no callee
};

struct GateDef {
  std::string name;
  std::string where;  // "FILE:LINE:COLUMN" of its name, for messages
  int params = 0;
  int qubits = 0;
  bool opaque = false;
  std::vector<BodyCall> body;
};

struct Symbol {
  const StdGate* std = nullptr;  // a standard gate, or
  int def = -1;                  // a user definition (index into defs)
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

// A qubit of the program: the wire that holds it. After a measurement the
// qubit's state is the basis state of the measured bit, held on a bit wire
// (`collapsed`); it becomes a qubit wire again when it is next used as one.
struct QubitState {
  Wire wire = 0;
  bool collapsed = false;
};

std::string keep_name(std::string_view name, const std::vector<double>& params) {
  std::string s(name);
  if (params.size() == 1) return s + "(%)";
  if (params.empty()) return s;
  s += '(';
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i) s += ',';
    append_fixed(s, params[i]);
  }
  s += ')';
  return s;
}

std::string shape_of(const std::vector<double>& params) {
  if (params.empty()) return "";
  std::string s = "(";
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i) s += ',';
    append_fixed(s, params[i]);
  }
  return s + ")";
}

// Appends the gate(s) of one application of a standard gate or an opaque
// gate: targets after the gate's own controls, the extra controls `extra`
// (from an if statement) after those.
void emit_named(std::vector<Gate>& out, std::string_view name, StdKind kind, bool inverse,
                int own_controls, const std::vector<double>& params, const Wire* wires,
                std::size_t count, const Controls& extra) {
  Controls controls;
  controls.reserve(static_cast<std::size_t>(own_controls) + extra.size());
  for (int i = 0; i < own_controls; ++i) controls.push_back({wires[i], true});
  controls.insert(controls.end(), extra.begin(), extra.end());
  std::vector<Wire> targets(wires + own_controls, wires + count);
  if (kind == StdKind::Named) {
    out.push_back(QGate{
        std::string(name), inverse, std::move(targets), {}, std::move(controls), false});
  } else if (kind == StdKind::Rotation) {
    out.push_back(QRot{std::string(name),
                       inverse,
                       params[0],
                       std::move(targets),
                       {},
                       std::move(controls),
                       false});
  } else if (params.size() == 1) {
    out.push_back(QRot{keep_name(name, params),
                       false,
                       params[0],
                       std::move(targets),
                       {},
                       std::move(controls),
                       false});
  } else {
    out.push_back(QGate{keep_name(name, params),
                        false,
                        std::move(targets),
                        {},
                        std::move(controls),
                        false});
  }
}

// ---------------------------------------------------------------------------
// The parser.

class Reader {
 public:
  Reader(std::string_view text, const std::string& file,
         const QasmIncludeReader& includes)
      : includes_(includes) {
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
  Token next() {
    peek();
    return sources_.back().next();
  }
  [[noreturn]] void fail(const Token& at, const std::string& what) {
    sources_.back().fail_at(at.line, at.column, what);
  }
  [[noreturn]] void expected(const std::string& what) {
    const Token& t = peek();
    fail(t, "expected " + what + ", found " + describe(t));
  }
  bool at_symbol(std::string_view s) {
    const Token& t = peek();
    return t.kind == Tok::Symbol && t.text == s;
  }
  Token expect_symbol(std::string_view s) {
    if (!at_symbol(s)) expected("'" + std::string(s) + "'");
    return next();
  }
  Token expect_ident(const char* what) {
    if (peek().kind != Tok::Ident) expected(what);
    return next();
  }
  std::int64_t expect_index(const char* what) {
    const Token& t = peek();
    if (t.kind != Tok::Number || !t.integer) expected(what);
    if (t.value > 9.0e15)
      fail(t, std::string(what) + " " + std::string(t.text) + " is too large");
    return static_cast<std::int64_t>(next().value);
  }

  void version();
  void statement();
  void include();
  void declare_register(bool quantum);
  void gate_definition(bool opaque);
  Expr expression(const std::vector<std::string_view>& params);
  std::vector<Expr> parameter_list(const std::vector<std::string_view>& params);
  std::vector<Arg> argument_list();
  void application(const Controls& extra);
  void measure();
  void reset();
  void barrier();
  void conditional();

  // Main-circuit wires.
  Wire new_wire() { return next_wire_++; }
  const Register& register_of(const Arg& a, bool quantum);
  std::int64_t broadcast(const std::vector<Arg>& args, bool all_quantum);
  Wire qubit_wire(std::int64_t q);
  Wire cbit_wire(std::int64_t c);
  void release_cbit_wire(Wire w);
  std::string element_name(bool quantum, std::int64_t index) const;

  void call(std::vector<Gate>& out, const Symbol& sym, const std::vector<double>& params,
            const Wire* wires, std::size_t count, const Controls& extra);
  void build_bodies(Namespace* ns);
  void emit(Gate g) {
    if (dry_) return;
    if (sink_) {
      sink_->write(g);
    } else {
      gates_out_.push_back(std::move(g));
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

 private:
  ReadWriteConsumer* sink_ = nullptr;
  bool dry_ = false;
  std::vector<Gate> scratch_;
  std::vector<double> eval_stack_;
  std::vector<const Register*> regs_;
  std::vector<std::int64_t> elems_;
  std::vector<Wire> wires_;
  std::size_t built_ = 0;  // pending_ entries whose subroutines exist
  bool building_ = false;  // build_bodies runs: it takes new entries itself

  const QasmIncludeReader& includes_;
  std::vector<Lexer> sources_;
  bool qelib_ = false;
  static constexpr std::size_t max_include_depth = 64;
  static constexpr int max_includes = 1000;
  int include_count_ = 0;

  std::unordered_map<std::string_view, Symbol> gates_;
  std::vector<GateDef> defs_;
  std::vector<std::unique_ptr<std::string>> names_;  // keys of gates_ for user gates

  std::unordered_map<std::string_view, Register> registers_;
  std::vector<std::string> register_names_;
  std::vector<std::pair<std::int64_t, std::string_view>> qubit_regs_, cbit_regs_;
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

BCircuit Reader::run() {
  version();
  while (peek().kind != Tok::End) statement();
  BCircuit bc;
  Arity outputs;
  for (const auto& q : qubits_) {
    if (!q.collapsed) outputs.emplace(q.wire, Wiretype::Qbit);
  }
  for (const auto& c : cbits_) {
    if (c) outputs.emplace(*c, Wiretype::Cbit);
  }
  bc.circuit.inputs = std::move(inputs_);
  bc.circuit.gates = std::move(gates_out_);
  bc.circuit.outputs = std::move(outputs);
  bc.circuit.wire_count = next_wire_;
  build_bodies(&bc.subroutines);
  return bc;
}

DBResult<Unit> Reader::run_stream(Arity* inputs) {
  version();
  while (peek().kind != Tok::End) statement();
  DBResult<Unit> r;
  for (const auto& q : qubits_) {
    if (!q.collapsed) r.outputs.emplace(q.wire, Wiretype::Qbit);
  }
  for (const auto& c : cbits_) {
    if (c) r.outputs.emplace(*c, Wiretype::Cbit);
  }
  r.wire_count = next_wire_;
  if (inputs) *inputs = inputs_;
  return r;
}

void Reader::version() {
  const Token& t = peek();
  if (t.kind != Tok::Ident || t.text != "OPENQASM") expected("'OPENQASM 2.0;'");
  next();
  const Token v = peek();
  if (v.kind != Tok::Number) expected("a version number");
  next();
  if (v.value < 2.0 || v.value >= 3.0) {
    fail(v,
         "OpenQASM version " + std::string(v.text) + " is not supported (only 2.0 is)");
  }
  expect_symbol(";");
}

void Reader::statement() {
  const Token t = peek();
  if (t.kind != Tok::Ident) expected("a statement");
  const std::string_view w = t.text;
  if (w == "include") return include();
  if (w == "qreg") return declare_register(true);
  if (w == "creg") return declare_register(false);
  if (w == "gate") return gate_definition(false);
  if (w == "opaque") return gate_definition(true);
  if (w == "measure") return measure();
  if (w == "reset") return reset();
  if (w == "barrier") return barrier();
  if (w == "if") return conditional();
  if (w == "OPENQASM") fail(t, "the OPENQASM line must be the first statement");
  application({});
}

void Reader::include() {
  next();
  const Token path = peek();
  if (path.kind != Tok::String) expected("a file name in double quotes");
  next();
  expect_symbol(";");
  const std::string written(path.text);
  if (written == "qelib1.inc") {
    qelib_ = true;
    return;
  }
  if (written.find('\0') != std::string::npos) {
    std::string shown;
    for (char c : utf8_sanitize(written)) {
      if (c == '\0') {
        shown += "\\0";
      } else {
        shown += c;
      }
    }
    fail(path, "file name \"" + shown + "\" contains a NUL character");
  }
  // An included file is named by its path from the including file's folder,
  // so that its own includes are found beside it.
  const std::string from = sources_.back().file();
  const std::string file = qasm_include_path(written, from);
  for (const auto& source : sources_) {
    if (source.file() == file) {
      fail(path, "file \"" + utf8_sanitize(file) + "\" includes itself");
    }
  }
  if (sources_.size() > max_include_depth) {
    fail(path, "includes are nested more than " + std::to_string(max_include_depth) +
                   " deep");
  }
  if (++include_count_ > max_includes) {
    fail(path, "more than " + std::to_string(max_includes) + " files are included");
  }
  std::string text;
  try {
    text = includes_(written, from);
  } catch (const Error& e) {
    fail(path, e.what());
  }
  check_utf8(text, file);
  auto owned = std::make_unique<std::string>(std::move(text));
  const std::string_view view = *owned;
  sources_.emplace_back(file, view, std::move(owned));
}

void Reader::declare_register(bool quantum) {
  next();
  const Token name = expect_ident("a register name");
  expect_symbol("[");
  const Token size_at = peek();
  const std::int64_t size = expect_index("a register size");
  expect_symbol("]");
  expect_symbol(";");
  if (registers_.count(name.text)) {
    fail(name, "register '" + std::string(name.text) + "' is declared twice");
  }
  if (size <= 0) fail(size_at, "a register needs at least one element");
  // Registers are held element by element: a size beyond any real device is
  // refused before it is allocated.
  constexpr std::int64_t max_elements = std::int64_t{1} << 24;
  const std::int64_t held = static_cast<std::int64_t>(qubits_.size() + cbits_.size());
  if (size > max_elements || held + size > 4 * max_elements) {
    fail(size_at, "register size " + std::to_string(size) + " is too large (at most " +
                      std::to_string(max_elements) + " elements per register and " +
                      std::to_string(4 * max_elements) + " in all)");
  }
  Register r;
  r.quantum = quantum;
  r.size = size;
  register_names_.emplace_back(name.text);
  if (quantum) {
    r.first = static_cast<std::int64_t>(qubits_.size());
    qubit_regs_.emplace_back(r.first, name.text);
    for (std::int64_t i = 0; i < size; ++i) {
      const Wire w = new_wire();
      inputs_.emplace_hint(inputs_.end(), w, Wiretype::Qbit);
      qubits_.push_back({w, false});
    }
  } else {
    r.first = static_cast<std::int64_t>(cbits_.size());
    cbit_regs_.emplace_back(r.first, name.text);
    cbits_.resize(cbits_.size() + static_cast<std::size_t>(size));
  }
  registers_.emplace(name.text, r);
}

std::string Reader::element_name(bool quantum, std::int64_t index) const {
  const auto& regs = quantum ? qubit_regs_ : cbit_regs_;
  auto it = std::upper_bound(regs.begin(), regs.end(), index,
                             [](std::int64_t i, const auto& r) { return i < r.first; });
  --it;
  return std::string(it->second) + "[" + std::to_string(index - it->first) + "]";
}

Expr Reader::expression(const std::vector<std::string_view>& params) {
  // Shunting-yard with explicit stacks: no recursion, whatever the nesting.
  struct Pending {
    OpKind kind;
    int precedence;  // 0: an opening parenthesis
    bool function = false;
  };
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
  Expr out;
  std::vector<Pending> ops;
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
  return out;
}

std::vector<Expr> Reader::parameter_list(const std::vector<std::string_view>& params) {
  std::vector<Expr> list;
  if (!at_symbol("(")) return list;
  next();
  if (at_symbol(")")) {
    next();
    return list;
  }
  for (;;) {
    list.push_back(expression(params));
    if (at_symbol(",")) {
      next();
      continue;
    }
    expect_symbol(")");
    return list;
  }
}

std::vector<Arg> Reader::argument_list() {
  std::vector<Arg> args;
  for (;;) {
    const Token name = expect_ident("a qubit or register");
    Arg a{name.text, std::nullopt, name.line, name.column};
    if (at_symbol("[")) {
      next();
      a.index = expect_index("an index");
      expect_symbol("]");
    }
    args.push_back(a);
    if (!at_symbol(",")) return args;
    next();
  }
}

void Reader::gate_definition(bool opaque) {
  next();
  const Token name = expect_ident("a gate name");
  // A definition may take the name of a standard gate (exporters define
  // gates that older include files lack); it then stands for that name.
  if (gates_.count(name.text)) {
    fail(name, "gate '" + std::string(name.text) + "' is already defined");
  }
  std::vector<std::string_view> params;
  if (at_symbol("(")) {
    next();
    if (!at_symbol(")")) {
      for (;;) {
        params.push_back(expect_ident("a parameter name").text);
        if (!at_symbol(",")) break;
        next();
      }
    }
    expect_symbol(")");
  }
  std::vector<std::string_view> formals;
  for (;;) {
    const Token q = expect_ident("a qubit argument name");
    for (auto f : formals) {
      if (f == q.text)
        fail(q, "qubit argument '" + std::string(q.text) + "' is listed twice");
    }
    formals.push_back(q.text);
    if (!at_symbol(",")) break;
    next();
  }
  GateDef def;
  def.name = std::string(name.text);
  def.where = sources_.back().file() + ":" + std::to_string(name.line) + ":" +
              std::to_string(name.column);
  def.params = static_cast<int>(params.size());
  def.qubits = static_cast<int>(formals.size());
  def.opaque = opaque;
  if (opaque) {
    expect_symbol(";");
  } else {
    expect_symbol("{");
    while (!at_symbol("}")) {
      const Token t = peek();
      if (t.kind != Tok::Ident) expected("a gate application or '}'");
      BodyCall bcall;
      if (t.text == "barrier") {
        next();
        bcall.barrier = true;
      } else {
        auto sym = gates_.find(t.text);
        const StdGate* std =
            sym == gates_.end() ? qasm::find_std_gate(t.text, qelib_) : nullptr;
        if (t.text == name.text) {
          fail(t, "gate '" + std::string(t.text) + "' uses itself");
        }
        if (!std && sym == gates_.end())
          fail(t, "unknown gate '" + std::string(t.text) + "'");
        next();
        const int nparams =
            std ? std->params : defs_[static_cast<std::size_t>(sym->second.def)].params;
        const int nqubits =
            std ? std->qubits : defs_[static_cast<std::size_t>(sym->second.def)].qubits;
        bcall.params = parameter_list(params);
        if (static_cast<int>(bcall.params.size()) != nparams) {
          fail(t, "gate '" + std::string(t.text) + "' takes " + std::to_string(nparams) +
                      " parameters, found " + std::to_string(bcall.params.size()));
        }
        // Callees are recorded as symbols: a standard gate as a negative
        // number -(1 + its table index), a definition as its index.
        bcall.callee =
            std ? -1 - static_cast<int>(std - qasm::std_gates().data()) : sym->second.def;
        const Token first_arg = peek();
        const auto args = argument_list();
        if (static_cast<int>(args.size()) != nqubits) {
          fail(first_arg, "gate '" + std::string(t.text) + "' takes " +
                              std::to_string(nqubits) + " qubits, found " +
                              std::to_string(args.size()));
        }
        for (const Arg& a : args) {
          if (a.index) {
            sources_.back().fail_at(
                a.line, a.column,
                "an element of a register cannot be used inside a gate "
                "definition; use the gate's qubit arguments");
          }
          int found = -1;
          for (std::size_t i = 0; i < formals.size(); ++i) {
            if (formals[i] == a.name) found = static_cast<int>(i);
          }
          if (found < 0) {
            sources_.back().fail_at(
                a.line, a.column, "unknown qubit argument '" + std::string(a.name) + "'");
          }
          for (int b : bcall.args) {
            if (b == found) {
              sources_.back().fail_at(a.line, a.column,
                                      "qubit argument '" + std::string(a.name) +
                                          "' is used twice in one gate");
            }
          }
          bcall.args.push_back(found);
        }
        expect_symbol(";");
        def.body.push_back(std::move(bcall));
        continue;
      }
      argument_list();
      expect_symbol(";");
      def.body.push_back(std::move(bcall));
    }
    next();
  }
  names_.push_back(std::make_unique<std::string>(def.name));
  gates_.emplace(*names_.back(), Symbol{nullptr, static_cast<int>(defs_.size())});
  defs_.push_back(std::move(def));
}

const Register& Reader::register_of(const Arg& a, bool quantum) {
  auto it = registers_.find(a.name);
  if (it == registers_.end()) {
    sources_.back().fail_at(a.line, a.column,
                            "unknown register '" + std::string(a.name) + "'");
  }
  if (it->second.quantum != quantum) {
    sources_.back().fail_at(a.line, a.column,
                            std::string(quantum ? "expected a qubit register, found '"
                                                : "expected a bit register, found '") +
                                std::string(a.name) + "'");
  }
  if (a.index && *a.index >= it->second.size) {
    sources_.back().fail_at(a.line, a.column,
                            "index " + std::to_string(*a.index) +
                                " is out of range for '" + std::string(a.name) +
                                "' of size " + std::to_string(it->second.size));
  }
  return it->second;
}

// The elements of each argument, one row of elems_ per application:
// registers of one size are applied element by element, single elements are
// repeated. Arguments are qubits, but for the second one when `all_quantum`
// is false (a measurement's bit).
std::int64_t Reader::broadcast(const std::vector<Arg>& args, bool all_quantum) {
  std::int64_t n = 1;
  const Arg* sized = nullptr;
  regs_.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Register& r = register_of(args[i], all_quantum || i == 0);
    regs_.push_back(&r);
    if (args[i].index) continue;
    if (sized && r.size != n) {
      sources_.back().fail_at(args[i].line, args[i].column,
                              "register '" + std::string(args[i].name) + "' has size " +
                                  std::to_string(r.size) + ", but '" +
                                  std::string(sized->name) + "' has size " +
                                  std::to_string(n));
    }
    sized = &args[i];
    n = r.size;
  }
  elems_.clear();
  for (std::int64_t k = 0; k < n; ++k) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      elems_.push_back(regs_[i]->first + (args[i].index ? *args[i].index : k));
    }
  }
  return n;
}

Wire Reader::qubit_wire(std::int64_t q) {
  QubitState& s = qubits_[static_cast<std::size_t>(q)];
  if (s.collapsed) {
    // A qubit in the measured basis state, made from a copy of the bit.
    const Wire w = new_wire();
    emit(CInit{false, w, false});
    emit(CNot{w, {{s.wire, true}}, false});
    emit(QPrep{w, false});
    collapsed_on_.erase(s.wire);
    s = {w, false};
  }
  return s.wire;
}

Wire Reader::cbit_wire(std::int64_t c) {
  auto& w = cbits_[static_cast<std::size_t>(c)];
  if (!w) {
    w = new_wire();
    inputs_.emplace(*w, Wiretype::Cbit);
  }
  return *w;
}

void Reader::call(std::vector<Gate>& out, const Symbol& sym,
                  const std::vector<double>& params, const Wire* wires, std::size_t count,
                  const Controls& extra) {
  if (sym.std) {
    emit_named(out, sym.std->ours, sym.std->kind, sym.std->inverse, sym.std->controls,
               params, wires, count, extra);
    return;
  }
  const GateDef& def = defs_[static_cast<std::size_t>(sym.def)];
  if (def.opaque) {
    emit_named(out, def.name, StdKind::Keep, false, 0, params, wires, count, extra);
    return;
  }
  BoxId id{def.name, shape_of(params)};
  std::string key = id.name;
  key += '\0';
  key += id.shape;
  if (instantiated_.insert(std::move(key)).second) {
    // Each parameter value of a definition is a body of its own, and a body
    // may call others with new values: nested definitions can ask for
    // exponentially many bodies, so their number and size are bounded.
    body_gates_ += def.body.size();
    if (instantiated_.size() > max_bodies || body_gates_ > max_body_gates) {
      throw Error(def.where + ": gate '" + def.name +
                  "': the gate definitions need more than " + std::to_string(max_bodies) +
                  " bodies (one per gate and parameter values) or " +
                  std::to_string(max_body_gates) + " gates in bodies");
    }
    pending_.emplace_back(sym.def, params);
    // A stream defines a subroutine before its first call; a check expands
    // bodies too, so that it meets the same bounds.
    if ((sink_ || dry_) && !building_) build_bodies(nullptr);
  }
  SubroutineCall s;
  s.subroutine = std::move(id);
  s.input_wires.assign(wires, wires + count);
  for (std::size_t i = 0; i < count; ++i) s.input_arity.emplace(wires[i], Wiretype::Qbit);
  s.output_wires = s.input_wires;
  s.output_arity = s.input_arity;
  s.controls = extra;
  s.controllable = ControllableFlag::AllCtl;
  out.push_back(Subroutine(std::move(s)));
}

void Reader::application(const Controls& extra) {
  const Token name = next();
  Symbol sym;
  auto it = gates_.find(name.text);
  if (it != gates_.end()) {
    sym = it->second;
  } else if (const StdGate* std = qasm::find_std_gate(name.text, qelib_)) {
    sym.std = std;
  } else {
    std::string hint;
    if (!qelib_ && qasm::find_std_gate(name.text, true))
      hint = " (include \"qelib1.inc\")";
    fail(name, "unknown gate '" + std::string(name.text) + "'" + hint);
  }
  const int nparams =
      sym.std ? sym.std->params : defs_[static_cast<std::size_t>(sym.def)].params;
  const int nqubits =
      sym.std ? sym.std->qubits : defs_[static_cast<std::size_t>(sym.def)].qubits;
  const auto exprs = parameter_list({});
  if (static_cast<int>(exprs.size()) != nparams) {
    fail(name, "gate '" + std::string(name.text) + "' takes " + std::to_string(nparams) +
                   " parameters, found " + std::to_string(exprs.size()));
  }
  std::vector<double> params;
  params.reserve(exprs.size());
  for (const Expr& e : exprs) params.push_back(evaluate(e, {}, eval_stack_));
  const Token first_arg = peek();
  const auto args = argument_list();
  if (static_cast<int>(args.size()) != nqubits) {
    fail(first_arg, "gate '" + std::string(name.text) + "' takes " +
                        std::to_string(nqubits) + " qubits, found " +
                        std::to_string(args.size()));
  }
  expect_symbol(";");
  const std::int64_t rows = broadcast(args, true);
  std::vector<Wire>& wires = wires_;
  const std::size_t k = args.size();
  for (std::int64_t row = 0; row < rows; ++row) {
    const std::int64_t* list = elems_.data() + static_cast<std::size_t>(row) * k;
    for (std::size_t i = 0; i < k; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (list[i] == list[j]) {
          sources_.back().fail_at(
              args[i].line, args[i].column,
              "qubit " + element_name(true, list[i]) + " is used twice in one gate");
        }
      }
    }
    wires.clear();
    for (std::size_t i = 0; i < k; ++i) wires.push_back(qubit_wire(list[i]));
    scratch_.clear();
    call(scratch_, sym, params, wires.data(), wires.size(), extra);
    for (Gate& g : scratch_) emit(std::move(g));
  }
}

void Reader::release_cbit_wire(Wire w) {
  auto it = collapsed_on_.find(w);
  if (it != collapsed_on_.end()) qubit_wire(it->second);
  emit(CDiscard{w});
}

void Reader::measure() {
  next();
  const auto q = argument_list();
  if (q.size() != 1) expected("'->'");
  expect_symbol("->");
  const auto c = argument_list();
  if (c.size() != 1) expected("';'");
  expect_symbol(";");
  const std::int64_t rows = broadcast({q[0], c[0]}, false);
  const std::vector<std::int64_t> elems = elems_;
  for (std::int64_t row = 0; row < rows; ++row) {
    const std::int64_t* list = elems.data() + 2 * row;
    const Wire wq = qubit_wire(list[0]);
    emit(QMeas{wq});
    auto& bit = cbits_[static_cast<std::size_t>(list[1])];
    if (bit) release_cbit_wire(*bit);
    bit = wq;
    qubits_[static_cast<std::size_t>(list[0])].collapsed = true;
    collapsed_on_[wq] = list[0];
  }
}

void Reader::reset() {
  next();
  const auto q = argument_list();
  if (q.size() != 1) expected("';'");
  expect_symbol(";");
  const std::int64_t rows = broadcast(q, true);
  const std::vector<std::int64_t> elems = elems_;
  for (std::int64_t row = 0; row < rows; ++row) {
    const std::int64_t* list = elems.data() + row;
    QubitState& s = qubits_[static_cast<std::size_t>(list[0])];
    if (s.collapsed) {
      collapsed_on_.erase(s.wire);  // the bit stays; the qubit starts anew
    } else {
      emit(QDiscard{s.wire});
    }
    const Wire w = new_wire();
    emit(QInit{false, w, false});
    s = {w, false};
  }
}

void Reader::barrier() {
  next();
  const auto args = argument_list();
  expect_symbol(";");
  for (const Arg& a : args) register_of(a, true);
  emit(Comment{"barrier", false, {}});
}

void Reader::conditional() {
  next();
  expect_symbol("(");
  const Token name = expect_ident("a bit register");
  Arg a{name.text, std::nullopt, name.line, name.column};
  const Register& r = register_of(a, false);
  expect_symbol("==");
  const Token value = peek();
  if (value.kind != Tok::Number || !value.integer) expected("an integer");
  next();
  expect_symbol(")");
  // The value is compared exactly, read from its digits (a double would
  // round values beyond 2^53).
  const mpz_class n(std::string(value.text), 10);
  if (mpz_sizeinbase(n.get_mpz_t(), 2) > static_cast<std::size_t>(r.size) && n != 0) {
    fail(value, "value " + std::string(value.text) + " does not fit register '" +
                    std::string(name.text) + "' of size " + std::to_string(r.size));
  }
  const Token op = peek();
  if (op.kind == Tok::Ident && (op.text == "measure" || op.text == "reset")) {
    fail(op, "a conditional " + std::string(op.text) +
                 " cannot be represented (only gates can be conditioned)");
  }
  if (op.kind != Tok::Ident) expected("a gate application");
  Controls controls;
  for (std::int64_t i = 0; i < r.size; ++i) {
    const bool bit = mpz_tstbit(n.get_mpz_t(), static_cast<mp_bitcnt_t>(i)) != 0;
    controls.push_back({cbit_wire(r.first + i), bit});
  }
  application(controls);
}

// Defines the subroutine of every (definition, parameter values) that a
// call used, from a work list: a body's calls add to the list.
void Reader::build_bodies(Namespace* ns) {
  building_ = true;
  std::vector<Wire> wires;
  for (; built_ < pending_.size(); ++built_) {
    const auto [index, params] = pending_[built_];
    const GateDef& def = defs_[static_cast<std::size_t>(index)];
    Circuit body;
    for (int i = 0; i < def.qubits; ++i) body.inputs.emplace(i, Wiretype::Qbit);
    std::vector<double> values;
    for (const BodyCall& c : def.body) {
      if (c.barrier) {
        body.gates.push_back(Comment{"barrier", false, {}});
        continue;
      }
      values.clear();
      for (const Expr& e : c.params) values.push_back(evaluate(e, params, eval_stack_));
      wires.assign(c.args.begin(), c.args.end());
      Symbol sym;
      if (c.callee < 0) {
        sym.std = &qasm::std_gates()[static_cast<std::size_t>(-1 - c.callee)];
      } else {
        sym.def = c.callee;
      }
      call(body.gates, sym, values, wires.data(), wires.size(), {});
    }
    body.outputs = body.inputs;
    body.wire_count = def.qubits;
    TypedSubroutine t;
    t.body = ocircuit_of_circuit(std::move(body));
    t.input_shape = shape_of(params);
    t.output_shape = t.input_shape;
    t.controllable = ControllableFlag::AllCtl;
    BoxId id{def.name, shape_of(params)};
    if (ns) {
      ns->emplace(std::move(id), std::move(t));
    } else if (sink_) {
      sink_->subroutine(id, SharedSubroutine(std::move(t)));
    }
  }
  building_ = false;
}

}  // namespace

std::string qasm_include_path(const std::string& path, const std::string& from_file) {
  if (path.empty() || path[0] == '/') return path;
  const auto slash = from_file.rfind('/');
  if (slash == std::string::npos) return path;
  return from_file.substr(0, slash + 1) + path;
}

QasmIncludeReader qasm_file_includes() {
  return [](const std::string& path, const std::string& from) {
    const std::string full = qasm_include_path(path, from);
    const std::string shown = "included file \"" + utf8_sanitize(full) + "\"";
    // Only regular files are read: a folder, a device or a pipe would read
    // as empty or never end.
    struct stat st {};
    if (full.find('\0') != std::string::npos || ::stat(full.c_str(), &st) != 0)
      throw Error("cannot read " + shown);
    if (!S_ISREG(st.st_mode)) throw Error(shown + " is not a regular file");
    constexpr std::uintmax_t max_size = std::uintmax_t{1} << 30;
    if (static_cast<std::uintmax_t>(st.st_size) > max_size)
      throw Error(shown + " is larger than 1 GiB");
    std::ifstream in(full, std::ios::binary);
    if (!in) throw Error("cannot read " + shown);
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.gcount() != static_cast<std::streamsize>(text.size()) || in.bad())
      throw Error("reading " + shown + " failed");
    return text;
  };
}

BCircuit read_qasm(std::string_view text, const std::string& file,
                   const QasmIncludeReader& includes) {
  check_utf8(text, file);
  return Reader(text, file, includes).run();
}

DBCircuit<Unit> qasm_dbcircuit(std::string_view text, const std::string& file,
                               QasmIncludeReader includes) {
  check_utf8(text, file);
  // The first pass checks the whole program and finds the inputs, which a
  // stream must announce before its first gate.
  Arity inputs;
  {
    Reader dry(text, file, includes);
    dry.stream_to(nullptr, true);
    dry.run_stream(&inputs);
  }
  return DBCircuit<Unit>{std::move(inputs), [text, file, includes = std::move(includes)](
                                                ReadWriteConsumer& consumer) {
                           Reader reader(text, file, includes);
                           reader.stream_to(&consumer, false);
                           return reader.run_stream(nullptr);
                         }};
}

bool looks_like_qasm(std::string_view text) {
  try {
    Lexer lex("", text);
    const Token& t = lex.peek();
    return t.kind == Tok::Ident && t.text == "OPENQASM";
  } catch (const Error&) {
    return false;
  }
}

}  // namespace zemble
