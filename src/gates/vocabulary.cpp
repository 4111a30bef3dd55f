#include "zemble/gates/vocabulary.hpp"

#include <cmath>
#include <numbers>

namespace zemble {

namespace {

using namespace std::complex_literals;

constexpr double inv_sqrt2 = 0.70710678118654752440;
constexpr double pi = std::numbers::pi;

GateMatrix one(Amplitude a, Amplitude b, Amplitude c, Amplitude d) {
  GateMatrix m;
  m.qubits = 1;
  m.entries[0] = a;
  m.entries[1] = b;
  m.entries[2] = c;
  m.entries[3] = d;
  return m;
}

GateMatrix diagonal(Amplitude a, Amplitude d) { return one(a, 0.0, 0.0, d); }

Amplitude phase(double angle) { return std::polar(1.0, angle); }

GateMatrix two(std::initializer_list<Amplitude> rows) {
  GateMatrix m;
  m.qubits = 2;
  int i = 0;
  for (Amplitude a : rows) m.entries[i++] = a;
  return m;
}

GateMatrix x_gate(double) { return one(0.0, 1.0, 1.0, 0.0); }
GateMatrix y_gate(double) { return one(0.0, -1i, 1i, 0.0); }
GateMatrix z_gate(double) { return diagonal(1.0, -1.0); }
GateMatrix h_gate(double) { return one(inv_sqrt2, inv_sqrt2, inv_sqrt2, -inv_sqrt2); }
GateMatrix s_gate(double) { return diagonal(1.0, 1i); }
GateMatrix t_gate(double) { return diagonal(1.0, phase(pi / 4)); }
GateMatrix v_gate(double) {
  const Amplitude p = (1.0 + 1i) / 2.0, m = (1.0 - 1i) / 2.0;
  return one(p, m, m, p);
}
GateMatrix w_gate(double) {
  const double r = inv_sqrt2;
  // Columns are the images of |00>, |01>, |10>, |11>.
  return two({1, 0, 0, 0,   //
              0, r, r, 0,   //
              0, r, -r, 0,  //
              0, 0, 0, 1});
}
GateMatrix swap_gate(double) {
  return two({1, 0, 0, 0,  //
              0, 0, 1, 0,  //
              0, 1, 0, 0,  //
              0, 0, 0, 1});
}
GateMatrix rx(double t) {
  const double c = std::cos(t / 2), s = std::sin(t / 2);
  return one(c, -1i * s, -1i * s, c);
}
GateMatrix ry(double t) {
  const double c = std::cos(t / 2), s = std::sin(t / 2);
  return one(c, -s, s, c);
}
GateMatrix rz(double t) { return diagonal(phase(-t / 2), phase(t / 2)); }
GateMatrix exp_z(double t) { return diagonal(phase(-t), phase(t)); }
GateMatrix phase_shift(double t) { return diagonal(1.0, phase(t)); }
GateMatrix phase_2pi_over(double t) { return diagonal(1.0, phase(2 * pi / t)); }

namespace n = gate_names;
using enum BasisAction;

const GateMeaning table[] = {
    {n::qnot, false, 1, Flip, "the bit flip X", x_gate},
    {n::pauli_x, false, 1, Flip, "Pauli X", x_gate},
    {n::pauli_y, false, 1, Flip, "Pauli Y", y_gate},
    {n::pauli_z, false, 1, Phase, "Pauli Z", z_gate},
    {n::hadamard, false, 1, None, "Hadamard", h_gate},
    {n::phase_s, false, 1, Phase, "the phase gate diag(1, i)", s_gate},
    {n::phase_t, false, 1, Phase, "the pi/8 gate diag(1, e^(i pi/4))", t_gate},
    {n::sqrt_not, false, 1, None, "the square root of X", v_gate},
    {n::gate_w, false, 2, None, "the W gate", w_gate},
    {n::swap, false, 2, Swap, "the swap of two qubits", swap_gate},
    {n::multinot, false, 0, Flip, "X on every target", x_gate},
    {n::rotation_x, true, 1, None, "exp(-i t X/2)", rx},
    {n::rotation_y, true, 1, None, "exp(-i t Y/2)", ry},
    {n::rotation_z, true, 1, Phase, "exp(-i t Z/2)", rz},
    {n::exp_z, true, 1, Phase, "exp(-i t Z)", exp_z},
    {n::phase_shift, true, 1, Phase, "diag(1, e^(i t))", phase_shift},
    {n::phase_2pi_over, true, 1, Phase, "diag(1, e^(2 pi i/t))", phase_2pi_over},
};

bool all_of(std::span<const bool> v, bool want) {
  for (bool b : v)
    if (b != want) return false;
  return true;
}

const ClassicalGateMeaning classical_table[] = {
    {"and", -1, "1 when every input is 1",
     [](std::span<const bool> v) { return all_of(v, true); }},
    {"or", -1, "1 when some input is 1",
     [](std::span<const bool> v) { return !all_of(v, false); }},
    {"xor", -1, "the parity of the inputs",
     [](std::span<const bool> v) {
       bool p = false;
       for (bool b : v) p = p != b;
       return p;
     }},
    {"not", 1, "the negation of the input",
     [](std::span<const bool> v) { return !v[0]; }},
    {"copy", 1, "the input", [](std::span<const bool> v) { return v[0]; }},
    {"if", 3, "the second input when the first is 1, else the third",
     [](std::span<const bool> v) { return v[0] ? v[1] : v[2]; }},
};

}  // namespace

GateMatrix adjoint(const GateMatrix& m) {
  GateMatrix a;
  a.qubits = m.qubits;
  const int d = m.dimension();
  for (int r = 0; r < d; ++r)
    for (int c = 0; c < d; ++c) a.entries[r * d + c] = std::conj(m.entries[c * d + r]);
  return a;
}

std::span<const GateMeaning> gate_table() { return table; }

const GateMeaning* find_gate_meaning(std::string_view name, bool rotation) {
  for (const GateMeaning& g : table)
    if (g.rotation == rotation && g.name == name) return &g;
  return nullptr;
}

std::span<const ClassicalGateMeaning> classical_gate_table() { return classical_table; }

const ClassicalGateMeaning* find_classical_gate_meaning(std::string_view name) {
  for (const ClassicalGateMeaning& g : classical_table)
    if (g.name == name) return &g;
  return nullptr;
}

}  // namespace zemble
