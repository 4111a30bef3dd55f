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

struct RegisterDeclaration {
  bool quantum = false;
  std::string name;
  std::int64_t size = 0;
};

// The register that a comment declares; nothing for any other comment.
std::optional<RegisterDeclaration> register_declaration(const Comment& comment);

}  // namespace zemble
