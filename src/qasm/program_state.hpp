// What both OpenQASM readers keep of a program's main circuit while they
// read it: the wire that holds each qubit, the registers by their first
// element, and the outputs at the end; and the moves over tokens that both
// parsers make.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer.hpp"
#include "zemble/core/circuit.hpp"

namespace zemble::qasm {

// A qubit of the program: the wire that holds it. After a measurement the
// qubit's state is the basis state of the measured bit, held on a bit wire
// (`collapsed`); it becomes a qubit wire again when it is next used as one.
struct QubitState {
  Wire wire = 0;
  bool collapsed = false;
};

// The registers of a program by their first element among all its qubits
// (or all its bits), in the order declared.
class RegisterTable {
 public:
  void add(bool quantum, std::int64_t first, std::string_view name) {
    (quantum ? qubits_ : bits_).emplace_back(first, name);
  }
  // The register of element `index` (of all qubits or all bits) and the
  // element's index in it.
  std::pair<std::string_view, std::int64_t> element_of(bool quantum,
                                                       std::int64_t index) const {
    const auto& regs = quantum ? qubits_ : bits_;
    auto it = std::upper_bound(regs.begin(), regs.end(), index,
                               [](std::int64_t i, const auto& r) { return i < r.first; });
    --it;
    return {it->second, index - it->first};
  }

 private:
  std::vector<std::pair<std::int64_t, std::string_view>> qubits_, bits_;
};

// The outputs of a program: the qubits not measured last, and the bits
// that hold a value.
inline Arity program_outputs(const std::vector<QubitState>& qubits,
                             const std::vector<std::optional<Wire>>& bits) {
  Arity outputs;
  for (const auto& q : qubits) {
    if (!q.collapsed) outputs.emplace(q.wire, Wiretype::Qbit);
  }
  for (const auto& c : bits) {
    if (c) outputs.emplace(*c, Wiretype::Cbit);
  }
  return outputs;
}

// The moves over tokens of a parser `P`, which has peek() (the current
// token), next() (move past it) and fail(token, message).
template <class P>
class TokenCursor {
 protected:
  Token take() {
    Token t = self().peek();
    self().next();
    return t;
  }
  [[noreturn]] void expected(const std::string& what) {
    const Token& t = self().peek();
    self().fail(t, "expected " + what + ", found " + describe(t));
  }
  bool at_symbol(std::string_view s) {
    const Token& t = self().peek();
    return t.kind == Tok::Symbol && t.text == s;
  }
  bool at_word(std::string_view s) {
    const Token& t = self().peek();
    return t.kind == Tok::Ident && t.text == s;
  }
  void expect_symbol(std::string_view s) {
    if (!at_symbol(s)) expected("'" + std::string(s) + "'");
    self().next();
  }
  Token expect_ident(const char* what) {
    if (self().peek().kind != Tok::Ident) expected(what);
    return take();
  }
  // `include "FILE";` after its word: the file name's token.
  Token include_path() {
    self().next();
    const Token path = self().peek();
    if (path.kind != Tok::String) expected("a file name in double quotes");
    self().next();
    expect_symbol(";");
    return path;
  }

 private:
  P& self() { return static_cast<P&>(*this); }
};

}  // namespace zemble::qasm
