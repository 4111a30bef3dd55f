/*
 * Recognizes the definition text a body carries as its first gate, recovers parameter values from
 * a subroutine's shape, and compares two bodies while ignoring that first gate.
 */
#include "kept_definition.hpp"

#include <algorithm>
#include <string_view>
#include <variant>

#include "zemble/gates/vocabulary.hpp"

namespace zemble::qasm {

std::optional<std::vector<double>> shape_values(const BoxId& id) {
  std::string_view head;
  std::vector<double> values;
  // A letter is prepended so that the shape reads as a parameterized gate name. Only the values
  // are kept, and a shape the parser refuses gives nullopt.
  if (!parse_parameter_gate_name("g" + id.shape, head, values)) return std::nullopt;
  return values;
}

const std::string* kept_definition(const BoxId& id, const TypedSubroutine& def) {
  const auto& gates = def.body.circuit.gates;
  const auto* c = gates.empty() ? nullptr : std::get_if<Comment>(&gates[0]);
  if (!c || !c->labels.empty()) return nullptr;
  const std::string& t = c->text;
  const std::size_t open = t.find('{');
  // "gate g(theta) a { rz(theta) a; }" passes. It starts with the name and '(', has one '{', its
  // first '}' is its last character, and no ';' comes before the '{'.
  if (!t.starts_with("gate " + id.name + "(") || open == std::string::npos ||
      t.find('{', open + 1) != std::string::npos || t.find('}') != t.size() - 1 ||
      t.find_first_of(";\"", 0) < open || t.find('"') != std::string::npos)
    return nullptr;
  return &t;
}

bool same_after_definition(const TypedSubroutine& a, const TypedSubroutine& b) {
  const Circuit& x = a.body.circuit;
  const Circuit& y = b.body.circuit;
  // x.gates must be non-empty for begin() + 1, and equal sizes make y's gates just as long.
  return a.input_shape == b.input_shape && a.output_shape == b.output_shape &&
         a.controllable == b.controllable && a.body.input_wires == b.body.input_wires &&
         a.body.output_wires == b.body.output_wires && x.inputs == y.inputs &&
         x.outputs == y.outputs && x.wire_count == y.wire_count && !x.gates.empty() &&
         x.gates.size() == y.gates.size() &&
         std::equal(x.gates.begin() + 1, x.gates.end(), y.gates.begin() + 1);
}

}  // namespace zemble::qasm
