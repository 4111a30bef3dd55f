/*
 * Holds the fixed table of standard OpenQASM 2.0 gates and finds an entry by name. Each entry
 * gives parameter and qubit counts and how the gate maps onto the builder's gates (kept, named or
 * rotation). It also records whether the gate is the inverse of that gate and how many leading
 * arguments are controls. find_std_gate indexes the table in a hash map built on its first call
 * and, when `qelib` is false, answers only for U and CX.
 */
#include "gates.hpp"

#include <array>
#include <unordered_map>

namespace zemble::qasm {

namespace {

using enum StdKind;

// clang-format off
constexpr std::array<StdGate, 44> table{{
    // qasm       params qubits kind      ours        inverse controls
    {"U",         3, 1, Keep,     "U",        false, 0},
    {"CX",        0, 2, Named,    "not",      false, 1},
    {"u3",        3, 1, Keep,     "u3",       false, 0},
    {"u2",        2, 1, Keep,     "u2",       false, 0},
    {"u1",        1, 1, Rotation, "P(%)",     false, 0},
    {"u0",        1, 1, Keep,     "u0",       false, 0},
    {"u",         3, 1, Keep,     "u",        false, 0},
    {"p",         1, 1, Rotation, "P(%)",     false, 0},
    {"id",        0, 1, Keep,     "id",       false, 0},
    {"x",         0, 1, Named,    "not",      false, 0},
    {"y",         0, 1, Named,    "Y",        false, 0},
    {"z",         0, 1, Named,    "Z",        false, 0},
    {"h",         0, 1, Named,    "H",        false, 0},
    {"s",         0, 1, Named,    "S",        false, 0},
    {"sdg",       0, 1, Named,    "S",        true,  0},
    {"t",         0, 1, Named,    "T",        false, 0},
    {"tdg",       0, 1, Named,    "T",        true,  0},
    {"sx",        0, 1, Named,    "V",        false, 0},
    {"sxdg",      0, 1, Named,    "V",        true,  0},
    {"rx",        1, 1, Rotation, "Rx(%)",    false, 0},
    {"ry",        1, 1, Rotation, "Ry(%)",    false, 0},
    {"rz",        1, 1, Rotation, "Rz(%)",    false, 0},
    {"cx",        0, 2, Named,    "not",      false, 1},
    {"cy",        0, 2, Named,    "Y",        false, 1},
    {"cz",        0, 2, Named,    "Z",        false, 1},
    {"ch",        0, 2, Named,    "H",        false, 1},
    {"csx",       0, 2, Named,    "V",        false, 1},
    {"swap",      0, 2, Named,    "swap",     false, 0},
    {"ccx",       0, 3, Named,    "not",      false, 2},
    {"cswap",     0, 3, Named,    "swap",     false, 1},
    {"crx",       1, 2, Rotation, "Rx(%)",    false, 1},
    {"cry",       1, 2, Rotation, "Ry(%)",    false, 1},
    {"crz",       1, 2, Rotation, "Rz(%)",    false, 1},
    {"cu1",       1, 2, Rotation, "P(%)",     false, 1},
    {"cp",        1, 2, Rotation, "P(%)",     false, 1},
    {"cu3",       3, 2, Keep,     "u3",       false, 1},
    {"cu",        4, 2, Keep,     "cu",       false, 0},
    {"rxx",       1, 2, Keep,     "rxx",      false, 0},
    {"rzz",       1, 2, Keep,     "rzz",      false, 0},
    {"rccx",      0, 3, Keep,     "rccx",     false, 0},
    {"rc3x",      0, 4, Keep,     "rc3x",     false, 0},
    {"c3x",       0, 4, Named,    "not",      false, 3},
    {"c3sqrtx",   0, 4, Named,    "V",        false, 3},
    {"c4x",       0, 5, Named,    "not",      false, 4},
}};
// clang-format on

}  // namespace

// The span views the static table, so entries and their name views stay valid for the whole
// program.
std::span<const StdGate> std_gates() { return table; }

const StdGate* find_std_gate(std::string_view name, bool qelib) {
  // Looked up once per statement: a hash of the names, built on first use.
  static const std::unordered_map<std::string_view, const StdGate*> index = [] {
    // Keys view the table's own name strings, which live as long as the table; the local static is
    // initialized once, even with concurrent first callers.
    std::unordered_map<std::string_view, const StdGate*> m;
    for (const auto& g : table) m.emplace(g.qasm, &g);
    return m;
  }();
  auto it = index.find(name);
  if (it == index.end()) return nullptr;
  // The filter comes after the lookup, so "h" without qelib gives nullptr although the table holds
  // it.
  if (!qelib && name != "U" && name != "CX") return nullptr;
  return it->second;
}

}  // namespace zemble::qasm
