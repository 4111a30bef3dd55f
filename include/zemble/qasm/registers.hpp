// The registers of a program read from OpenQASM, as the reader keeps them in
// comments: a declaration "qreg q[2]" (with a label per qubit) or "creg c[2]"
// (without labels), and a comment without text whose label names the
// register element a wire now holds ("c[1]"). The writer and the simulator
// program read them back through this one function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zemble/core/circuit.hpp"

namespace zemble {

// The most elements a register holds: the reader refuses a larger one, so
// the writer never declares one.
inline constexpr std::int64_t max_register_elements = std::int64_t{1} << 24;

struct RegisterDeclaration {
  bool quantum = false;
  std::string name;
  std::int64_t size = 0;
};

// The register that a comment declares; nothing for any other comment, and
// for a declaration that a reader would refuse (a name that is not an
// identifier, a size beyond max_register_elements).
std::optional<RegisterDeclaration> register_declaration(const Comment& comment);

}  // namespace zemble
