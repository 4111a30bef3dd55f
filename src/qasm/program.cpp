/*
 * Turns a circuit's register bookkeeping into comments and back. A declaration becomes the text
 * "qreg name[size]" or "creg name[size]", with one label per qubit wire; an element becomes a
 * comment with empty text and one label; a barrier becomes a bare text. The parsers accept only
 * text of exactly those shapes, so a comment written here reads back as the same declaration or
 * element. The rest classifies the gates that copy bits or end wires, recognises a three-gate bit
 * copy, and rebuilds each classical register from the wire that last took each of its element
 * labels.
 */
#include "zemble/qasm/program.hpp"

#include <charconv>
#include <map>
#include <system_error>
#include <utility>

namespace zemble {

namespace {

constexpr std::string_view quantum_prefix = "qreg ";
constexpr std::string_view classical_prefix = "creg ";
constexpr std::string_view barrier_text = "barrier";

// A byte of a register name: an ASCII letter, digit or '_', or a byte of a
// letter beyond ASCII (OpenQASM 3 names may hold them).
bool identifier_char(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
         (ch >= '0' && ch <= '9') || ch == '_' || static_cast<unsigned char>(ch) >= 0x80;
}

// "name[index]" with a register name and a decimal index of at least
// `least`; nothing for any other text.
std::optional<RegisterElement> indexed(std::string_view text, std::int64_t least) {
  // Example: "c[12]" with least 0 gives name "c" and index 12. "[3]" (no name), "c[]", "c[-1]",
  // "c[3x]" and "c[3" give nothing, and so does an index below least.
  const auto open = text.find('[');
  if (open == 0 || open == std::string_view::npos || text.back() != ']')
    return std::nullopt;
  for (char ch : text.substr(0, open))
    if (!identifier_char(ch)) return std::nullopt;
  std::int64_t index = 0;
  const char* first = text.data() + open + 1;
  const char* last = text.data() + text.size() - 1;
  auto [ptr, ec] = std::from_chars(first, last, index);
  // from_chars reads a leading '-' for a signed type, so the minus sign is refused explicitly; ptr
  // != last refuses any bytes left after the digits.
  if (first == last || *first == '-' || ec != std::errc() || ptr != last || index < least)
    return std::nullopt;
  return RegisterElement{text.substr(0, open), index};
}

}  // namespace

std::string declaration_text(const RegisterDeclaration& d) {
  return std::string(d.quantum ? quantum_prefix : classical_prefix) +
         element_text(d.name, d.size);
}

std::string element_text(std::string_view name, std::int64_t index) {
  std::string s(name);
  s += '[';
  s += std::to_string(index);
  s += ']';
  return s;
}

Comment declaration_comment(const RegisterDeclaration& d,
                            const std::vector<Wire>& wires) {
  Comment c{declaration_text(d), false, {}};
  for (std::size_t i = 0; i < wires.size(); ++i)
    c.labels.emplace_back(wires[i], element_text(d.name, static_cast<std::int64_t>(i)));
  return c;
}

Comment element_label(Wire w, std::string_view name, std::int64_t index) {
  return Comment{"", false, {{w, element_text(name, index)}}};
}

Comment barrier_comment() { return Comment{std::string(barrier_text), false, {}}; }

std::optional<RegisterDeclaration> register_declaration(const Comment& c) {
  const bool quantum = c.text.starts_with(quantum_prefix);
  if (!quantum && !c.text.starts_with(classical_prefix)) return std::nullopt;
  // Both prefixes are five bytes long, so the quantum prefix's length cuts off either one; least 1
  // refuses a register of size 0.
  const auto e = indexed(std::string_view(c.text).substr(quantum_prefix.size()), 1);
  if (!e || e->index > max_register_elements) return std::nullopt;
  // identifier_char admits digits, so a name that begins with one, as in "qreg 2a[3]", is refused
  // here.
  const char first = e->name.front();
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_' ||
        static_cast<unsigned char>(first) >= 0x80))
    return std::nullopt;
  // These are the shapes declaration_comment makes: a quantum declaration has one label per
  // element, and a classical one has none.
  if (quantum ? static_cast<std::int64_t>(c.labels.size()) != e->index
              : !c.labels.empty())
    return std::nullopt;
  return RegisterDeclaration{quantum, std::string(e->name), e->index};
}

std::optional<RegisterElement> register_element(std::string_view label) {
  return indexed(label, 0);
}

// A declaration always carries text, so empty text with labels marks an element label.
bool is_element_label(const Comment& c) { return c.text.empty() && !c.labels.empty(); }

bool is_barrier(const Comment& c) { return c.text == barrier_text && c.labels.empty(); }

bool declares_registers(const Circuit& circuit) {
  for (const Gate& g : circuit.gates) {
    const auto* c = std::get_if<Comment>(&g);
    if (c && register_declaration(*c)) return true;
  }
  return false;
}

Bookkeeping bookkeeping_of(const Gate& g) {
  if (std::holds_alternative<CInit>(g) || std::holds_alternative<CNot>(g) ||
      std::holds_alternative<QPrep>(g))
    return Bookkeeping::BitCopy;
  if (std::holds_alternative<QDiscard>(g) || std::holds_alternative<CDiscard>(g))
    return Bookkeeping::WireEnd;
  return Bookkeeping::None;
}

const std::vector<Gate>& bookkeeping_gate_forms() {
  static const std::vector<Gate> forms{
      CInit{.value = false, .wire = 0},
      CNot{.target = 0, .controls = {{1, true}}},
      QPrep{.wire = 0},
      QDiscard{.wire = 0},
      CDiscard{.wire = 0},
  };
  return forms;
}

// Matches, from gates[i] on, CInit(false) on wire w, a CNot onto w with one positive control, and
// QPrep of w; the result is that control, the bit wire copied. Fewer than three gates from i give
// nothing.
std::optional<Wire> bit_copy_at(const std::vector<Gate>& gates, std::size_t i) {
  if (i + 2 >= gates.size()) return std::nullopt;
  const auto* init = std::get_if<CInit>(&gates[i]);
  const auto* copy = std::get_if<CNot>(&gates[i + 1]);
  const auto* prep = std::get_if<QPrep>(&gates[i + 2]);
  if (!init || init->value || !copy || !prep || copy->target != init->wire ||
      prep->wire != init->wire || copy->controls.size() != 1 || !copy->controls[0].sign)
    return std::nullopt;
  return copy->controls[0].value;
}

std::vector<ClassicalRegister> classical_registers(const Circuit& circuit) {
  std::vector<ClassicalRegister> registers;
  std::map<std::string, std::size_t, std::less<>> by_name;
  // The wire that last took each element label, by label text.
  std::map<std::string, Wire, std::less<>> holder;
  // First pass: the classical registers in declaration order, and for each element label the wire
  // that took it last, since a later label replaces an earlier one.
  for (const Gate& g : circuit.gates) {
    const auto* c = std::get_if<Comment>(&g);
    if (!c) continue;
    if (const auto d = register_declaration(*c)) {
      if (d->quantum) continue;
      by_name.emplace(d->name, registers.size());
      registers.push_back(
          {d->name, std::vector<std::optional<Wire>>(static_cast<std::size_t>(d->size))});
    } else if (is_element_label(*c)) {
      for (const auto& [w, label] : c->labels) holder[label] = w;
    }
  }
  // Labels of quantum elements, labels naming no declared classical register, and indices past a
  // register's size are skipped; elements that no label reaches stay empty.
  for (const auto& [label, w] : holder) {
    const auto e = register_element(label);
    if (!e) continue;
    const auto r = by_name.find(e->name);
    if (r == by_name.end()) continue;
    auto& bits = registers[r->second].bits;
    if (e->index < static_cast<std::int64_t>(bits.size()))
      bits[static_cast<std::size_t>(e->index)] = w;
  }
  return registers;
}

}  // namespace zemble
