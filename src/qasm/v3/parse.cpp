// The statements of an OpenQASM 3 program, read into syntax. Top-level
// statements run as soon as they are read (run.cpp).
#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <utility>

#include "reader3.hpp"
#include "zemble/core/text.hpp"
#include "zemble/qasm/program.hpp"

namespace zemble::qasm3 {

namespace {

// Constructs of the language that the reader does not read, by their
// first word, and what they are.
constexpr std::pair<std::string_view, std::string_view> refused_words[] = {
    {"while", "a while loop"},
    {"extern", "an extern declaration"},
    {"box", "a box"},
    {"delay", "a delay"},
    {"duration", "a duration variable"},
    {"stretch", "a stretch variable"},
    {"durationof", "a duration"},
    {"input", "an input declaration"},
    {"output", "an output declaration"},
    {"cal", "a calibration block"},
    {"defcal", "a calibration definition"},
    {"defcalgrammar", "a pulse grammar"},
    {"let", "an alias"},
    {"return", "a return statement"},
    {"break", "a break statement"},
    {"continue", "a continue statement"},
    {"end", "an end statement"},
    {"switch", "a switch statement"},
    {"int", "a classical variable"},
    {"uint", "a classical variable"},
    {"float", "a classical variable"},
    {"angle", "a classical variable"},
    {"bool", "a classical variable"},
    {"complex", "a classical variable"},
    {"array", "an array"},
    {"opaque", "an opaque gate (OpenQASM 2.0 only)"},
};

}  // namespace

// Records the top-level file as files_[0] and opens a lexer on its text. Unlike an included file,
// whose text is handed to its lexer in an owned buffer, this text goes in as a view with nullptr
// for the buffer. files_ and file_index_ start here and grow with each include.
Reader3::Reader3(std::string_view text, const std::string& file,
                 const QasmIncludeReader& includes)
    : includes_(includes) {
  files_.push_back(file);
  file_index_.push_back(0);
  sources_.emplace_back(file, text, nullptr, qasm::Dialect::V3);
}

// When an included file's lexer reaches End, it is dropped, so the next token comes from the file
// that included it, right after its include statement. The loop stops at the top-level source, so
// that source's End is the end of the program. file_index_ is popped together with sources_, so
// the two stay the same length. files_ is not popped, so file numbers in earlier positions keep
// naming the right file.
const Token& Reader3::peek() {
  while (sources_.back().peek().kind == Tok::End && sources_.size() > 1) {
    sources_.pop_back();
    file_index_.pop_back();
  }
  return sources_.back().peek();
}

// Builds "file:line:column: message" with at.file as an index into files_ and throws Error. It
// never returns, so callers rely on it to stop reading.
void Reader3::fail(const Where& at, const std::string& what) const {
  throw Error(files_[static_cast<std::size_t>(at.file)] + ":" + std::to_string(at.line) +
              ":" + std::to_string(at.column) + ": " + what);
}

// Used for constructs the language has but this reader rejects. Every such message ends in "is not
// supported".
void Reader3::refuse(const Token& t, const std::string& what) {
  fail(t, what + " is not supported");
}

// Walks scope_ from its newest entry back to its oldest, so the most recent declaration of a name
// wins. That is how a name declared in a body hides a program name of the same spelling. Returns
// nullptr when no entry matches.
const Name* Reader3::lookup(std::string_view name) const {
  for (auto it = scope_.rbegin(); it != scope_.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

// The name is copied into strings_ first, and the scope entry is made from that stored copy.
void Reader3::declare_name(const Token& at, std::string_view name, Name n) {
  // Inside a body a name may hide one of the program's.
  if (block_depth_ == 0 && lookup(name))
    fail(at, "'" + std::string(name) + "' is already declared");
  // Inside any body (block_depth_ > 0) no duplicate check is made, so a name may be declared twice
  // there as well as hide an outer one.
  scope_.emplace_back(strings_.emplace_back(name), n);
}

// The candidates are the standard gates visible under the current include state plus every name
// now in scope. NearestName turns the closest one into the hint text that callers append to an
// "unknown" message.
std::string Reader3::suggestion(std::string_view name) const {
  qasm::NearestName nearest(name);
  for (const QasmGate& g : qasm_gates()) {
    if (find_qasm3_gate(g.name, stdgates_)) nearest.consider(g.name);
  }
  for (const auto& [known, kind] : scope_) nearest.consider(known);
  return nearest.hint();
}

// The version line is optional: if the first word is not OPENQASM, nothing is consumed. Any number
// in [3.0, 4.0) is accepted, so 3 and 3.1 pass while 2.0 and 4 fail. The error quotes the number
// as it was written.
void Reader3::version() {
  if (!at_word("OPENQASM")) return;
  next();
  const Token v = peek();
  if (v.kind != Tok::Number) expected("a version number");
  next();
  if (v.value < 3.0 || v.value >= 4.0) {
    fail(v, "OpenQASM version " + std::string(v.text) + " is not read as OpenQASM 3");
  }
  expect_symbol(";");
}

// std::all_of is true on an empty range, so an empty body counts as unitary.
bool Reader3::all_unitary(const std::vector<Stmt>& body) {
  return std::all_of(body.begin(), body.end(), [](const Stmt& s) { return s.unitary; });
}

// The depth is raised before the check and lowered only on a normal exit. It counts both braced
// bodies and single-statement bodies. Every name declared inside is dropped on exit by shrinking
// scope_ back to its saved size, which ends the lifetime of consts and of names that hid outer
// ones.
void Reader3::block(std::vector<Stmt>& out) {
  if (++block_depth_ > max_nesting) {
    fail(peek(), "blocks are nested more than " + std::to_string(max_nesting) + " deep");
  }
  const std::size_t names = scope_.size();
  // A braced body reads statements until '}', and reaching End first reports a missing '}'.
  // Without braces a single statement is the whole body, as in `if (c == 1) x q;`.
  if (at_symbol("{")) {
    next();
    while (!at_symbol("}")) {
      if (peek().kind == Tok::End) expected("'}'");
      statement(out);
    }
    next();
  } else {
    statement(out);
  }
  scope_.resize(names);
  --block_depth_;
}

void Reader3::statement(std::vector<Stmt>& out) {
  const Token t = peek();
  if (t.kind == Tok::Symbol && t.text == "@") refuse(t, "an annotation");
  if (t.kind == Tok::Symbol && t.text == "{") refuse(t, "a bare block");
  if (t.kind == Tok::Symbol && t.text.starts_with("#"))
    refuse(t, std::string(t.text == "#pragma" ? "a pragma" : "a directive") + " ('" +
                  std::string(t.text) + "')");
  if (t.kind != Tok::Ident) expected("a statement");
  const std::string_view w = t.text;
  const bool top = block_depth_ == 0;
  auto top_only = [&](const char* what) {
    if (!top)
      fail(t, std::string(what) + " may only stand at the top level of the program");
  };
  // OPENQASM is only consumed by version() before the first statement, so meeting it here means it
  // came late.
  if (w == "OPENQASM") fail(t, "the OPENQASM line must be the first statement");
  if (w == "include") {
    top_only("an include");
    return include();
  }
  if (w == "qubit" || w == "qreg" || w == "bit" || w == "creg") {
    top_only("a declaration of qubits or bits");
    return declaration(t, out);
  }
  // Unlike qubit and bit declarations, consts may stand in bodies, where block() removes them
  // again at the end.
  if (w == "const") return const_declaration();
  if (w == "gate" || w == "def") {
    top_only(w == "gate" ? "a gate definition" : "a subroutine definition");
    return definition(w == "def");
  }
  if (w == "for") return for_loop(out);
  if (w == "if") return if_statement(out);
  if (w == "else") fail(t, "'else' without 'if'");
  if (w == "measure") {
    next();
    Stmt s;
    s.kind = Stmt::Measure;
    s.at = where(t);
    return measure_into(std::move(s), out);
  }
  // `barrier;` with no operands is accepted. reset must name at least one qubit, and the check
  // comes after the ';' has been read.
  if (w == "reset" || w == "barrier") {
    next();
    Stmt s;
    s.kind = w == "reset" ? Stmt::Reset : Stmt::Barrier;
    s.at = where(t);
    if (!at_symbol(";")) operand_list(s.qubits, true);
    expect_symbol(";");
    // Only reset is marked non-unitary, which makes an enclosing body non-unitary too. It is
    // refused in gate bodies and anywhere under a bit condition, however deeply nested.
    if (s.kind == Stmt::Reset) {
      if (in_gate_) fail(t, "a gate definition cannot reset");
      if (bit_conditions_ > 0)
        fail(t,
             "a conditional reset cannot be represented (only gates can be conditioned)");
      s.unitary = false;
      if (s.qubits.empty()) expected("a qubit");
    }
    out.push_back(std::move(s));
    return;
  }
  // Checked only after the built-in words above, and skipped when the word is a declared name. A
  // user gate called `box`, for example, is therefore still applied.
  for (const auto& [word, what] : refused_words) {
    if (w == word && !lookup(w))
      refuse(t, std::string(what) + " ('" + std::string(w) + "')");
  }
  application(out);
}

// stdgates.inc and qelib1.inc are never read. They only switch on stdgates_, which makes the
// standard gate names visible. Any other path is resolved relative to the including file. It is
// refused if that resolved path is already open anywhere on the include stack, which catches
// indirect cycles as well.
void Reader3::include() {
  const Token path = include_path();
  const std::string written(path.text);
  if (written == "stdgates.inc" || written == "qelib1.inc") {
    stdgates_ = true;
    return;
  }
  if (written.find('\0') != std::string::npos)
    fail(path, "the file name contains a NUL character");
  const std::string from = sources_.back().file();
  const std::string file = qasm_include_path(written, from);
  for (const auto& source : sources_) {
    if (source.file() == file)
      fail(path, "file \"" + utf8_sanitize(file) + "\" includes itself");
  }
  // Checked before the push, so the top-level file plus at most 64 nested includes can be open at
  // once. include_count_ counts every include over the whole program, including those that have
  // already ended.
  if (sources_.size() > 64) fail(path, "includes are nested more than 64 deep");
  if (++include_count_ > 1000) fail(path, "more than 1000 files are included");
  std::string text;
  try {
    // Errors from the include callback are rethrown with this statement's position prepended.
    text = includes_(written, from);
  } catch (const Error& e) {
    fail(path, e.what());
  }
  qasm::check_utf8(text, file);
  // The text moves into a heap buffer whose ownership passes to the new lexer, so the view stays
  // valid for as long as that lexer exists. The new file's number is its index in files_.
  auto owned = std::make_unique<std::string>(std::move(text));
  const std::string_view view = *owned;
  files_.push_back(file);
  file_index_.push_back(static_cast<int>(files_.size()) - 1);
  sources_.emplace_back(file, view, std::move(owned), qasm::Dialect::V3);
}

// Reads `qubit[n] q;` and `bit[n] c;` with the size before the name, or `qreg q[n];` and `creg
// c[n];` with the size after it. Without brackets the register is a scalar of size 1. The size
// goes through integer(), so it must be known while reading. size_at points at the size
// expression, or at the keyword when no size was written.
void Reader3::declaration(const Token& word, std::vector<Stmt>& out) {
  next();
  const bool quantum = word.text == "qubit" || word.text == "qreg";
  const bool old_style = word.text == "qreg" || word.text == "creg";
  std::int64_t size = 1;
  bool scalar = true;
  Where size_at = where(word);
  auto read_size = [&] {
    expect_symbol("[");
    Expr e;
    size_at = where(peek());
    expression(e);
    size = integer(e, "a register size");
    expect_symbol("]");
    scalar = false;
  };
  if (!old_style && at_symbol("[")) read_size();
  const Token name =
      expect_ident(quantum ? "a qubit register name" : "a bit register name");
  if (old_style && at_symbol("[")) read_size();
  // Zero and negative sizes are caught here, before the upper bounds are checked.
  if (size <= 0) fail(size_at, "a register needs at least one element");
  check_register_size(size_at, size);
  // physical_ >= 0 means some $n has already been used and has created the register named
  // physical_name. A user register may not take that name afterwards; physical_operand() checks
  // the reverse order.
  if (physical_ >= 0 && name.text == physical_name)
    fail(name, std::string("'") + physical_name +
                   "' is already declared: the physical qubits are read as it");
  Register r;
  r.name = std::string(name.text);
  r.quantum = quantum;
  r.scalar = scalar;
  r.size = size;
  // first is the count of qubits_ or cbits_ at this point. It places the register after those
  // declared before it in one flat numbering.
  r.first = static_cast<std::int64_t>(quantum ? qubits_.size() : cbits_.size());
  const int index = static_cast<int>(registers_.size());
  declare_name(name, name.text, Name{quantum ? Name::QReg : Name::CReg, index});
  registers_.push_back(std::move(r));
  // The register is made now: later statements are checked against it.
  declare_register(index);
  // A bit register may start from a bit string (`bit[2] c = "10";`) or a measurement (`bit c =
  // measure q;`). Declarations only stand at the top level, so no gate or bit condition can
  // enclose this. That is why the measurement is built directly and the checks of measure_into()
  // are not repeated.
  if (!quantum && at_symbol("=")) {
    next();
    if (peek().kind == Tok::String) {
      bit_string(take(), registers_.back());
      expect_symbol(";");
      return;
    }
    if (!at_word("measure"))
      refuse(peek(), "an initial value of bits other than a bit string or a measurement");
    const Token m = take();
    Stmt s;
    s.kind = Stmt::Measure;
    s.at = where(m);
    operand_list(s.qubits, true);
    Operand bits;
    bits.reg = index;
    bits.name = registers_.back().name;
    bits.at = where(name);
    s.bits.push_back(std::move(bits));
    s.unitary = false;
    expect_symbol(";");
    // The qubit side must be a single operand, which may be a whole register.
    if (s.qubits.size() != 1) fail(s.at, "a measurement takes one qubit or register");
    out.push_back(std::move(s));
    return;
  }
  expect_symbol(";");
}

// Applied to registers_.back(), the register just declared. For "0011" the characters are walked
// in reverse, giving bits {1,1,0,0}, so c[0] and c[1] are set. Underscores do not count towards
// the length, which must equal the register size.
void Reader3::bit_string(const Token& value, const Register& r) {
  // "0110": the first character is the last bit; '_' separates digits.
  std::vector<bool> bits;
  for (auto it = value.text.rbegin(); it != value.text.rend(); ++it) {
    if (*it == '_') continue;
    if (*it != '0' && *it != '1')
      fail(value, "a bit string holds only '0', '1' and '_', not \"" +
                      utf8_sanitize(std::string(value.text)) + "\"");
    bits.push_back(*it == '1');
  }
  if (static_cast<std::int64_t>(bits.size()) != r.size)
    fail(value, "'" + r.name + "' holds " + std::to_string(r.size) +
                    " bits, but its initial value has " + std::to_string(bits.size()));
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) set_bit(r.first + static_cast<std::int64_t>(i));
  }
}

// There are two limits: max_register_elements for one register, and four times that for the qubits
// and bits held across all registers. With limit M, four registers of M elements fit, and any
// fifth register fails. Since size is at most M when the second test runs, the sum stays far
// inside int64.
void Reader3::check_register_size(const Where& at, std::int64_t size) const {
  const auto held = static_cast<std::int64_t>(qubits_.size() + cbits_.size());
  if (size > max_register_elements || held + size > 4 * max_register_elements) {
    fail(at, "register size " + std::to_string(size) + " is too large (at most " +
                 std::to_string(max_register_elements) + " elements per register and " +
                 std::to_string(4 * max_register_elements) + " in all)");
  }
}

// Only int, uint, float, angle and bool are accepted. A bracketed width is read as an expression
// and then not used. The name is declared only after its value has been read and evaluated, so the
// expression cannot refer to the new constant.
void Reader3::const_declaration() {
  next();
  const Token type = expect_ident("a type");
  if (type.text != "int" && type.text != "uint" && type.text != "float" &&
      type.text != "angle" && type.text != "bool")
    fail(type, "a constant of type '" + std::string(type.text) + "' is not supported");
  if (at_symbol("[")) {
    next();
    Expr width;
    expression(width);
    expect_symbol("]");
  }
  const Token name = expect_ident("a constant name");
  expect_symbol("=");
  Expr e;
  expression(e);
  expect_symbol(";");
  Value v = evaluate(e);
  // std::trunc rounds toward zero: `const int x = 2.7;` stores 2, and -2.7 stores -2. bool is
  // truncated the same way, so 0.5 becomes 0. Float and angle values are marked non-integer even
  // when they are whole numbers.
  if (type.text == "int" || type.text == "uint" || type.text == "bool") {
    v = {std::trunc(v.number), true};
  } else {
    v.integer = false;
  }
  // Each constant gets a fresh env_ slot. The name, not the slot, is what goes out of scope at the
  // end of a body.
  const int slot = new_slot();
  env_[static_cast<std::size_t>(slot)] = v;
  declare_name(name, name.text, Name{Name::Const, slot});
}

// o is reset first, so a reused Operand keeps nothing from its earlier use. A $n token takes the
// physical-qubit path and is refused where a bit is expected.
void Reader3::operand(Operand& o, bool quantum) {
  o = Operand{};
  if (peek().kind == Tok::Symbol && peek().text.starts_with("$")) {
    const Token name = take();
    o.name = name.text;
    o.at = where(name);
    if (!quantum)
      fail(name, "expected a bit or register, found physical qubit '" +
                     std::string(name.text) + "'");
    return physical_operand(name, o);
  }
  const Token name = expect_ident(quantum ? "a qubit or register" : "a bit or register");
  o.name = name.text;
  o.at = where(name);
  const Name* n = lookup(name.text);
  // A definition's qubit argument is only matched in quantum context. In bit context a Formal
  // falls through to the "is not a" error.
  if (n && n->kind == Name::Formal && quantum) {
    o.formal = true;
    o.reg = n->index;
  } else if (n && (n->kind == Name::QReg || n->kind == Name::CReg)) {
    if ((n->kind == Name::QReg) != quantum)
      fail(name, std::string(quantum ? "expected a qubit register, found '"
                                     : "expected a bit register, found '") +
                     std::string(name.text) + "'");
    // Inside a definition only qubit registers are refused. Classical registers may still be
    // named, for example as measurement targets.
    if (in_definition_ && quantum)
      fail(name, "a definition may use only its own qubit arguments, not '" +
                     std::string(name.text) + "'");
    o.reg = n->index;
  } else if (n) {
    fail(name,
         "'" + std::string(name.text) + "' is not a " + (quantum ? "qubit" : "bit"));
  } else {
    fail(name, (quantum ? "unknown qubit or register '" : "unknown bit or register '") +
                   std::string(name.text) + "'" + suggestion(name.text));
  }
  operand_index(o);
}

// Handles q[i], q[a:b], q[a:s:b] and q[{a, b}]. The expressions are stored unevaluated. In the set
// form o.index stays empty and only o.set is filled.
void Reader3::operand_index(Operand& o) {
  if (!at_symbol("[")) return;
  next();
  if (at_symbol("{")) {
    // q[{a, b}]
    next();
    for (;;) {
      expression(o.set.emplace_back());
      if (!at_symbol(",")) break;
      next();
    }
    expect_symbol("}");
    expect_symbol("]");
    return;
  }
  o.index.emplace();
  expression(*o.index);
  if (at_symbol(":")) {
    next();
    o.last.emplace();
    expression(*o.last);
    if (at_symbol(":")) {
      // q[a:s:b]: what was read as the end is the step.
      next();
      o.step = std::move(o.last);
      o.last.emplace();
      expression(*o.last);
    }
  }
  if (at_symbol(",")) refuse(peek(), "an index of several dimensions");
  expect_symbol("]");
}

// "$12" gives 12. "$1x" stops before 'x' and "$" has no digits, and both are reported as
// malformed. Overflow and values at or above max_register_elements are tested first, so a huge
// number reports "beyond" rather than "malformed".
std::int64_t Reader3::physical_index(const Token& name) const {
  const std::string_view digits = name.text.substr(1);
  std::int64_t i = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
  if (ec == std::errc::result_out_of_range ||
      (ec == std::errc() && end == digits.data() + digits.size() &&
       i >= max_register_elements))
    fail(where(name), "physical qubit '" + std::string(name.text) +
                          "' lies beyond the largest register (" +
                          std::to_string(max_register_elements) + " qubits)");
  if (ec != std::errc() || end != digits.data() + digits.size())
    fail(where(name), "malformed physical qubit '" + std::string(name.text) + "'");
  return i;
}

// The first $n creates one register for all physical qubits. Its size is one more than the highest
// $n found in the text that every open source has left to read, counting this one. For example, if
// $2 is used now and $5 appears later in the text, the size is 6, covering $0..$5.
void Reader3::physical_operand(const Token& name, Operand& o) {
  if (in_definition_)
    fail(name, "a definition may use only its own qubit arguments, not '" +
                   std::string(name.text) + "'");
  const std::int64_t index = physical_index(name);
  if (physical_ < 0) {
    // The register holds $0 up to the highest physical qubit that the rest
    // of the program's text names.
    std::int64_t highest = index;
    for (const Lexer& source : sources_) {
      try {
        // A scratch lexer over each source's unread text. Errors from it are swallowed, because
        // the main reader reports them when it reaches that text.
        Lexer scan("", source.rest(), nullptr, qasm::Dialect::V3);
        for (; scan.peek().kind != Tok::End; scan.skip()) {
          const Token& t = scan.peek();
          if (t.kind == Tok::Symbol && t.text.starts_with("$"))
            highest = std::max(highest, physical_index(t));
        }
      } catch (const Error&) {
        // Text that does not read is refused when the reader reaches it.
      }
    }
    for (const Register& r : registers_) {
      if (r.name == physical_name)
        fail(name, std::string("physical qubits are read as register '") + physical_name +
                       "', which the program declares itself");
    }
    check_register_size(where(name), highest + 1);
    Register r;
    r.name = physical_name;
    r.size = highest + 1;
    r.first = static_cast<std::int64_t>(qubits_.size());
    physical_ = static_cast<int>(registers_.size());
    registers_.push_back(std::move(r));
    declare_register(physical_);
  }
  const Register& r = registers_[static_cast<std::size_t>(physical_)];
  // Any later $n at or above the register's size fails here.
  if (index >= r.size)
    fail(name,
         "physical qubit '" + std::string(name.text) +
             "' lies beyond those the program named when it first used one ($0 to $" +
             std::to_string(r.size - 1) + ")");
  o.reg = physical_;
  o.index.emplace();
  o.index->at = o.at;
  // The index is stored as an expression with a single constant, so later stages handle $n exactly
  // as an indexed register operand.
  o.index->code.push_back({XKind::Const, 0, {static_cast<double>(index), true}});
  if (at_symbol("[")) fail(peek(), "a physical qubit takes no index");
}

// Reads one or more comma-separated operands. An empty list is not accepted, since the first
// operand() reports what it expected.
void Reader3::operand_list(std::vector<Operand>& out, bool quantum) {
  for (;;) {
    operand(out.emplace_back(), quantum);
    if (!at_symbol(",")) return;
    next();
  }
}

// Serves both `measure q -> c;` (arriving with no qubits) and `c = measure q;` (arriving with bits
// and qubits filled). In the first form the arrow and target are optional, so `measure q;` is
// accepted. Measurement is refused in gate bodies and under any bit condition.
void Reader3::measure_into(Stmt s, std::vector<Stmt>& out) {
  if (in_gate_) fail(s.at, "a gate definition cannot measure");
  if (bit_conditions_ > 0)
    fail(s.at,
         "a conditional measure cannot be represented (only gates can be conditioned)");
  s.unitary = false;
  const bool arrow = s.qubits.empty();
  if (arrow) operand_list(s.qubits, true);
  if (s.qubits.size() != 1) fail(s.at, "a measurement takes one qubit or register");
  if (arrow && at_symbol("->")) {
    next();
    operand(s.bits.emplace_back(), false);
  }
  expect_symbol(";");
  out.push_back(std::move(s));
}

// The name must be unused in every enclosing scope. It is declared only after the body has been
// read, so the body cannot call its own definition.
void Reader3::definition(bool subroutine) {
  next();
  const Token name = expect_ident(subroutine ? "a subroutine name" : "a gate name");
  if (lookup(name.text))
    fail(name, "'" + std::string(name.text) + "' is already declared");
  Definition def;
  def.name = std::string(name.text);
  def.at = where(name);
  def.subroutine = subroutine;
  const std::size_t names = scope_.size();
  // Parameters and arguments are declared at depth 1, so declare_name() lets them hide program
  // names. Both go into def.order in source order, with true plus a param_slots index for a value
  // or false plus a formals index for qubits. def_call() relies on this order.
  ++block_depth_;
  auto add_param = [&](const Token& p) {
    const int slot = new_slot();
    def.param_slots.push_back(slot);
    def.order.emplace_back(true, static_cast<int>(def.param_slots.size()) - 1);
    declare_name(p, p.text, Name{Name::Param, slot});
  };
  // first is the running qubit count. For `def f(qubit[2] a, qubit b)`, a covers 0..1 and b starts
  // at 2, giving def.qubits 3.
  auto add_formal = [&](const Token& q, std::int64_t size, bool scalar) {
    for (const Register& f : def.formals) {
      if (f.name == q.text)
        fail(q, "qubit argument '" + std::string(q.text) + "' is listed twice");
    }
    Register f;
    f.name = std::string(q.text);
    f.first = def.qubits;
    f.size = size;
    f.scalar = scalar;
    def.qubits += size;
    def.order.emplace_back(false, static_cast<int>(def.formals.size()));
    declare_name(q, q.text, Name{Name::Formal, static_cast<int>(def.formals.size())});
    def.formals.push_back(std::move(f));
  };
  // Gate syntax: an optional parenthesised parameter list, then at least one scalar qubit
  // argument.
  if (!subroutine) {
    if (at_symbol("(")) {
      next();
      while (!at_symbol(")")) {
        add_param(expect_ident("a parameter name"));
        if (!at_symbol(",")) break;
        next();
      }
      expect_symbol(")");
    }
    for (;;) {
      add_formal(expect_ident("a qubit argument name"), 1, true);
      if (!at_symbol(",")) break;
      next();
    }
  } else {
    expect_symbol("(");
    while (!at_symbol(")")) {
      const Token type = expect_ident("an argument type");
      if (type.text == "qubit" || type.text == "qreg") {
        std::int64_t size = 1;
        bool scalar = true;
        if (at_symbol("[")) {
          next();
          Expr e;
          expression(e);
          size = integer(e, "a register size");
          // The size must be constant and lie in 1..1048576.
          if (size <= 0 || size > (std::int64_t{1} << 20))
            fail(e.at, "a qubit argument's size must lie in 1..2^20");
          scalar = false;
          expect_symbol("]");
        }
        add_formal(expect_ident("an argument name"), size, scalar);
      } else if (type.text == "angle" || type.text == "float" || type.text == "int" ||
                 type.text == "uint") {
        if (at_symbol("[")) {
          next();
          Expr e;
          expression(e);
          expect_symbol("]");
        }
        add_param(expect_ident("an argument name"));
      } else {
        fail(type, "a subroutine argument of type '" + std::string(type.text) +
                       "' is not supported (qubits and angle, float or int values are)");
      }
      if (!at_symbol(",")) break;
      next();
    }
    expect_symbol(")");
    if (at_symbol("->")) refuse(peek(), "a subroutine that returns a value");
  }
  if (!at_symbol("{")) expected("'{'");
  in_definition_ = true;
  in_gate_ = !subroutine;
  // block() raises the depth itself, so it is lowered first to give the body depth 1. The flags
  // make operand() refuse outer registers and make statements refuse measurement and reset in
  // gates. The resize afterwards drops the parameters and arguments, which were declared outside
  // block()'s own saved size.
  --block_depth_;
  block(def.body);
  in_definition_ = false;
  in_gate_ = false;
  scope_.resize(names);
  def.unitary = all_unitary(def.body);
  const int index = static_cast<int>(defs_.size());
  defs_.push_back(std::move(def));
  declare_name(name, name.text, Name{subroutine ? Name::Def : Name::Gate, index});
}

// Reads `for [type [width]] name in range-or-set body`. The first identifier is the type only when
// 'in' does not follow it. A type's width is read and then not used.
void Reader3::for_loop(std::vector<Stmt>& out) {
  const Token word = take();
  Stmt s;
  s.kind = Stmt::For;
  s.at = where(word);
  // The variable's type is optional: `for uint i in ...`, `for i in ...`.
  Token var = expect_ident("a loop variable");
  if (!at_word("in")) {
    if (at_symbol("[")) {
      next();
      Expr width;
      expression(width);
      expect_symbol("]");
    }
    var = expect_ident("a loop variable");
  }
  if (!at_word("in")) expected("'in'");
  next();
  // A range always ends up as values {start, step, end}. [0:4] gets a constant step 1 inserted,
  // becoming {0, 1, 4}, while [0:2:8] is kept as written.
  if (at_symbol("[")) {
    next();
    s.range = true;
    expression(s.values.emplace_back());
    expect_symbol(":");
    expression(s.values.emplace_back());
    if (at_symbol(":")) {
      next();
      expression(s.values.emplace_back());  // [start:step:end]
    } else {
      Expr one;
      one.at = s.values[0].at;
      one.code.push_back({XKind::Const, 0, {1, true}});
      s.values.insert(s.values.begin() + 1, std::move(one));
    }
    expect_symbol("]");
  } else if (at_symbol("{")) {
    next();
    s.range = false;
    for (;;) {
      expression(s.values.emplace_back());
      if (!at_symbol(",")) break;
      next();
    }
    expect_symbol("}");
  } else {
    expected("a range '[a:b]' or a set '{a, b}'");
  }
  // The variable is put straight into scope_, so declare_name()'s check is skipped and it may hide
  // any name. It is pushed before block() saves its size, so it is removed by the resize after the
  // body, not by block().
  const std::size_t names = scope_.size();
  s.slot = new_slot();
  scope_.emplace_back(strings_.emplace_back(var.text), Name{Name::Var, s.slot});
  block(s.body);
  scope_.resize(names);
  s.uses_variable = used_[static_cast<std::size_t>(s.slot)];
  s.unitary = all_unitary(s.body);
  out.push_back(std::move(s));
}

// After an optional '!', the first token decides the kind of condition. If it names a bit
// register, it is a bit condition. Otherwise the parenthesised text is a constant expression.
void Reader3::if_statement(std::vector<Stmt>& out) {
  const Token word = take();
  Stmt s;
  s.kind = Stmt::If;
  s.at = where(word);
  expect_symbol("(");
  // A condition on bits starts with a bit register (or its negation);
  // anything else is a constant condition.
  bool negated = false;
  const Token first = peek();
  Token name = first;
  if (first.kind == Tok::Symbol && first.text == "!") {
    next();
    negated = true;
    name = peek();
  }
  const Name* n = name.kind == Tok::Ident ? lookup(name.text) : nullptr;
  if (n && n->kind == Name::CReg) {
    BitCondition c;
    operand(c.bits, false);
    const Register& r = registers_[static_cast<std::size_t>(n->index)];
    // A bare whole register must be compared with '==' or '!='. A single bit such as `c[0]` or
    // `!c[0]` compares with the default value 1, and a leading '!' clears c.equal.
    c.register_whole = !c.bits.index && !r.scalar;
    if (c.bits.last || !c.bits.set.empty())
      fail(c.bits.at, "a condition on a range or set of bits is not supported");
    c.value.at = c.bits.at;
    c.value.code.push_back({XKind::Const, 0, {1, true}});
    if (!negated && (at_symbol("==") || at_symbol("!="))) {
      c.equal = at_symbol("==");
      next();
      expression(c.value);
    } else if (c.register_whole) {
      expected("'==' after a bit register");
    }
    if (negated) c.equal = false;
    s.bit_condition = std::move(c);
    s.unitary = false;
  } else {
    // The '!' has already been consumed, so the rest is read as one expression and Not is appended
    // after its code.
    if (negated) {
      // Read as a constant condition from its '!'.
      s.condition.emplace();
      s.condition->at = where(first);
      Expr inner;
      expression(inner);
      s.condition->code = std::move(inner.code);
      s.condition->code.push_back({XKind::Not, 0, {}});
    } else {
      s.condition.emplace();
      expression(*s.condition);
    }
  }
  expect_symbol(")");
  const bool on_bits = s.bit_condition.has_value();
  if (on_bits && in_gate_) fail(s.at, "a gate definition cannot test bits");
  // bit_conditions_ counts the bit-conditioned bodies being read, so measure, reset and measuring
  // subroutine calls are refused at any depth below one. A bit-conditioned if is always marked
  // non-unitary. A constant if is unitary only when both of its branches are.
  bit_conditions_ += on_bits;
  block(s.body);
  // An 'else' is taken by the innermost if whose body has just ended.
  if (at_word("else")) {
    next();
    block(s.else_body);
  }
  bit_conditions_ -= on_bits;
  if (!on_bits) s.unitary = all_unitary(s.body) && all_unitary(s.else_body);
  out.push_back(std::move(s));
}

// Reads inv, pow(k), ctrl(k) and negctrl(k), each ended by '@', then a gate application, a
// subroutine call or a measurement assignment to bits. pow must have an argument. For the other
// modifiers the argument is optional.
void Reader3::application(std::vector<Stmt>& out) {
  Stmt s;
  s.kind = Stmt::Apply;
  s.at = where(peek());
  // Modifiers, each followed by '@'.
  for (;;) {
    const Token& t = peek();
    if (t.kind != Tok::Ident) break;
    Modifier m;
    if (t.text == "inv") {
      m.kind = Modifier::Inv;
    } else if (t.text == "pow") {
      m.kind = Modifier::Pow;
    } else if (t.text == "ctrl") {
      m.kind = Modifier::Ctrl;
    } else if (t.text == "negctrl") {
      m.kind = Modifier::NegCtrl;
    } else {
      break;
    }
    m.at = where(t);
    // A modifier word that the program has declared as a name ends the modifier list and is read
    // as the callee instead.
    if (lookup(t.text)) break;  // a user's name
    next();
    if (at_symbol("(")) {
      next();
      m.arg.emplace();
      expression(*m.arg);
      expect_symbol(")");
    } else if (m.kind == Modifier::Pow) {
      expected("'(' after pow");
    }
    expect_symbol("@");
    s.modifiers.push_back(std::move(m));
  }
  const Token name = peek();
  if (name.kind != Tok::Ident) expected("a gate name");
  next();
  s.name = strings_.emplace_back(name.text);
  // gphase takes exactly one parameter and any number of qubits, including none. No arity check is
  // made.
  if (name.text == "gphase") {
    s.kind = Stmt::GPhase;
    expect_symbol("(");
    expression(s.params.emplace_back());
    expect_symbol(")");
    if (!at_symbol(";")) operand_list(s.qubits, true);
    expect_symbol(";");
    out.push_back(std::move(s));
    return;
  }
  const Name* n = lookup(name.text);
  // A bit register here begins an assignment, which only a measurement may fill.
  if (n && n->kind == Name::CReg) {
    // c = measure q; c[i] = measure q[i];
    Stmt m;
    m.kind = Stmt::Measure;
    m.at = s.at;
    Operand bits;
    bits.reg = n->index;
    bits.name = s.name;
    bits.at = where(name);
    operand_index(bits);
    expect_symbol("=");
    if (!at_word("measure"))
      refuse(peek(), "an assignment of bits other than a measurement");
    next();
    m.bits.push_back(std::move(bits));
    operand_list(m.qubits, true);
    return measure_into(std::move(m), out);
  }
  if (n && n->kind == Name::Def) {
    if (!s.modifiers.empty())
      fail(s.modifiers.front().at, "modifiers apply to gates, not to subroutine '" +
                                       std::string(name.text) + "'");
    def_call(name, defs_[static_cast<std::size_t>(n->index)], s);
    out.push_back(std::move(s));
    return;
  }
  int params = 0;
  std::int64_t qubits = 0;
  if (n && n->kind == Name::Gate) {
    const Definition& def = defs_[static_cast<std::size_t>(n->index)];
    s.callee = n->index;
    params = static_cast<int>(def.param_slots.size());
    qubits = def.qubits;
  } else if (const QasmGate* g = n ? nullptr : find_qasm3_gate(name.text, stdgates_)) {
    s.standard = true;
    s.callee = static_cast<int>(g - qasm_gates().data());
    params = g->parameters;
    qubits = g->qubits;
  } else if (n) {
    fail(name, "'" + std::string(name.text) + "' is not a gate");
  } else {
    std::string hint;
    if (!stdgates_ && find_qasm3_gate(name.text, true))
      hint = " (include \"stdgates.inc\")";
    if (hint.empty()) hint = suggestion(name.text);
    fail(name, "unknown gate '" + std::string(name.text) + "'" + hint);
  }
  if (at_symbol("(")) {
    next();
    while (!at_symbol(")")) {
      expression(s.params.emplace_back());
      if (!at_symbol(",")) break;
      next();
    }
    expect_symbol(")");
  }
  // `g q;` and `g() q;` both count as zero parameters.
  if (static_cast<int>(s.params.size()) != params) {
    fail(name, "gate '" + std::string(name.text) + "' takes " + std::to_string(params) +
                   " parameters, found " + std::to_string(s.params.size()));
  }
  const Token first_arg = peek();
  operand_list(s.qubits, true);
  expect_symbol(";");
  // The number of control qubits the modifiers add, when it is constant.
  std::int64_t controls = 0;
  for (const Modifier& m : s.modifiers) {
    if (m.kind == Modifier::Ctrl || m.kind == Modifier::NegCtrl) {
      const std::int64_t k = m.arg ? integer(*m.arg, "the number of controls") : 1;
      if (k < 1) fail(m.at, "the number of controls must be at least 1");
      controls += k;
    }
  }
  if (static_cast<std::int64_t>(s.qubits.size()) != qubits + controls) {
    fail(first_arg, "gate '" + std::string(name.text) + "' takes " +
                        std::to_string(qubits + controls) + " qubits" +
                        (controls ? " with its controls" : "") + ", found " +
                        std::to_string(s.qubits.size()));
  }
  out.push_back(std::move(s));
}

// def must be an element of defs_, since callee is found from its address.
void Reader3::def_call(const Token& name, const Definition& def, Stmt& s) {
  s.callee = static_cast<int>(&def - defs_.data());
  expect_symbol("(");
  // Arguments follow def.order, so `def f(qubit a, angle t)` is called as `f(q, 0.5)`, reading an
  // operand and then an expression. Too few arguments fail at the next ','. Too many fail at the
  // check for ')'. Each qubit argument is a single operand.
  for (std::size_t i = 0; i < def.order.size(); ++i) {
    if (i > 0) expect_symbol(",");
    if (def.order[i].first) {
      expression(s.params.emplace_back());
    } else {
      operand(s.qubits.emplace_back(), true);
    }
  }
  if (!at_symbol(")")) {
    fail(peek(), "subroutine '" + std::string(name.text) + "' takes " +
                     std::to_string(def.order.size()) + " arguments");
  }
  next();
  expect_symbol(";");
  // A subroutine whose body measures or resets makes the call non-unitary. Such a call is refused
  // in gate bodies and under bit conditions.
  if (!def.unitary) {
    if (in_gate_)
      fail(s.at,
           "a gate definition cannot call subroutine '" + def.name + "', which measures");
    if (bit_conditions_ > 0)
      fail(s.at, "a conditional call of subroutine '" + def.name +
                     "', which measures or resets, cannot be represented");
    s.unitary = false;
  }
}

}  // namespace zemble::qasm3
