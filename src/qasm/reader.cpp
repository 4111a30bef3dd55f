// The statements of an OpenQASM program (the entry points are in
// streams.cpp).
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "parser.hpp"
#include "zemble/core/interrupt.hpp"
#include "zemble/core/text.hpp"
#include "zemble/qasm/program.hpp"

namespace zemble::qasm {

// The candidates are the standard gates visible under the current include state (qelib_) and every
// user definition read so far; NearestName picks the hint.
std::string Reader::suggestion(std::string_view name) const {
  NearestName nearest(name);
  for (const QasmGate& g : qasm_gates()) {
    if (find_qasm_gate(g.name, qelib_)) nearest.consider(g.name);
  }
  for (const GateDef& def : defs_) nearest.consider(def.name);
  return nearest.hint();
}

// Reads the version line, then statements until peek() reports End, which it does only once every
// included file has been popped. The gates collected in gates_out_ become the main circuit, and
// build_bodies then fills bc.subroutines.
BCircuit Reader::run() {
  version();
  InterruptPoller poll;
  while (peek().kind != Tok::End) {
    poll.step();
    statement();
  }
  BCircuit bc;
  Arity outputs = program_outputs(qubits_, cbits_);
  bc.circuit.inputs = std::move(inputs_);
  bc.circuit.gates = std::move(gates_out_);
  bc.circuit.outputs = std::move(outputs);
  bc.circuit.wire_count = next_wire_;
  build_bodies(&bc.subroutines);
  return bc;
}

// The same loop as run, but it returns no gates, since emit sends them to the sink set by
// stream_to. Only the outputs (qubits not left collapsed, and bits that hold a wire), the wire
// count and, when asked, a copy of the inputs are returned.
DBResult<Unit> Reader::run_stream(Arity* inputs) {
  version();
  InterruptPoller poll;
  while (peek().kind != Tok::End) {
    poll.step();
    statement();
  }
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

// Declarations are read while the next token is a keyword flagged as a declaration. A gate
// application, measure, reset, barrier, if, or any token that is not an identifier stops the loop
// without being consumed.
Arity Reader::run_header(std::optional<std::string_view>* rest) {
  version();
  for (;;) {
    const Token& t = peek();
    if (t.kind != Tok::Ident) break;
    const Keyword* k = keyword(t.text);
    if (!k || !k->declaration) break;
    statement();
  }
  // peek() pops the included files that have run out, so the size test tells whether the statement
  // that stopped the loop lies in the main file.
  peek();
  if (sources_.size() == 1) {
    *rest = sources_.back().rest();
  } else {
    rest->reset();
  }
  return inputs_;
}

void Reader::version() {
  const Token& t = peek();
  const bool present = t.kind == Tok::Ident && t.text == "OPENQASM";
  // A program without the line is read as 2.0 when the caller says so.
  if (!present && version_line_ == QasmVersionLine::Optional) return;
  if (!present) expected("'OPENQASM 2.0;'");
  next();
  const Token v = peek();
  if (v.kind != Tok::Number) expected("a version number");
  next();
  // Any version from 2.0 up to but not including 3.0 is accepted; 3 or 1.0 is refused, at the
  // number.
  if (v.value < 2.0 || v.value >= 3.0) {
    fail(v,
         "OpenQASM version " + std::string(v.text) + " is not supported (only 2.0 is)");
  }
  expect_symbol(";");
}

const Reader::Keyword* Reader::keyword(std::string_view w) {
  // A gate's name is compared only with the keywords of its first letter.
  static constexpr Keyword keywords[] = {
      {"include", true, [](Reader& r) { r.include(); }},
      {"qreg", true, [](Reader& r) { r.declare_register(true); }},
      {"creg", true, [](Reader& r) { r.declare_register(false); }},
      {"gate", true, [](Reader& r) { r.gate_definition(false); }},
      {"opaque", true, [](Reader& r) { r.gate_definition(true); }},
      {"if", false, [](Reader& r) { r.conditional(); }},
      {"measure", false, [](Reader& r) { r.measure(); }},
      {"reset", false, [](Reader& r) { r.reset(); }},
      {"barrier", false, [](Reader& r) { r.barrier(); }},
  };
  // w comes from an identifier token, so w[0] exists; the first-letter test skips the full
  // comparison for most gate names.
  for (const Keyword& k : keywords) {
    if (k.word[0] == w[0] && k.word == w) return &k;
  }
  return nullptr;
}

// Keywords are dispatched through the table. Any other identifier is read as a gate application
// with no extra controls, and an OPENQASM after the first statement is refused.
void Reader::statement() {
  const Token t = peek();
  if (t.kind != Tok::Ident) expected("a statement");
  const std::string_view w = t.text;
  if (const Keyword* k = keyword(w)) return k->read(*this);
  if (w == "OPENQASM") fail(t, "the OPENQASM line must be the first statement");
  application({});
}

void Reader::include() {
  const Token path = include_path();
  const std::string written(path.text);
  gate_cache_ = {};  // the include may make names known
  // The standard include file is not read: setting qelib_ makes find_qasm_gate see its gates,
  // which is why the cache was emptied first.
  if (written == "qelib1.inc") {
    qelib_ = true;
    return;
  }
  // A NUL is shown as \0, so the message itself holds none.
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
  // The stack holds the main file and every include still being read, so a file that includes
  // itself, directly or through others, is refused. Names are compared after qasm_include_path has
  // resolved them.
  for (const auto& source : sources_) {
    if (source.file() == file) {
      fail(path, "file \"" + utf8_sanitize(file) + "\" includes itself");
    }
  }
  // Depth is checked before the file is read. include_count_ counts every include of the program,
  // nested or not, except qelib1.inc, which returned earlier.
  if (sources_.size() > max_include_depth) {
    fail(path,
         "includes are nested more than " + std::to_string(max_include_depth) + " deep");
  }
  if (++include_count_ > max_includes) {
    fail(path, "more than " + std::to_string(max_includes) + " files are included");
  }
  std::string text;
  try {
    // Errors from the include reader are reported at the file name, in the including source.
    text = includes_(written, from);
  } catch (const Error& e) {
    fail(path, e.what());
  }
  // A file that is no include file (a system file, a document of another
  // kind) is refused as a whole, at the include: its content is not echoed
  // in a message about its first word.
  const auto not_an_include = [&] {
    fail(path, "file \"" + utf8_sanitize(file) +
                   "\" is not an OpenQASM include file (it does not begin with a "
                   "declaration or a statement)");
  };
  check_utf8(text, file);
  // The text moves into a unique_ptr before the view is taken. Moving that pointer into the Lexer
  // leaves the characters in place, so the view stays valid after this function returns.
  auto owned = std::make_unique<std::string>(std::move(text));
  const std::string_view view = *owned;
  try {
    // The Lexer reads its first token when it is built, so a file whose first bytes form no token
    // fails here.
    sources_.emplace_back(file, view, std::move(owned));
  } catch (const Error&) {
    not_an_include();  // its first token cannot be read
  }
  const Token& first = sources_.back().peek();
  // An empty file is accepted; otherwise its first word must be a keyword, the version line, or a
  // gate name known at this point. A refused file is popped before the error, so the error is
  // reported in the including source.
  const bool opens = first.kind == Tok::End ||
                     (first.kind == Tok::Ident &&
                      (keyword(first.text) || first.text == "OPENQASM" ||
                       gates_.count(first.text) || find_qasm_gate(first.text, qelib_)));
  if (!opens) {
    sources_.pop_back();
    not_an_include();
  }
}

void Reader::declare_register(bool quantum) {
  next();
  const Token name = expect_ident("a register name");
  expect_symbol("[");
  const Token size_at = peek();
  const std::int64_t size = expect_index("a register size");
  expect_symbol("]");
  expect_symbol(";");
  // registers_ holds quantum and classical registers alike, so a creg cannot reuse a qreg's name.
  if (registers_.count(name.text)) {
    fail(name, "register '" + std::string(name.text) + "' is declared twice");
  }
  if (size <= 0) fail(size_at, "a register needs at least one element");
  // Registers are held element by element: a size beyond any real device is
  // refused before it is allocated.
  constexpr std::int64_t max_elements = max_register_elements;
  // held counts the qubits and bits of every register so far, which caps the total at four times
  // the per-register limit.
  const std::int64_t held = static_cast<std::int64_t>(qubits_.size() + cbits_.size());
  if (size > max_elements || held + size > 4 * max_elements) {
    fail(size_at, "register size " + std::to_string(size) + " is too large (at most " +
                      std::to_string(max_elements) + " elements per register and " +
                      std::to_string(4 * max_elements) + " in all)");
  }
  Register r;
  r.quantum = quantum;
  r.size = size;
  // A deque never moves its strings when it grows, so held_name stays valid for registers_ and
  // register_table_ even after the text of the declaring include is gone.
  const std::string_view held_name = register_names_.emplace_back(name.text);
  // The declaration is kept as a comment, with a label per qubit: the
  // writer declares the same registers.
  const RegisterDeclaration declared{quantum, std::string(name.text), size};
  if (quantum) {
    // Qubits are numbered across all quantum registers: a register's first element follows the
    // last element of the one declared before it.
    r.first = static_cast<std::int64_t>(qubits_.size());
    register_table_.add(true, r.first, held_name);
    std::vector<Wire> wires;
    for (std::int64_t i = 0; i < size; ++i) {
      const Wire w = new_wire();
      // Each qubit gets a fresh wire, which is a circuit input; wires only increase, so the hint
      // at the end is where each one lands.
      inputs_.emplace_hint(inputs_.end(), w, Wiretype::Qbit);
      qubits_.push_back({w, false});
      // In a dry run no comment is emitted, so the wire list is not built.
      if (!dry_) wires.push_back(w);
    }
    if (!dry_) emit(declaration_comment(declared, wires));
  } else {
    if (!dry_) emit(declaration_comment(declared, {}));
    r.first = static_cast<std::int64_t>(cbits_.size());
    register_table_.add(false, r.first, held_name);
    // A bit has no wire until a measurement writes it; an unwritten bit stays nullopt and is no
    // output.
    cbits_.resize(cbits_.size() + static_cast<std::size_t>(size));
  }
  registers_.emplace(held_name, r);
}

// Example: after qreg q[2]; qreg r[3];, qubit 3 is the element r[1].
std::string Reader::element_name(bool quantum, std::int64_t index) const {
  const auto [name, at] = register_table_.element_of(quantum, index);
  return element_text(name, at);
}

void Reader::label(Wire w, bool quantum, std::int64_t index) {
  if (dry_) return;
  const auto [name, at] = register_table_.element_of(quantum, index);
  emit(element_label(w, name, at));
}

// No parentheses and "()" both give an empty list; the expressions may use the definition's
// parameter names.
std::vector<Expr> Reader::parameter_list(const ParamNames& params) {
  std::vector<Expr> list;
  if (!at_symbol("(")) return list;
  next();
  if (at_symbol(")")) {
    next();
    return list;
  }
  for (;;) {
    expression(params, list.emplace_back());
    if (at_symbol(",")) {
      next();
      continue;
    }
    expect_symbol(")");
    return list;
  }
}

void Reader::parameter_values(std::vector<double>& out) {
  out.clear();
  if (!at_symbol("(")) return;
  next();
  if (at_symbol(")")) {
    next();
    return;
  }
  for (;;) {
    // Constant expressions only: they have no parameter names and are evaluated at once; expr_ is
    // reused from statement to statement.
    expression({}, expr_);
    out.push_back(value_of(expr_, {}, nullptr));
    if (at_symbol(",")) {
      next();
      continue;
    }
    expect_symbol(")");
    return;
  }
}

double Reader::value_of(const Expr& e, const std::vector<double>& params,
                        const GateDef* def) {
  const Evaluation v = evaluate(e, params, eval_stack_);
  if (!v.failed) return v.value;
  // The location is that of the operation that failed: in the definition's file when a body is
  // evaluated, otherwise in the current source.
  std::string message = (def ? def->file : sources_.back().file()) + ":" +
                        std::to_string(v.failed->line) + ":" +
                        std::to_string(v.failed->column) + ": " + v.why;
  if (def) {
    message += " in gate '" + def->name + "' applied with parameters " +
               parameter_list_text(params);
  }
  throw Error(message);
}

// Reads at least one argument: an identifier with an optional integer index, kept with its
// position for later errors.
void Reader::argument_list(std::vector<Arg>& args) {
  args.clear();
  for (;;) {
    const Token name = expect_ident("a qubit or register");
    Arg a{name.text, std::nullopt, name.line, name.column};
    if (at_symbol("[")) {
      next();
      a.index = expect_index("an index");
      expect_symbol("]");
    }
    args.push_back(a);
    if (!at_symbol(",")) return;
    next();
  }
}

// Example: the tokens after 'gate', g ( theta ) a { rz ( theta ) a ; }, build "gate g(theta) a {
// rz(theta) a; }". A space goes between two words or after ')', before and after '{', after ';',
// and before '}' unless one is already there.
void Reader::record(const Token& t) {
  std::string& r = *recording_;
  const bool word = t.kind == Tok::Ident || t.kind == Tok::Number;
  const bool symbol = t.kind == Tok::Symbol;
  if ((word && recorded_word_) || (symbol && t.text == "{") ||
      (symbol && t.text == "}" && !r.empty() && r.back() != ' '))
    r += ' ';
  r += t.text;
  if (symbol && (t.text == "{" || t.text == ";")) r += ' ';
  recorded_word_ = word || (symbol && t.text == ")");
}

void Reader::gate_definition(bool opaque) {
  next();
  std::string form = "gate ";
  recorded_word_ = false;
  // The keyword was consumed before recording began, so form is seeded with "gate "; every token
  // from the name on passes through record, and an opaque definition records nothing.
  recording_ = opaque ? nullptr : &form;
  const Token name = expect_ident("a gate name");
  // A definition may take the name of a standard gate (exporters define
  // gates that older include files lack); it then stands for that name.
  if (gates_.count(name.text)) {
    fail(name, "gate '" + std::string(name.text) + "' is already defined");
  }
  // The built-in gates are the language's own: a program may define a gate
  // of the standard include file anew, never U or CX.
  if (find_qasm_gate(name.text, false)) {
    fail(name,
         "gate '" + std::string(name.text) + "' is built in and cannot be redefined");
  }
  // Names are looked up by hashing: a definition may have many.
  ParamNames params;
  if (at_symbol("(")) {
    next();
    if (!at_symbol(")")) {
      for (;;) {
        const Token p = expect_ident("a parameter name");
        // Parameter and qubit names map to their positions; emplace does not replace an existing
        // key, so a repeated name fails.
        if (!params.emplace(p.text, static_cast<int>(params.size())).second)
          fail(p, "parameter '" + std::string(p.text) + "' is listed twice");
        if (!at_symbol(",")) break;
        next();
      }
    }
    expect_symbol(")");
  }
  ParamNames formals;
  for (;;) {
    const Token q = expect_ident("a qubit argument name");
    if (!formals.emplace(q.text, static_cast<int>(formals.size())).second)
      fail(q, "qubit argument '" + std::string(q.text) + "' is listed twice");
    if (!at_symbol(",")) break;
    next();
  }
  GateDef def;
  def.name = std::string(name.text);
  def.file = sources_.back().file();
  def.where =
      def.file + ":" + std::to_string(name.line) + ":" + std::to_string(name.column);
  def.params = static_cast<int>(params.size());
  def.qubits = static_cast<int>(formals.size());
  def.opaque = opaque;
  if (opaque) {
    expect_symbol(";");
  } else {
    expect_symbol("{");
    // Example of the marks: in body gate 0 a first use of formal a sets used[a] to 1, and a second
    // use in the same gate finds 1 and fails. In gate 1 the expected mark is 2, so no mark is ever
    // cleared.
    std::vector<int> used(formals.size(), 0);
    while (!at_symbol("}")) {
      const Token t = peek();
      if (t.kind != Tok::Ident) expected("a gate application or '}'");
      BodyCall bcall;
      // A barrier in a body becomes a call with no callee; its arguments are read and not kept.
      if (t.text == "barrier") {
        next();
        bcall.barrier = true;
      } else {
        // A user definition shadows a standard gate of the same name, since gates_ is searched
        // first.
        auto sym = gates_.find(t.text);
        const QasmGate* std =
            sym == gates_.end() ? find_qasm_gate(t.text, qelib_) : nullptr;
        // The definition enters gates_ only after its body is read, so without this test a call to
        // itself would be reported as an unknown gate.
        if (t.text == name.text) {
          fail(t, "gate '" + std::string(t.text) + "' uses itself");
        }
        if (!std && sym == gates_.end())
          fail(t, "unknown gate '" + std::string(t.text) + "'" + suggestion(t.text));
        next();
        const int nparams = std ? std->parameters
                                : defs_[static_cast<std::size_t>(sym->second.def)].params;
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
            std ? -1 - static_cast<int>(std - qasm_gates().data()) : sym->second.def;
        const Token first_arg = peek();
        std::vector<Arg>& args = args_;
        argument_list(args);
        // A wrong qubit count is reported at the first argument.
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
          const auto found = formals.find(a.name);
          if (found == formals.end()) {
            sources_.back().fail_at(
                a.line, a.column, "unknown qubit argument '" + std::string(a.name) + "'");
          }
          // Marked by the number of the body's gate: no scan of the gate's
          // other arguments, however many it has.
          int& mark = used[static_cast<std::size_t>(found->second)];
          if (mark == static_cast<int>(def.body.size()) + 1) {
            sources_.back().fail_at(
                a.line, a.column,
                "qubit argument '" + std::string(a.name) + "' is used twice in one gate");
          }
          mark = static_cast<int>(def.body.size()) + 1;
          bcall.args.push_back(found->second);
        }
        expect_symbol(";");
        def.body.push_back(std::move(bcall));
        continue;
      }
      argument_list(args_);
      expect_symbol(";");
      def.body.push_back(std::move(bcall));
    }
    next();
    recording_ = nullptr;
    // The text is kept only when the definition has parameters and its body calls only standard
    // gates or barriers; otherwise def.form stays empty.
    const bool standard_only =
        std::all_of(def.body.begin(), def.body.end(),
                    [](const BodyCall& c) { return c.barrier || c.callee < 0; });
    if (def.params > 0 && standard_only) def.form = std::move(form);
  }
  // The name is held in its own heap string, so the string_view key in gates_ stays valid as
  // names_ grows.
  names_.push_back(std::make_unique<std::string>(def.name));
  gates_.emplace(*names_.back(), Symbol{nullptr, static_cast<int>(defs_.size())});
  defs_.push_back(std::move(def));
  gate_cache_ = {};  // the name may have stood for a standard gate
}

// The slot comes from the length and the first and last bytes: "cx" gives 2*7 + 99*3 + 120 = 431,
// slot 15. A slot holds one name, a colliding name replaces it, and a name that is not found is
// not cached.
Symbol Reader::lookup_gate(std::string_view name) {
  const std::size_t slot =
      (name.size() * 7 + static_cast<unsigned char>(name.front()) * 3 +
       static_cast<unsigned char>(name.back())) %
      gate_cache_.size();
  CachedGate& cached = gate_cache_[slot];
  // An empty cached name marks an unused slot.
  if (!cached.name.empty() && cached.name == name) return cached.symbol;
  Symbol sym;
  if (auto it = gates_.find(name); it != gates_.end()) {
    sym = it->second;
    cached = {it->first, sym};
  } else if (const QasmGate* std = find_qasm_gate(name, qelib_)) {
    sym.std = std;
    cached = {std->name, sym};
  }
  return sym;
}

const Register& Reader::register_of(const Arg& a, bool quantum) {
  // Arguments name one register after another mostly: the last one found is
  // tried first.
  if (cached_register_ && a.name == cached_register_name_ &&
      cached_register_->quantum == quantum &&
      (!a.index || *a.index < cached_register_->size))
    return *cached_register_;
  // On a miss the name, the kind and the index are checked in turn. The fast path above repeats
  // the kind and index tests, so a cache hit never skips an error.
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
  // Pointers to unordered_map elements survive later insertions, so the cached pointer stays valid
  // as more registers are declared.
  cached_register_name_ = it->first;
  cached_register_ = &it->second;
  return it->second;
}

// The elements of each argument, one row of elems_ per application:
// registers of one size are applied element by element, single elements are
// repeated. Arguments are qubits, but for the second one when `all_quantum`
// is false (a measurement's bit).
std::int64_t Reader::broadcast(const Arg* args, std::size_t count, bool all_quantum) {
  // Example: after qreg q[3]; qreg r[2];, the arguments q, r[1] give n = 3 and the rows (0, 4),
  // (1, 4), (2, 4), r's first element being qubit 3. With no whole register, n stays 1 and there
  // is one row.
  std::int64_t n = 1;
  const Arg* sized = nullptr;
  regs_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const Register& r = register_of(args[i], all_quantum || i == 0);
    regs_.push_back(&r);
    if (args[i].index) continue;
    // Every whole register must have the size of the first one met; the error names both
    // registers.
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
    for (std::size_t i = 0; i < count; ++i) {
      elems_.push_back(regs_[i]->first + (args[i].index ? *args[i].index : k));
    }
  }
  return n;
}

void Reader::application(const Controls& extra) {
  const Token name = take();
  const Symbol sym = lookup_gate(name.text);
  if (!sym.std && sym.def < 0) {
    std::string hint;
    // A standard-library gate used without including qelib1.inc gets that advice instead of a
    // nearest-name guess.
    if (!qelib_ && find_qasm_gate(name.text, true)) hint = " (include \"qelib1.inc\")";
    if (hint.empty()) hint = suggestion(name.text);
    fail(name, "unknown gate '" + std::string(name.text) + "'" + hint);
  }
  const int nparams =
      sym.std ? sym.std->parameters : defs_[static_cast<std::size_t>(sym.def)].params;
  const int nqubits =
      sym.std ? sym.std->qubits : defs_[static_cast<std::size_t>(sym.def)].qubits;
  std::vector<double>& params = values_;
  parameter_values(params);
  if (static_cast<int>(params.size()) != nparams) {
    fail(name, "gate '" + std::string(name.text) + "' takes " + std::to_string(nparams) +
                   " parameters, found " + std::to_string(params.size()));
  }
  const Token first_arg = peek();
  std::vector<Arg>& args = args_;
  argument_list(args);
  if (static_cast<int>(args.size()) != nqubits) {
    fail(first_arg, "gate '" + std::string(name.text) + "' takes " +
                        std::to_string(nqubits) + " qubits, found " +
                        std::to_string(args.size()));
  }
  expect_symbol(";");
  const std::int64_t rows = broadcast(args.data(), args.size(), true);
  std::vector<Wire>& wires = wires_;
  const std::size_t k = args.size();
  // Within a row each element may appear only once: cx q[0], q with q of size 2 fails on row 0,
  // which is (0, 0).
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
    // A null out emits into the main circuit; extra carries a conditional's bit controls onto
    // every gate.
    call(nullptr, sym, params, wires.data(), wires.size(), extra);
  }
}

void Reader::measure() {
  next();
  std::vector<Arg>& q = args_;
  argument_list(q);
  // measure takes exactly one argument on each side of '->'.
  if (q.size() != 1) expected("'->'");
  expect_symbol("->");
  std::vector<Arg>& c = bit_args_;
  argument_list(c);
  if (c.size() != 1) expected("';'");
  expect_symbol(";");
  // A whole register is measured into a whole register, one qubit into one
  // bit; a mix would silently measure many qubits into one bit, or one
  // qubit into many.
  if (q[0].index.has_value() != c[0].index.has_value()) {
    sources_.back().fail_at(
        c[0].line, c[0].column,
        q[0].index ? "one qubit is measured into the whole register '" +
                         std::string(c[0].name) + "'; name one bit of it"
                   : "the whole register '" + std::string(q[0].name) +
                         "' is measured into one bit; measure it into a register, or "
                         "measure one qubit");
  }
  // The bit joins the qubit in one list so that broadcast pairs them; all_quantum false makes it
  // look up the second argument as a bit register.
  q.push_back(c[0]);
  const std::int64_t rows = broadcast(q.data(), 2, false);
  const std::vector<std::int64_t> elems = elems_;
  for (std::int64_t row = 0; row < rows; ++row) {
    const std::int64_t* list = elems.data() + 2 * row;
    const Wire wq = qubit_wire(list[0]);
    // The measured qubit's wire becomes the bit's wire: any wire the bit held before is released,
    // and the qubit is marked collapsed onto that wire.
    emit(QMeas{wq});
    label(wq, false, list[1]);
    auto& bit = cbits_[static_cast<std::size_t>(list[1])];
    if (bit) release_cbit_wire(*bit);
    bit = wq;
    qubits_[static_cast<std::size_t>(list[0])].collapsed = true;
    // collapsed_on_ maps the bit wire back to the qubit it was measured from.
    collapsed_on_[wq] = list[0];
  }
}

void Reader::reset() {
  next();
  std::vector<Arg>& q = args_;
  argument_list(q);
  if (q.size() != 1) expected("';'");
  expect_symbol(";");
  const std::int64_t rows = broadcast(q.data(), 1, true);
  const std::vector<std::int64_t> elems = elems_;
  for (std::int64_t row = 0; row < rows; ++row) {
    const std::int64_t* list = elems.data() + row;
    QubitState& s = qubits_[static_cast<std::size_t>(list[0])];
    // A collapsed qubit's wire belongs to its bit, which keeps it, and only the link back to the
    // qubit is dropped. Otherwise the old qubit wire ends with a discard.
    if (s.collapsed) {
      collapsed_on_.erase(s.wire);  // the bit stays; the qubit starts anew
    } else {
      emit(QDiscard{s.wire});
    }
    // The qubit restarts on a fresh wire set to 0, labelled with its element so that the writer
    // names it.
    const Wire w = new_wire();
    emit(QInit{false, w, false});
    label(w, true, list[0]);
    s = {w, false};
  }
}

void Reader::barrier() {
  next();
  std::vector<Arg>& args = args_;
  argument_list(args);
  expect_symbol(";");
  // Only checks that each argument names a quantum register, with any index in range; the barrier
  // then adds one comment and touches no wire.
  for (const Arg& a : args) register_of(a, true);
  emit(barrier_comment());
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
  // The value may need no more bits than the register holds: with creg c[2], 3 fits and 4 (three
  // bits) fails; zero always passes.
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
  // One control per element: c[i] must equal bit i of the value, with the lowest bit at element 0;
  // if (c==2) on c[2] needs c[0] = 0 and c[1] = 1.
  for (std::int64_t i = 0; i < r.size; ++i) {
    const bool bit = mpz_tstbit(n.get_mpz_t(), static_cast<mp_bitcnt_t>(i)) != 0;
    controls.push_back({cbit_wire(r.first + i), bit});
  }
  // The statement after the condition is read as a gate application that carries these controls.
  application(controls);
}

}  // namespace zemble::qasm
