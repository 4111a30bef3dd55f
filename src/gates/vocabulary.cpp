/*
 * Holds the fixed vocabulary of quantum and classical gates: a static table of rows, each pairing
 * a name with its target and parameter counts, drawing, OpenQASM spellings and a function that
 * builds its unitary, plus a small table of classical gates. Lookups go through hashed indexes
 * built once on first use, split into rotations, plain names and names that carry parameters. A
 * per-thread list of recent rows sits in front of the plain-name path. The remaining functions
 * work on GateMatrix values stored row by row: adjoints, adding controls as high bits, and tests
 * for Clifford and T-like matrices.
 */
#include "zemble/gates/vocabulary.hpp"

#include <charconv>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "zemble/core/text.hpp"

namespace zemble {

namespace {

using namespace std::complex_literals;
using Params = std::span<const double>;

// 1/sqrt(2), the entry size of the Hadamard and W matrices.
constexpr double inv_sqrt2 = 0.70710678118654752440;
constexpr double pi = std::numbers::pi;

// Entries are stored row by row, so a, b is the top row and c, d the bottom row; the column of
// basis state k holds its image.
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

// Fills the 16 entries of a two-qubit matrix in row order, so each caller passes exactly 16
// values.
GateMatrix two(std::initializer_list<Amplitude> rows) {
  GateMatrix m;
  m.qubits = 2;
  int i = 0;
  for (Amplitude a : rows) m.entries[i++] = a;
  return m;
}

// A monomial matrix: basis state k goes to image[k] times factor[k].
template <std::size_t N>
GateMatrix monomial(int qubits, const std::array<int, N>& image,
                    const std::array<Amplitude, N>& factor) {
  GateMatrix m;
  m.qubits = qubits;
  // Sets entry (image[k], k) of the row-major matrix, so column k holds a single nonzero and the
  // result permutes basis states with phases.
  for (std::size_t k = 0; k < N; ++k) m.entries[image[k] * N + k] = factor[k];
  return m;
}

GateMatrix x_gate(Params) { return one(0.0, 1.0, 1.0, 0.0); }
GateMatrix y_gate(Params) { return one(0.0, -1i, 1i, 0.0); }
GateMatrix z_gate(Params) { return diagonal(1.0, -1.0); }
GateMatrix h_gate(Params) { return one(inv_sqrt2, inv_sqrt2, inv_sqrt2, -inv_sqrt2); }
GateMatrix s_gate(Params) { return diagonal(1.0, 1i); }
GateMatrix t_gate(Params) { return diagonal(1.0, phase(pi / 4)); }
GateMatrix v_gate(Params) {
  // p and m are (1+i)/2 and (1-i)/2; the matrix [[p, m], [m, p]] squares to X, since p^2 + m^2 = 0
  // and 2pm = 1.
  const Amplitude p = (1.0 + 1i) / 2.0, m = (1.0 - 1i) / 2.0;
  return one(p, m, m, p);
}
GateMatrix w_gate(Params) {
  const double r = inv_sqrt2;
  // Columns are the images of |00>, |01>, |10>, |11>.
  return two({1, 0, 0, 0,   //
              0, r, r, 0,   //
              0, r, -r, 0,  //
              0, 0, 0, 1});
}
GateMatrix swap_gate(Params) {
  return two({1, 0, 0, 0,  //
              0, 0, 1, 0,  //
              0, 1, 0, 0,  //
              0, 0, 0, 1});
}
GateMatrix rx(Params t) {
  // The angle is halved to give exp(-i t X/2); for t = pi, c = 0 and s = 1, so the matrix is -i X.
  const double c = std::cos(t[0] / 2), s = std::sin(t[0] / 2);
  return one(c, -1i * s, -1i * s, c);
}
GateMatrix ry(Params t) {
  const double c = std::cos(t[0] / 2), s = std::sin(t[0] / 2);
  return one(c, -s, s, c);
}
// This is diag(e^(-i t/2), e^(i t/2)), which differs from phase_shift only by the global phase
// e^(-i t/2).
GateMatrix rz(Params t) { return diagonal(phase(-t[0] / 2), phase(t[0] / 2)); }
GateMatrix exp_z(Params t) { return diagonal(phase(-t[0]), phase(t[0])); }
GateMatrix phase_shift(Params t) { return diagonal(1.0, phase(t[0])); }
// The angle is 2 pi divided by the parameter: t = 4 gives diag(1, e^(i pi/2)) = diag(1, i), the S
// matrix.
GateMatrix phase_2pi_over(Params t) { return diagonal(1.0, phase(2 * pi / t[0])); }

// U(theta, phi, lambda) with the phases OpenQASM fixes.
GateMatrix u_of(double theta, double phi, double lambda) {
  const double c = std::cos(theta / 2), s = std::sin(theta / 2);
  // Example: theta = pi/2, phi = 0, lambda = pi gives c = s = 1/sqrt(2) and the matrix (c, s, s,
  // -c), which is H.
  return one(c, -phase(lambda) * s, phase(phi) * s, phase(phi + lambda) * c);
}
GateMatrix u3_gate(Params p) { return u_of(p[0], p[1], p[2]); }
// u2 fixes theta at pi/2 and takes phi and lambda from its two parameters.
GateMatrix u2_gate(Params p) { return u_of(pi / 2, p[0], p[1]); }
GateMatrix identity_gate(Params) { return diagonal(1.0, 1.0); }
GateMatrix rxx(Params t) {
  // s already carries the -i, so each off-diagonal entry below is -i sin(t/2).
  const Amplitude c = std::cos(t[0] / 2), s = -1i * std::sin(t[0] / 2);
  return two({c, 0, 0, s,  //
              0, c, s, 0,  //
              0, s, c, 0,  //
              s, 0, 0, c});
}
GateMatrix rzz(Params t) {
  // e sits on |00> and |11>, where ZZ is +1, and f on |01> and |10>, where ZZ is -1.
  const Amplitude e = phase(-t[0] / 2), f = phase(t[0] / 2);
  return two({e, 0, 0, 0,  //
              0, f, 0, 0,  //
              0, 0, f, 0,  //
              0, 0, 0, e});
}
// cu(theta, phi, lambda, gamma): e^(i gamma) U(theta, phi, lambda) when the first target is 1.
GateMatrix cu_gate(Params p) {
  // Only the 2x2 block of rows and columns 2 and 3, the basis states whose high bit is 1, carries
  // g U; states 0 and 1 map to themselves.
  const GateMatrix u = u_of(p[0], p[1], p[2]);
  const Amplitude g = phase(p[3]);
  return two({1, 0, 0, 0,  //
              0, 1, 0, 0,  //
              0, 0, g * u.at(0, 0), g * u.at(0, 1),  //
              0, 0, g * u.at(1, 0), g * u.at(1, 1)});
}
// The relative-phase Toffoli: |101> -> -|101>, |110> -> i|111>, |111> -> -i|110>.
GateMatrix rccx_gate(Params) {
  return monomial<8>(3, {0, 1, 2, 3, 4, 5, 7, 6}, {1, 1, 1, 1, 1, -1.0, 1i, -1i});
}
// The relative-phase three-controlled not: |1100> -> i|1100>, |1101> -> -i|1101>,
// |1110> -> -|1111>, |1111> -> |1110>.
GateMatrix rc3x_gate(Params) {
  // Position k of the image and factor lists is basis state k, so only states 12 to 15 are
  // changed.
  return monomial<16>(4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14},
                      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1i, -1i, -1.0, 1});
}

namespace n = gate_names;
using enum BasisAction;
using enum Drawn;
using enum Origin;
using Sp = QasmSpelling;
using enum Clifford;

// Only written: the reader maps these names to "not".
constexpr bool written_only = false;

// clang-format off
const GateMeaning table[] = {
  // name            rot    targets params own_inverse origin basis drawn text unitary spellings
  //                 clifford [T gates]
  {n::qnot,          false, 1, 0, true,  Builder,  Flip,  Oplus, "the bit flip X", x_gate,
   {Sp{"x"}, Sp{"cx", 1}, Sp{"CX", 1}, Sp{"ccx", 2}, Sp{"c3x", 3}, Sp{"c4x", 4}}, Always},
  {n::pauli_x,       false, 1, 0, true,  Builder,  Flip,  Box,   "Pauli X", x_gate,
   {Sp{"x", 0, false, written_only}, Sp{"cx", 1, false, written_only},
    Sp{"ccx", 2, false, written_only}, Sp{"c3x", 3, false, written_only},
    Sp{"c4x", 4, false, written_only}}, Always},
  {n::pauli_y,       false, 1, 0, true,  Builder,  Flip,  Box,   "Pauli Y", y_gate,
   {Sp{"y"}, Sp{"cy", 1}}, Always},
  {n::pauli_z,       false, 1, 0, true,  Builder,  Phase, Box,   "Pauli Z", z_gate,
   {Sp{"z"}, Sp{"cz", 1}}, Always},
  {n::hadamard,      false, 1, 0, true,  Builder,  None,  Box,   "Hadamard", h_gate,
   {Sp{"h"}, Sp{"ch", 1}}, Always},
  {n::phase_s,       false, 1, 0, false, Builder,  Phase, Box,   "the phase gate diag(1, i)",
   s_gate, {Sp{"s"}, Sp{"sdg", 0, true}}, Always},
  {n::phase_t,       false, 1, 0, false, Builder,  Phase, Box,
   "the pi/8 gate diag(1, e^(i pi/4))", t_gate, {Sp{"t"}, Sp{"tdg", 0, true}}, Never, 1},
  {n::sqrt_not,      false, 1, 0, false, Builder,  None,  Box,   "the square root of X", v_gate,
   {Sp{"sx"}, Sp{"sxdg", 0, true}, Sp{"csx", 1}, Sp{"c3sqrtx", 3}}, Always},
  {n::gate_w,        false, 2, 0, true,  Builder,  None,  Box,   "the W gate", w_gate, {}, Never},
  {n::swap,          false, 2, 0, true,  Builder,  Swap,  Cross, "the swap of two qubits",
   swap_gate, {Sp{"swap"}, Sp{"cswap", 1}}, Always},
  {n::multinot,      false, 0, 0, true,  Builder,  Flip,  Oplus, "X on every target", x_gate, {}, Always},
  {n::rotation_x,    true,  1, 1, false, Builder,  None,  Box,   "exp(-i t X/2)", rx,
   {Sp{"rx"}, Sp{"crx", 1}}, ByParameters},
  {n::rotation_y,    true,  1, 1, false, Builder,  None,  Box,   "exp(-i t Y/2)", ry,
   {Sp{"ry"}, Sp{"cry", 1}}, ByParameters},
  {n::rotation_z,    true,  1, 1, false, Builder,  Phase, Box,   "exp(-i t Z/2)", rz,
   {Sp{"rz"}, Sp{"crz", 1}}, ByParameters},
  {n::exp_z,         true,  1, 1, false, Builder,  Phase, Box,   "exp(-i t Z)", exp_z, {}, ByParameters},
  {n::phase_shift,   true,  1, 1, false, Builder,  Phase, Box,   "diag(1, e^(i t))", phase_shift,
   {Sp{"p"}, Sp{"cp", 1}, Sp{"phase", 0, false, true, stdgates},
    Sp{"cphase", 1, false, true, stdgates}}, ByParameters},
  {n::phase_2pi_over, true, 1, 1, false, Builder,  Phase, Box,   "diag(1, e^(2 pi i/t))",
   phase_2pi_over, {}, ByParameters},
  {n::qasm_u,        false, 1, 3, false, OpenQasm, None,  Box,   "U(theta, phi, lambda)", u3_gate,
   {Sp{"U"}}, ByParameters},
  {n::qasm_u3,       false, 1, 3, false, OpenQasm, None,  Box,   "U(theta, phi, lambda)", u3_gate,
   {Sp{"u3"}, Sp{"cu3", 1}}, ByParameters},
  {n::qasm_u2,       false, 1, 2, false, OpenQasm, None,  Box,   "U(pi/2, phi, lambda)", u2_gate,
   {Sp{"u2"}}, ByParameters},
  {n::qasm_u0,       true,  1, 1, true,  OpenQasm, Phase, Box,   "the identity", identity_gate,
   {Sp{"u0"}}, Always},
  {n::qasm_u1,       true,  1, 1, false, OpenQasm, Phase, Box,   "diag(1, e^(i t))", phase_shift,
   {Sp{"u1"}, Sp{"cu1", 1}}, ByParameters},
  {n::qasm_lower_u,  false, 1, 3, false, OpenQasm, None,  Box,   "U(theta, phi, lambda)", u3_gate,
   {Sp{"u"}}, ByParameters},
  {n::qasm_id,       false, 1, 0, true,  OpenQasm, Phase, Box,   "the identity", identity_gate,
   {Sp{"id"}}, Always},
  {n::qasm_rxx,      true,  2, 1, false, OpenQasm, None,  Box,   "exp(-i t XX/2)", rxx,
   {Sp{"rxx"}}, ByParameters},
  {n::qasm_rzz,      true,  2, 1, false, OpenQasm, Phase, Box,   "exp(-i t ZZ/2)", rzz,
   {Sp{"rzz"}}, ByParameters},
  {n::qasm_cu,       false, 2, 4, false, OpenQasm, None,  Box,
   "e^(i gamma) U(theta, phi, lambda) controlled by the first target", cu_gate, {Sp{"cu"}}, ByParameters},
  {n::qasm_rccx,     false, 3, 0, true,  OpenQasm, ControlledFlip, Box,
   "the Toffoli gate up to relative phases", rccx_gate, {Sp{"rccx"}}, Never, 4},
  {n::qasm_rc3x,     false, 4, 0, false, OpenQasm, ControlledFlip, Box,
   "the three-controlled not up to relative phases", rc3x_gate, {Sp{"rc3x"}}, Never, 8},
};
// clang-format on

bool all_of(std::span<const bool> v, bool want) {
  // An empty span gives true, so "and" of no inputs is 1 and "or" of no inputs is 0.
  for (bool b : v)
    if (b != want) return false;
  return true;
}

// The lambdas of the -1 rows loop over the whole span and work for any length. The others index it
// directly, so their span needs at least as many inputs as their row states.
const ClassicalGateMeaning classical_table[] = {
    {"and", -1, "1 when every input is 1",
     [](std::span<const bool> v) { return all_of(v, true); }},
    {"or", -1, "1 when some input is 1",
     [](std::span<const bool> v) { return !all_of(v, false); }},
    {"xor", -1, "the parity of the inputs",
     [](std::span<const bool> v) {
       // p flips on each true input: {1, 1, 0} flips twice and gives 0, and an empty span gives 0.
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

using Index = std::unordered_map<std::string_view, const GateMeaning*>;

// Looked up once per gate: hashes of the names, built on first use. A QGate row with
// parameters is found by the part of the name before "(".
struct Indexes {
  // qrot holds rotation rows, with_parameters the non-rotation rows that take parameters, and
  // qgate the rest, each keyed by the row's name; a row lands in exactly one of them.
  Index qgate, qrot, with_parameters;
  // Holds one entry per readable, non-empty QASM spelling, in table order. Each entry's qubit
  // count adds the spelling's controls to the row's targets.
  std::vector<QasmGate> qasm;
  // Points into qasm, so it is filled only after qasm stops growing.
  std::unordered_map<std::string_view, const QasmGate*> qasm_names;
};

const Indexes& indexes() {
  // As a function-local static it is built once, on the first call from any thread, and then only
  // read. Its keys are views of the static table's names and spellings, which live as long as the
  // program.
  static const Indexes ix = [] {
    Indexes x;
    for (const GateMeaning& g : table) {
      // Example: rotation_x goes to qrot, qasm_u3 with its 3 parameters goes to with_parameters,
      // and hadamard goes to qgate.
      Index& m = g.rotation ? x.qrot : g.parameters ? x.with_parameters : x.qgate;
      m.emplace(g.name, &g);
      for (const QasmSpelling& s : g.qasm) {
        // Spellings not marked read, such as those of pauli_x, can still be written through
        // qasm_spelling_of but never reach the reader's list.
        if (s.name.empty() || !s.read) continue;
        // A rotation row reports one parameter, its angle; any other row reports its own parameter
        // count.
        x.qasm.push_back(QasmGate{s.name, g.rotation ? 1 : g.parameters,
                                  s.controls + g.targets, &g, s.inverse, s.controls,
                                  s.libraries});
      }
    }
    // This is a second pass because push_back above can move the vector's elements, which would
    // leave earlier pointers dangling. emplace keeps the first gate when two spellings share a
    // name.
    for (const QasmGate& q : x.qasm) x.qasm_names.emplace(q.name, &q);
    return x;
  }();
  return ix;
}

const GateMeaning* find_in(const Index& m, std::string_view name) {
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

// The rows of plain names (no parameters in the name) found last, most recent
// first. A circuit uses a handful of names over and over, and the simulators
// resolve every gate they run: comparing with a few recent names is cheaper
// than hashing the name. Per thread, so that threads need no lock.
class RecentRows {
 public:
  // A linear scan of four slots. Empty slots are null and skipped, and the rotation flag must
  // match because rotation and plain rows are looked up separately.
  const GateMeaning* find(std::string_view name, bool rotation) const {
    for (const GateMeaning* g : rows_)
      if (g && g->rotation == rotation && g->name == name) return g;
    return nullptr;
  }
  void note(const GateMeaning* g) {
    // Moves g to the front. k starts at the last slot, so a new row pushes out the oldest; if g is
    // already held, k is its slot and only the rows before it shift. Example: [A, B, C, D] noting
    // C becomes [C, A, B, D]; noting E instead gives [E, A, B, C].
    std::size_t k = rows_.size() - 1;
    for (std::size_t i = 0; i + 1 < rows_.size(); ++i)
      if (rows_[i] == g) k = i;
    for (; k > 0; --k) rows_[k] = rows_[k - 1];
    rows_[0] = g;
  }

 private:
  // All slots start null, so a fresh thread finds nothing here and falls through to the indexes.
  std::array<const GateMeaning*, 4> rows_{};
};

thread_local RecentRows recent_rows;

}  // namespace

// Conjugate transpose: entry (r, c) of the result is the conjugate of entry (c, r) of m, with both
// stored row by row.
GateMatrix adjoint(const GateMatrix& m) {
  GateMatrix a;
  a.qubits = m.qubits;
  const int d = m.dimension();
  for (int r = 0; r < d; ++r)
    for (int c = 0; c < d; ++c) a.entries[r * d + c] = std::conj(m.entries[c * d + r]);
  return a;
}

std::span<const GateMeaning> gate_table() { return table; }

std::optional<ResolvedGate> resolve_gate(std::string_view name, bool rotation,
                                         double parameter) {
  // count stays 0 for a plain name; a rotation's angle comes from parameter, not from the name.
  ResolvedGate r;
  if (rotation) {
    r.values[0] = parameter;
    r.count = 1;
  }
  // Rotations are always looked up by the whole name, even when it ends in ')'. For other gates, a
  // name ending in ')' carries parameters and takes the path below.
  if (rotation || name.empty() || name.back() != ')') {
    // A plain name: the whole name is the row's.
    r.meaning = recent_rows.find(name, rotation);
    // A hit in the recent list returns without touching the indexes or reordering the list; only
    // hits found in an index are noted.
    if (r.meaning) return r;
    const Indexes& ix = indexes();
    r.meaning = find_in(rotation ? ix.qrot : ix.qgate, name);
    // An unknown name gives nullopt and is not noted, so recent_rows only ever holds table rows.
    if (!r.meaning) return std::nullopt;
    recent_rows.note(r.meaning);
    return r;
  }
  std::string_view head;
  std::vector<double> values;
  // Example: "g(0.5,2)" gives head "g" and values {0.5, 2}. It resolves only if g is a row taking
  // exactly two parameters; otherwise the result is nullopt.
  if (!parse_parameter_gate_name(name, head, values)) return std::nullopt;
  r.meaning = find_in(indexes().with_parameters, head);
  if (!r.meaning || values.size() != static_cast<std::size_t>(r.meaning->parameters))
    return std::nullopt;
  // Here values.size() equals the row's parameter count, which sets how many values are copied.
  std::copy(values.begin(), values.end(), r.values.begin());
  r.count = static_cast<int>(values.size());
  return r;
}

const GateMeaning* find_gate_meaning(std::string_view name, bool rotation) {
  // The parameter 0 only fills r.values for rotations and is discarded; only the row is returned.
  const auto r = resolve_gate(name, rotation, 0);
  return r ? r->meaning : nullptr;
}

bool self_inverse(std::string_view name, const std::vector<Wire>& targets,
                  const std::vector<Wire>& generalized_controls) {
  // A gate with generalized controls is never treated as its own inverse.
  if (!generalized_controls.empty()) return false;
  // Only plain rows are searched, so rotations and names with parameters give false. The row must
  // also come from the builder, be its own inverse and have as many targets as the gate.
  const GateMeaning* g = find_in(indexes().qgate, name);
  return g && g->origin == Origin::Builder && g->own_inverse &&
         static_cast<std::size_t>(g->targets) == targets.size();
}

Drawn drawn_as(const QGate& gate) {
  if (!gate.generalized_controls.empty()) return Drawn::Box;
  const GateMeaning* g = find_in(indexes().qgate, gate.name);
  // A row with 0 targets, such as multinot, accepts any target count. Other rows need an exact
  // match, so a swap given three targets is drawn as a box.
  if (!g || (g->targets && static_cast<std::size_t>(g->targets) != gate.targets.size()))
    return Drawn::Box;
  return g->drawn;
}

std::string parameter_gate_name(std::string_view head, std::span<const double> parameters) {
  // One parameter is written as the literal text "(%)" rather than its value. Zero parameters give
  // the head alone, and two or more give the list from parameter_list_text.
  std::string s(head);
  return s + (parameters.size() == 1 ? "(%)" : parameter_list_text(parameters));
}

std::string parameter_list_text(std::span<const double> parameters) {
  if (parameters.empty()) return "";
  // Example: {0.5, 2} gives "(", each number as append_fixed writes it, separated by a comma, then
  // ")".
  std::string s = "(";
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (i) s += ',';
    append_fixed(s, parameters[i]);
  }
  return s + ")";
}

bool parse_parameter_gate_name(std::string_view name, std::string_view& head,
                               std::vector<double>& parameters) {
  const auto open = name.find('(');
  // The first '(' splits the head from the parameters, and the name must end in ')'; rest drops
  // both brackets.
  if (open == std::string_view::npos || name.back() != ')') return false;
  head = name.substr(0, open);
  std::string_view rest = name.substr(open + 1, name.size() - open - 2);
  // parameters is cleared first; on failure, both it and head may hold partial results.
  parameters.clear();
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    double v = 0;
    auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    // Each item must be non-empty and fully read by from_chars, so "g()", "g(1,)" and "g( 1)" all
    // fail.
    if (item.empty() || ec != std::errc() || ptr != item.data() + item.size()) return false;
    parameters.push_back(v);
    // Example: "g(0.5,2)" reads 0.5, moves past the comma, reads 2, finds no comma and returns
    // true with {0.5, 2}.
    if (comma == std::string_view::npos) return true;
    rest = rest.substr(comma + 1);
  }
}

std::span<const QasmGate> qasm_gates() { return indexes().qasm; }

const QasmGate* find_qasm_gate(std::string_view name, bool qelib) {
  const auto& names = indexes().qasm_names;
  auto it = names.find(name);
  if (it == names.end()) return nullptr;
  // Without the qelib include only "U" and "CX" are known; any other name gives nullptr even if
  // the table has it.
  if (!qelib && name != "U" && name != "CX") return nullptr;
  // A found name must also list qelib1 among its libraries.
  if (!(it->second->libraries & qelib1)) return nullptr;
  return it->second;
}

const QasmGate* find_qasm3_gate(std::string_view name, bool stdgates) {
  const auto& names = indexes().qasm_names;
  auto it = names.find(name);
  // Without stdgates only "U" is known, and unlike find_qasm_gate there is no library check.
  if (it == names.end() || (!stdgates && name != "U")) return nullptr;
  return it->second;
}

const QasmSpelling* qasm_spelling_of(const GateMeaning& gate, int controls, bool inverse) {
  // Returns the first spelling with these controls and this inverse flag, including those the
  // reader skips, so a row can be written under a name it is not read by. Returns nullptr when
  // none matches.
  for (const QasmSpelling& s : gate.qasm)
    if (!s.name.empty() && s.controls == controls && s.inverse == inverse) return &s;
  return nullptr;
}

std::optional<GateMatrix> with_controls(const GateMatrix& m, int controls) {
  // Negative controls, or a result wider than max_gate_qubits, give nullopt; zero controls return
  // m unchanged.
  if (controls < 0 || m.qubits + controls > max_gate_qubits) return std::nullopt;
  if (controls == 0) return m;
  GateMatrix c;
  c.qubits = m.qubits + controls;
  // Controls are the high bits. The first offset basis states, where some control is 0, map to
  // themselves, and m acts on the last inner states, where all controls are 1. Example: X with one
  // control gives d = 4, inner = 2, offset = 2: identity on states 0 and 1 and X on states 2 and
  // 3.
  const int d = c.dimension(), inner = m.dimension(), offset = d - inner;
  for (int k = 0; k < offset; ++k) c.entries[k * d + k] = 1.0;
  for (int r = 0; r < inner; ++r)
    for (int k = 0; k < inner; ++k) c.entries[(offset + r) * d + offset + k] = m.at(r, k);
  return c;
}

namespace {

// The absolute tolerance used when comparing amplitudes in the tests below.
constexpr double tolerance = 1e-9;

bool near(Amplitude a, Amplitude b) { return std::abs(a - b) < tolerance; }

// Whether m P m^dagger is a product of Pauli operators up to a sign, for P the Pauli
// operator X (x true) or Z on the qubit of bit `bit`. Such a product is lambda X^a Z^b:
// one entry per row, in column row ^ a, and the diagonal of X^a times it is lambda times
// a sign that is a character of the row bits.
bool conjugates_to_pauli(const GateMatrix& m, int bit, bool x) {
  // q holds d * d entries in 256 slots, so d can be at most 16, which is four qubits.
  const int d = m.dimension();
  // q = m P m^dagger, where P permutes (x) or signs (z) the basis states.
  std::array<Amplitude, 256> q{};
  for (int r = 0; r < d; ++r)
    for (int c = 0; c < d; ++c) {
      Amplitude sum = 0;
      for (int k = 0; k < d; ++k) {
        // For X, P sends k to k with the bit flipped; for Z, it keeps k and negates the states
        // whose bit is 1.
        const int pk = x ? k ^ (1 << bit) : k;
        const double sign = (!x && (k >> bit & 1)) ? -1.0 : 1.0;
        sum += m.at(r, k) * sign * std::conj(m.at(c, pk));
      }
      q[r * d + c] = sum;
    }
  // Row 0 must have exactly one nonzero entry. Its column a fixes the X part of the product, and
  // every row r must then have its only nonzero in column r ^ a.
  int a = -1;
  for (int c = 0; c < d; ++c)
    if (std::abs(q[c]) > tolerance) {
      if (a >= 0) return false;
      a = c;
    }
  if (a < 0) return false;
  const Amplitude lambda = q[a];
  // lambda must have modulus 1; sign_of divides by it, so sign_of(0) is 1.
  if (!near(std::abs(lambda), 1.0)) return false;
  for (int r = 0; r < d; ++r)
    for (int c = 0; c < d; ++c)
      if (c != (r ^ a) && std::abs(q[r * d + c]) > tolerance) return false;
  // The sign of row r is (-1)^(b . r): the product of the signs of its bits.
  auto sign_of = [&](int r) -> double {
    const Amplitude v = q[r * d + (r ^ a)] / lambda;
    if (near(v, 1.0)) return 1.0;
    if (near(v, -1.0)) return -1.0;
    return 0.0;
  };
  // The signs must multiply over the row's bits. Example: for H with x true, q is Z, so a = 0,
  // lambda = 1 and sign_of(1) = -1 matches, giving true. For T, q has a = 1, lambda = e^(-i pi/4)
  // and row 1 holds e^(i pi/4), so sign_of(1) is i, not plus or minus 1. sign_of then returns 0,
  // expected is 0 and the test fails.
  for (int r = 0; r < d; ++r) {
    double expected = 1.0;
    for (int j = 0; (1 << j) < d; ++j)
      if (r >> j & 1) expected *= sign_of(1 << j);
    if (sign_of(r) != expected || expected == 0.0) return false;
  }
  return true;
}

}  // namespace

bool is_clifford(const GateMatrix& m) {
  // Tests X and Z on every qubit, and both must map to Pauli products; a matrix with zero qubits
  // gives true.
  for (int bit = 0; bit < m.qubits; ++bit)
    if (!conjugates_to_pauli(m, bit, true) || !conjugates_to_pauli(m, bit, false))
      return false;
  return true;
}

bool is_t_like(const GateMatrix& m) {
  // Only diagonal one-qubit matrices pass; taking the ratio of the two diagonal entries removes
  // any global phase.
  if (m.qubits != 1 || std::abs(m.at(0, 1)) > tolerance ||
      std::abs(m.at(1, 0)) > tolerance)
    return false;
  const Amplitude ratio = m.at(1, 1) / m.at(0, 0);
  // Odd k from 1 to 7 gives e^(i k pi/4). T, with ratio e^(i pi/4), passes; S (ratio i, k = 2) and
  // Z (k = 4) do not.
  for (int k = 1; k < 8; k += 2)
    if (near(ratio, phase(k * pi / 4))) return true;
  return false;
}

std::span<const ClassicalGateMeaning> classical_gate_table() { return classical_table; }

const ClassicalGateMeaning* find_classical_gate_meaning(std::string_view name) {
  // A linear scan over the six rows; nullptr when the name is absent.
  for (const ClassicalGateMeaning& g : classical_table)
    if (g.name == name) return &g;
  return nullptr;
}

}  // namespace zemble
