// The definition text that the OpenQASM reader keeps at the start of each
// body it makes of a definition with parameters, and what the writer needs
// to write such bodies back as one definition with parameters.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zemble/core/circuit.hpp"

namespace zemble::qasm {

// The parameter values of a subroutine the reader made of a definition with
// parameters: its shape "(0.5,1.0)".
std::optional<std::vector<double>> shape_values(const BoxId& id);

// The definition kept at the start of a body, "gate g(theta) a { rz(theta)
// a; }"; nullptr for any other body. The text is read again and written out,
// and a circuit may come from anywhere, so it must be one definition and
// nothing else: no string (an include), no statement before its body, one
// body and nothing after it.
const std::string* kept_definition(const BoxId& id, const TypedSubroutine& def);

// Whether two bodies are the same after their first gates (the kept
// definitions, which name the gate each its own way).
bool same_after_definition(const TypedSubroutine& a, const TypedSubroutine& b);

}  // namespace zemble::qasm
