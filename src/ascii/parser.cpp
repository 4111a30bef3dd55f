#include "parser.hpp"

#include <sys/mman.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "zemble/ascii/printer.hpp"
#include "zemble/core/interrupt.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"

namespace zemble::ascii_detail {

namespace {

// How much of the rest of a line an error message quotes, in characters.
constexpr std::size_t quoted_limit = 32;

// The largest wire number a document may mention: the wire count, one more,
// must still be a 64-bit integer.
constexpr Wire max_wire_number = std::numeric_limits<Wire>::max() - 1;

// Whether `word` is the keyword; the comparison of a known length compiles
// to a few instructions, where a general one calls memcmp.
template <std::size_t N>
bool is_keyword(std::string_view word, const char (&keyword)[N]) {
  return word.size() == N - 1 && std::memcmp(word.data(), keyword, N - 1) == 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The offset of the first byte of `s` that does not start a well-formed UTF-8
// sequence. Runs of ASCII are skipped eight bytes at a time, since documents
// are mostly ASCII.
std::optional<std::size_t> first_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    while (s.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i == s.size()) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    utf8_next(s, i);
    // A lead byte at or above 0x80 that decodes to one byte is not the start
    // of a well-formed sequence.
    if (i - start == 1) return start;
  }
  return std::nullopt;
}

// Asks the kernel to back a large buffer that is about to be filled with huge
// pages. A gate record takes a few hundred bytes, so the gate list of a big
// document takes hundreds of megabytes, and faulting them in 4 KiB pages
// costs more than reading the text. Only a hint: failures are ignored.
void advise_huge_pages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  if (bytes < 4 * huge) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = (start + bytes) & ~(huge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// The control names of str's escapes with the codes they stand for. The
// three-letter names come first so that "\SOH" reads as SOH and not as SO
// followed by H (str writes the latter as "\SO\&H").
struct NamedEscape {
  std::string_view name;
  char code;
};
constexpr NamedEscape named_escapes[] = {
    {"NUL", 0},   {"SOH", 1},  {"STX", 2},  {"ETX", 3},  {"EOT", 4},  {"ENQ", 5},
    {"ACK", 6},   {"DLE", 16}, {"DC1", 17}, {"DC2", 18}, {"DC3", 19}, {"DC4", 20},
    {"NAK", 21},  {"SYN", 22}, {"ETB", 23}, {"CAN", 24}, {"SUB", 26}, {"ESC", 27},
    {"DEL", 127}, {"SO", 14},  {"SI", 15},  {"EM", 25},  {"FS", 28},  {"GS", 29},
    {"RS", 30},   {"US", 31},  {"a", 7},    {"b", 8},    {"t", 9},    {"n", 10},
    {"v", 11},    {"f", 12},   {"r", 13},   {"\"", '"'}, {"\\", '\\'}};

}  // namespace

// ---------------------------------------------------------------- errors

void AsciiParser::fail_line(std::size_t line, const std::string& what) const {
  throw Error(errmsg_(std::to_string(line) + ": " + what));
}

// Fails at the current position: what was expected, and the rest of the
// line as what was found.
void AsciiParser::fail(std::string_view expected) const {
  std::string found;
  if (p_ == end_) {
    found = "end of line";
  } else {
    const std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
    std::size_t i = 0;
    for (std::size_t n = 0; n < quoted_limit && i < rest.size(); ++n) utf8_next(rest, i);
    found = str_text(rest.substr(0, i));
    if (i < rest.size()) found += "...";
  }
  fail_line(line_, "expected " + std::string(expected) + ", found " + found);
}

void AsciiParser::fail_at_end(std::string_view expected) const {
  fail_line(line_ + 1, "expected " + std::string(expected) + ", found end of document");
}

void AsciiParser::check_utf8() const {
  const auto bad = first_invalid_utf8(text_);
  if (!bad) return;
  std::size_t line = 1;
  for (std::size_t i = 0; i < *bad; ++i) line += text_[i] == '\n';
  static constexpr char hex[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(text_[*bad]);
  fail_line(line, std::string("expected UTF-8 text, found the byte 0x") + hex[b >> 4] +
                      hex[b & 15] + " that does not start a UTF-8 character");
}

// ---------------------------------------------------------------- lines

// Moves to the next line; false at the end of the text.
bool AsciiParser::next_line() {
  if (pos_ >= text_.size()) return false;
  const char* begin = text_.data() + pos_;
  const std::size_t left = text_.size() - pos_;
  const void* nl = std::memchr(begin, '\n', left);
  const std::size_t len =
      nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - begin) : left;
  p_ = begin;
  end_ = begin + len;
  // Files edited on other systems: a CR before the line end and blanks at
  // the end of a line are not part of it.
  while (end_ != p_ && (end_[-1] == '\r' || end_[-1] == ' ' || end_[-1] == '\t')) --end_;
  pos_ += len + 1;
  ++line_;
  return true;
}

// The number of lines from the next one up to the first line that begins
// with "Outputs: " (or the end of the text).
std::size_t AsciiParser::lines_before_outputs() const {
  std::size_t n = 0;
  for (std::size_t i = pos_; i < text_.size(); ++n) {
    if (text_.size() - i >= 9 && std::memcmp(text_.data() + i, "Outputs: ", 9) == 0)
      break;
    const std::size_t nl = text_.find('\n', i);
    if (nl == std::string_view::npos) break;
    i = nl + 1;
  }
  return n;
}

// Moves to the next line that is not a comment; outside a gate list empty
// lines are skipped too.
bool AsciiParser::next_content_line(bool in_gate_list) {
  while (next_line()) {
    if (p_ != end_ && *p_ == '#') continue;
    if (p_ == end_ && !in_gate_list) continue;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- tokens

// Whether the rest of the line starts with `s`.
bool AsciiParser::at(std::string_view s) const {
  if (static_cast<std::size_t>(end_ - p_) < s.size()) return false;
  // The literals are short: a plain loop beats a call of memcmp.
  for (std::size_t i = 0; i < s.size(); ++i)
    if (p_[i] != s[i]) return false;
  return true;
}

// Skips `s` when the rest of the line starts with it.
bool AsciiParser::lit(std::string_view s) {
  if (!at(s)) return false;
  p_ += s.size();
  return true;
}

void AsciiParser::expect(std::string_view s) {
  if (!lit(s)) fail(str_text(s));
}

void AsciiParser::expect_end() {
  if (p_ != end_) fail("end of line");
}

Wire AsciiParser::wire() {
  Wire w = 0;
  const auto r = std::from_chars(p_, end_, w);
  if (r.ec != std::errc() || w > max_wire_number)
    fail("a wire number (an integer below 9223372036854775807)");
  p_ = r.ptr;
  if (w > current_->max_wire) current_->max_wire = w;
  return w;
}

bool AsciiParser::bit() {
  if (p_ != end_ && (*p_ == '0' || *p_ == '1')) return *p_++ == '1';
  fail("\"0\" or \"1\"");
}

// Skips a run of digits; false when there is none.
bool AsciiParser::digits() {
  const char* start = p_;
  while (p_ != end_ && is_digit(*p_)) ++p_;
  return p_ != start;
}

// A parameter in the num form: positional d.d or scientific d.de[-]d, with
// an optional "-". NaN and the infinities have a num form too, but no gate
// means anything with them: they are refused where they are read.
double AsciiParser::num() {
  const char* start = p_;
  lit("-");
  if (at("NaN") || at("Infinity")) {
    p_ = start;
    fail("a finite number (such as 0.5 or 1.0e-2)");
  }
  bool ok = digits() && lit(".") && digits();
  if (ok && lit("e")) {
    lit("-");
    ok = digits();
  }
  double x = 0;
  if (ok) {
    const auto r = std::from_chars(start, p_, x);
    ok = r.ec == std::errc() && r.ptr == p_;
  }
  if (!ok) {
    p_ = start;
    fail("a finite number (such as 0.5 or 1.0e-2)");
  }
  return x;
}

// A quoted text in the str form, decoded to UTF-8.
std::string AsciiParser::str() {
  expect("\"");
  std::string out;
  for (;;) {
    const char* run = p_;
    while (p_ != end_ && *p_ != '"' && *p_ != '\\' &&
           (static_cast<unsigned char>(*p_) >= 128 || (*p_ >= 32 && *p_ < 127)))
      ++p_;
    out.append(run, p_);
    if (p_ == end_) fail("the closing \" of a quoted text");
    if (*p_ == '"') {
      ++p_;
      return out;
    }
    if (*p_ != '\\') fail("a character of a quoted text or an escape");
    const char* escape = p_++;
    if (p_ != end_ && is_digit(*p_)) {
      std::uint32_t code = 0;
      while (p_ != end_ && is_digit(*p_)) {
        code = code * 10 + static_cast<std::uint32_t>(*p_++ - '0');
        if (code > 0x10FFFF) break;
      }
      if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        p_ = escape;
        fail("a numeric escape of a Unicode character (at most 1114111, no surrogate)");
      }
      append_utf8(out, code);
      continue;
    }
    if (lit("&")) continue;
    bool named = false;
    for (const auto& e : named_escapes) {
      if (lit(e.name)) {
        out += e.code;
        named = true;
        break;
      }
    }
    if (!named) {
      p_ = escape;
      fail("an escape of a quoted text (such as \\\", \\n, \\NUL, \\955, \\&)");
    }
  }
}

// A list of wires between `open` and `close`, separated by `separator`;
// may be empty.
std::vector<Wire> AsciiParser::wires(std::string_view open, std::string_view separator,
                                     std::string_view close) {
  expect(open);
  std::vector<Wire> ws;
  if (lit(close)) return ws;
  do ws.push_back(wire());
  while (lit(separator));
  expect(close);
  return ws;
}

std::vector<Wire> AsciiParser::wirelist() { return wires("(", ",", ")"); }

// " with controls=[+0, -3c]" or nothing. Each control's mark is kept for
// the check against the tracked wire kinds.
Controls AsciiParser::controls() {
  Controls cs;
  if (!lit(" with controls=[")) return cs;
  if (lit("]")) return cs;
  do {
    Signed s;
    if (lit("+")) {
      s.sign = true;
    } else if (lit("-")) {
      s.sign = false;
    } else {
      fail("\"+\" or \"-\" before a control wire");
    }
    s.value = wire();
    current_->marks.push_back(lit("c"));
    cs.push_back(s);
  } while (lit(", "));
  expect("]");
  return cs;
}

bool AsciiParser::nocontrol() { return lit(" with nocontrol"); }

// ---------------------------------------------------------------- gates

// Appends a gate of kind G to the current gate list and returns it, so that
// a line is parsed straight into its place: a gate record is large, and
// moving it in costs as much as parsing a short line.
template <class G>
G& AsciiParser::fresh() {
  return std::get<G>(current_->gates.emplace_back(std::in_place_type<G>));
}

// What QGate and QRot lines share after the bracket: the inverse mark, the
// targets, the generalized controls, the controls and the no-control flag.
template <class G>
void AsciiParser::named_gate_rest(G& g) {
  g.inverse = lit("*");
  g.targets = wirelist();
  if (at(";")) g.generalized_controls = wires("; [", ",", "]");
  g.controls = controls();
  g.no_control = nocontrol();
}

void AsciiParser::qgate() {
  auto& g = fresh<QGate>();
  expect("[");
  g.name = str();
  expect("]");
  named_gate_rest(g);
}

void AsciiParser::qrot() {
  auto& g = fresh<QRot>();
  expect("[");
  g.name = str();
  expect(",");
  g.parameter = num();
  expect("]");
  named_gate_rest(g);
}

void AsciiParser::gphase() {
  auto& g = fresh<GPhase>();
  expect("() with t=");
  g.t = num();
  g.controls = controls();
  g.no_control = nocontrol();
  if (p_ != end_) g.anchors = wires(" with anchors=[", ", ", "]");
}

void AsciiParser::cnot() {
  auto& g = fresh<CNot>();
  expect("(");
  g.target = wire();
  expect(")");
  g.controls = controls();
  g.no_control = nocontrol();
}

void AsciiParser::cgate() {
  expect("[");
  std::string name = str();
  expect("]");
  const bool inverse = lit("*");
  expect("(");
  const Wire output = wire();
  std::vector<Wire> inputs;
  while (lit(",")) inputs.push_back(wire());
  expect(")");
  const bool no_control = nocontrol();
  if (inverse) {
    fresh<CGateInv>() = CGateInv{std::move(name), output, std::move(inputs), no_control};
  } else {
    fresh<CGate>() = CGate{std::move(name), output, std::move(inputs), no_control};
  }
}

void AsciiParser::cswap() {
  auto& g = fresh<CSwap>();
  expect("(");
  g.first = wire();
  expect(",");
  g.second = wire();
  expect(")");
  g.controls = controls();
  g.no_control = nocontrol();
}

// QPrep, QUnprep, QMeas, QDiscard, CDiscard: "(wire)", then the no-control
// flag for the gates that have one.
template <class G>
void AsciiParser::wire_gate() {
  auto& g = fresh<G>();
  expect("(");
  g.wire = wire();
  expect(")");
  if constexpr (requires { g.no_control; }) g.no_control = nocontrol();
}

// QInit, CInit, QTerm, CTerm, DTerm: the value, "(wire)", then the
// no-control flag for the gates that have one.
template <class G>
void AsciiParser::valued_gate() {
  auto& g = fresh<G>();
  g.value = bit();
  expect("(");
  g.wire = wire();
  expect(")");
  if constexpr (requires { g.no_control; }) g.no_control = nocontrol();
}

void AsciiParser::subroutine_call() {
  SubroutineCall g;
  if (lit("(x")) {
    const char* start = p_;
    lit("-");
    if (!digits()) fail("a repetition count");
    g.repetitions.count = mpz_class(std::string(start, p_), 10);
    expect(")");
  }
  expect("[");
  g.subroutine.name = str();
  expect(", shape ");
  g.subroutine.shape = str();
  expect("]");
  g.inverse = lit("*");
  expect(" ");
  g.input_wires = wirelist();
  if (!lit("()")) g.output_wires = wires(" -> (", ",", ")");
  g.controls = controls();
  g.no_control = nocontrol();
  fresh<Subroutine>() = Subroutine(std::move(g));
}

void AsciiParser::comment() {
  auto& g = fresh<Comment>();
  expect("[");
  g.text = str();
  expect("]");
  g.inverse = lit("*");
  expect("(");
  if (!lit(")")) {
    do {
      const Wire w = wire();
      expect(":");
      g.labels.emplace_back(w, str());
    } while (lit(", "));
    expect(")");
  }
}

void AsciiParser::gate() {
  const char* start = p_;
  while (p_ != end_ && is_letter(*p_)) ++p_;
  const std::string_view word(start, static_cast<std::size_t>(p_ - start));
  // By length first, so that a line costs one or two comparisons.
  switch (word.size()) {
    case 4:
      if (is_keyword(word, "QRot")) return qrot();
      if (is_keyword(word, "CNot")) return cnot();
      break;
    case 5:
      if (is_keyword(word, "QGate")) return qgate();
      if (is_keyword(word, "CGate")) return cgate();
      if (is_keyword(word, "CSwap")) return cswap();
      if (is_keyword(word, "QPrep")) return wire_gate<QPrep>();
      if (is_keyword(word, "QInit")) return valued_gate<QInit>();
      if (is_keyword(word, "CInit")) return valued_gate<CInit>();
      if (is_keyword(word, "QTerm")) return valued_gate<QTerm>();
      if (is_keyword(word, "CTerm")) return valued_gate<CTerm>();
      if (is_keyword(word, "QMeas")) return wire_gate<QMeas>();
      if (is_keyword(word, "DTerm")) return valued_gate<DTerm>();
      break;
    case 6:
      if (is_keyword(word, "GPhase")) return gphase();
      break;
    case 7:
      if (is_keyword(word, "QUnprep")) return wire_gate<QUnprep>();
      if (is_keyword(word, "Comment")) return comment();
      break;
    case 8:
      if (is_keyword(word, "QDiscard")) return wire_gate<QDiscard>();
      if (is_keyword(word, "CDiscard")) return wire_gate<CDiscard>();
      break;
    case 10:
      if (is_keyword(word, "Subroutine")) return subroutine_call();
      break;
  }
  p_ = start;
  fail("a gate line or \"Outputs: \"");
}

// ---------------------------------------------------------------- circuits

// "HEADER: 0:Qbit, 1:Cbit" or "HEADER: none"; the wires in list order.
void AsciiParser::arity_line(std::string_view header, std::vector<Wire>& ws,
                             Arity& arity) {
  expect(header);
  if (!lit("none")) {
    do {
      const char* start = p_;
      const Wire w = wire();
      expect(":");
      Wiretype t = Wiretype::Qbit;
      if (lit("Cbit")) {
        t = Wiretype::Cbit;
      } else if (!lit("Qbit")) {
        fail("\"Qbit\" or \"Cbit\"");
      }
      if (!arity.emplace(w, t).second) {
        p_ = start;
        fail("each wire listed once");
      }
      ws.push_back(w);
    } while (lit(", "));
  }
  expect_end();
}

// The current line is the circuit's "Inputs:" line; reads it, the gate list
// and the "Outputs:" line.
void AsciiParser::read_circuit(PendingCircuit& c) {
  current_ = &c;
  const bool streamed = streamed_main(c);
  c.input_wires.clear();
  c.inputs.clear();
  c.output_wires.clear();
  c.outputs.clear();
  arity_line("Inputs: ", c.input_wires, c.inputs);
  if (streamed) {
    if (main_mode_ == MainMode::Check) main_check_.emplace(c.inputs);
    main_marks_ = 0;
  } else {
    // Room for every line up to the "Outputs:" line, so that the gate list
    // is built in place instead of being moved as it grows: a gate record
    // is large, and a big document would otherwise move hundreds of
    // megabytes.
    const std::size_t lines = lines_before_outputs();
    c.gates.reserve(lines);
    advise_huge_pages(c.gates.data(), lines * sizeof(Gate));
    c.gate_lines.reserve(lines);
  }
  InterruptPoller poll;
  for (;;) {
    poll.step();
    if (!next_content_line(true)) fail_at_end("a gate line or \"Outputs: \"");
    if (p_ == end_) {
      c.gates.emplace_back(QGate{"trace", false, {}, {}, {}, false});
    } else if (at("Subroutine: ") || at("Inputs: ")) {
      // A section or circuit starts where this one has not ended: say what
      // is missing rather than reading the line as a gate.
      fail("a gate line or \"Outputs: \"");
    } else if (at("Outputs: ")) {
      c.outputs_line = line_;
      arity_line("Outputs: ", c.output_wires, c.outputs);
      if (streamed && main_mode_ == MainMode::Check) check_outputs(c, *main_check_);
      return;
    } else {
      gate();
      expect_end();
    }
    c.gate_lines.push_back(line_);
    if (streamed) pass_main_gate(c);
  }
}

// The current line is "Subroutine: ..."; reads the section's header lines
// and its body.
void AsciiParser::read_section() {
  auto& c = circuits_.emplace_back();
  c.header_line = line_;
  expect("Subroutine: ");
  c.id.name = str();
  expect_end();
  if (!next_content_line(false)) fail_at_end("\"Shape: \"");
  expect("Shape: ");
  c.id.shape = str();
  expect_end();
  if (!next_content_line(false)) fail_at_end("\"Controllable: \"");
  expect("Controllable: ");
  if (lit("no")) {
    c.controllable = ControllableFlag::NoCtl;
  } else if (lit("yes")) {
    c.controllable = ControllableFlag::AllCtl;
  } else if (lit("classically")) {
    c.controllable = ControllableFlag::OnlyClassicalCtl;
  } else {
    fail("\"no\", \"yes\" or \"classically\"");
  }
  expect_end();
  const auto [it, fresh] = sections_.emplace(c.id, circuits_.size() - 1);
  if (!fresh)
    fail_line(c.header_line,
              "expected one section per subroutine, found a second section of " +
                  ascii_of_boxid(c.id) + " (the first is at line " +
                  std::to_string(circuits_[it->second].header_line) + ")");
  if (!next_content_line(false)) fail_at_end("\"Inputs: \"");
  read_circuit(c);
}

// ---------------------------------------------------------------- checks

// Gives a call the arities and controllability of the called subroutine's
// section, matching wires by position.
void AsciiParser::resolve_call(Subroutine& resolved, std::size_t line) const {
  SubroutineCall call = *resolved;
  const auto it = sections_.find(call.subroutine);
  if (it == sections_.end())
    fail_line(line, "expected a section in this document for the called subroutine " +
                        ascii_of_boxid(call.subroutine) + ", found none");
  const PendingCircuit& def = circuits_[it->second];
  const auto match = [&](const char* what, const std::vector<Wire>& ws,
                         const std::vector<Wire>& def_ws, const Arity& def_arity) {
    if (ws.size() != def_ws.size())
      fail_line(line, "expected " + std::to_string(def_ws.size()) + " " + what +
                          " wires in the call of " + ascii_of_boxid(call.subroutine) +
                          " (as its section at line " + std::to_string(def.header_line) +
                          " lists), found " + std::to_string(ws.size()));
    Arity arity;
    for (std::size_t i = 0; i < ws.size(); ++i)
      arity.insert_or_assign(ws[i], def_arity.at(def_ws[i]));
    return arity;
  };
  call.input_arity = match("input", call.input_wires, def.input_wires, def.inputs);
  call.output_arity = match("output", call.output_wires, def.output_wires, def.outputs);
  // Each run after the first takes the outputs of the one before: a call
  // that runs more than once has outputs of the kinds of its inputs, in
  // order. (A call run no times is written with any body: it stands for no
  // gate.)
  if (call.repetitions.count > 1) {
    std::string found;
    if (def.input_wires.size() != def.output_wires.size()) {
      found = std::to_string(def.input_wires.size()) + " inputs and " +
              std::to_string(def.output_wires.size()) + " outputs";
    } else {
      for (std::size_t i = 0; i < def.input_wires.size() && found.empty(); ++i) {
        const Wiretype in = def.inputs.at(def.input_wires[i]);
        const Wiretype out = def.outputs.at(def.output_wires[i]);
        if (in != out) {
          found = "input " + std::to_string(i + 1) + " a " +
                  (in == Wiretype::Qbit ? "Qbit" : "Cbit") + " and output " +
                  std::to_string(i + 1) + " a " +
                  (out == Wiretype::Qbit ? "Qbit" : "Cbit");
        }
      }
    }
    if (!found.empty())
      fail_line(line, "expected the outputs of a call repeated " +
                          call.repetitions.count.get_str() +
                          " times to be of the kinds of its inputs, found " + found +
                          " in the section of " + ascii_of_boxid(call.subroutine) +
                          " at line " + std::to_string(def.header_line));
  }
  call.controllable = def.controllable;
  resolved = Subroutine(std::move(call));
}

void AsciiParser::fail_mark(std::size_t line, const Signed& s, bool marked) const {
  const std::string plain = (s.sign ? "+" : "-") + std::to_string(s.value);
  fail_line(line, "expected the control \"" + plain + (marked ? "" : "c") + "\" (wire " +
                      std::to_string(s.value) + (marked ? " is not" : " is") +
                      " a bit wire at this point), found \"" + plain +
                      (marked ? "c" : "") + "\"");
}

// Fills in subroutine calls, checks every control mark against the wire
// kinds tracked along the gate list, as the printer tracks them, and checks
// that the wires of every gate and of the "Outputs:" line are alive with
// the right kind (WireCheck).
void AsciiParser::check_circuit(PendingCircuit& c) const {
  WireCheck check(c.inputs);
  std::size_t mark = 0;
  for (std::size_t i = 0; i < c.gates.size(); ++i)
    check_gate(c, check, mark, c.gates[i], c.gate_lines[i]);
  check_outputs(c, check);
}

// Checks one gate of a circuit (at `line`), whose control marks start at
// c.marks[mark].
void AsciiParser::check_gate(const PendingCircuit& c, WireCheck& check, std::size_t& mark,
                             Gate& gate, std::size_t line) const {
  if (auto* call = std::get_if<Subroutine>(&gate)) resolve_call(*call, line);
  if (const Controls* controls = controls_of(gate)) {
    for (const Signed& s : *controls) {
      const bool marked = c.marks[mark++];
      const auto kind = check.kind(s.value);
      if (kind && marked != (*kind == Wiretype::Cbit)) fail_mark(line, s, marked);
    }
  }
  if (const auto problem = check.gate(gate)) fail_line(line, problem->text());
}

void AsciiParser::check_outputs(const PendingCircuit& c, const WireCheck& check) const {
  for (const Wire w : c.output_wires)
    if (const auto problem = check.output(w, c.outputs.at(w)))
      fail_line(c.outputs_line, "expected " + problem->expected +
                                    " in \"Outputs: \", found " + problem->found);
}

Circuit AsciiParser::finish(PendingCircuit& c) {
  return Circuit{std::move(c.inputs), std::move(c.gates), std::move(c.outputs),
                 c.max_wire + 1};
}

TypedSubroutine AsciiParser::make_definition(PendingCircuit& c) {
  TypedSubroutine def;
  def.input_shape = c.id.shape;
  def.controllable = c.controllable;
  def.body.input_wires = std::move(c.input_wires);
  def.body.output_wires = std::move(c.output_wires);
  def.body.circuit = finish(c);
  return def;
}

}  // namespace zemble::ascii_detail
