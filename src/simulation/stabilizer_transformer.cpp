/*
 * Turns a gate of the stabilizer simulation into operations on a Tableau. make_action takes the
 * gate's unitary (its adjoint when inverted) and sorts it into identity, swap, a one-qubit
 * Clifford (found by the images of X and Z and looked up in a breadth-first table of shortest
 * H/S/Sdg/X/Y/Z sequences) or a controlled Pauli with a power of i on the control. clifford_action
 * caches these per thread, and stabilizer_gate plays the action on the tableau, with negative
 * controls wrapped in X gates, or fails for a non-Clifford gate. stabilizer_phase does the same
 * for a global phase, and qubit_controls separates classical bit controls from qubit controls.
 */
#include "zemble/simulation/stabilizer_transformer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <string>

#include "recent_gates.hpp"
#include "zemble/core/text.hpp"

namespace zemble {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw Error("stabilizer simulation: " + what);
}

}  // namespace

namespace {

enum class Op : std::uint8_t { H, S, Sdg, X, Y, Z };

// A signed Pauli operator (-1)^r i^(xz) X^x Z^z on one qubit.
struct Pauli {
  bool x = false, z = false, r = false;
  // Packs x into bit 0, z into bit 1 and r into bit 2, giving 0 to 7; for example -Y, with all
  // three set, is 7.
  int key() const { return x | z << 1 | r << 2; }
};

// The same conjugation rules as the Tableau gate methods, on one operator: S on +X (x=1, z=0)
// leaves r alone and sets z, giving +Y, as S X S^dagger = Y.
Pauli conjugated(Pauli p, Op op) {
  switch (op) {
    case Op::H:
      p.r ^= p.x && p.z;
      std::swap(p.x, p.z);
      break;
    case Op::S:
      p.r ^= p.x && p.z;
      p.z ^= p.x;
      break;
    case Op::Sdg:
      p.r ^= p.x && !p.z;
      p.z ^= p.x;
      break;
    case Op::X:
      p.r ^= p.z;
      break;
    case Op::Y:
      p.r ^= p.x != p.z;
      break;
    case Op::Z:
      p.r ^= p.x;
      break;
  }
  return p;
}

using Sequence = std::vector<Op>;

// The shortest sequence of the basic gates for each of the 24 one-qubit
// Cliffords (up to phase), found by the images of X and Z.
const std::map<int, Sequence>& clifford_sequences() {
  // A breadth-first search from the identity, whose images are X and Z themselves; the queue grows
  // behind the index i, so the first sequence to reach a pair of images is a shortest one, and
  // later arrivals are skipped by the count check.
  static const std::map<int, Sequence> table = [] {
    std::map<int, Sequence> t;
    std::vector<std::pair<std::pair<Pauli, Pauli>, Sequence>> queue{
        {{Pauli{true, false, false}, Pauli{false, true, false}}, {}}};
    for (std::size_t i = 0; i < queue.size(); ++i) {
      const auto [images, seq] = queue[i];
      // The image of X fills bits 0 to 2 and the image of Z bits 3 to 5, the same key make_action
      // uses for its lookup.
      const int key = images.first.key() | images.second.key() << 3;
      if (t.count(key)) continue;
      t.emplace(key, seq);
      for (Op op : {Op::H, Op::S, Op::Sdg, Op::X, Op::Y, Op::Z}) {
        Sequence next = seq;
        next.push_back(op);
        queue.push_back({{conjugated(images.first, op), conjugated(images.second, op)},
                         std::move(next)});
      }
    }
    return t;
  }();
  return table;
}

using Matrix2 = std::array<Amplitude, 4>;

// Matrices are row-major: entry 1 is row 0, column 1, and entry 2 is row 1, column 0.
Matrix2 product(const Matrix2& a, const Matrix2& b) {
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
          a[2] * b[1] + a[3] * b[3]};
}

constexpr double tolerance = 1e-9;

bool close(Amplitude a, Amplitude b) { return std::abs(a - b) < tolerance; }

const Matrix2 paulis[4] = {
    {1.0, 0.0, 0.0, 1.0},                           // I
    {0.0, 1.0, 1.0, 0.0},                           // X
    {0.0, Amplitude(0, -1), Amplitude(0, 1), 0.0},  // Y
    {1.0, 0.0, 0.0, -1.0},                          // Z
};

// u = c P with P the Pauli operator returned (0 to 3); -1 when none.
int pauli_factor(const Matrix2& u, Amplitude& c) {
  for (int k = 0; k < 4; ++k) {
    // tr(P u) / 2, P being its own inverse.
    const Matrix2 pu = product(paulis[k], u);
    c = (pu[0] + pu[3]) / 2.0;
    // A unitary that is c times a Pauli operator needs |c| = 1; for H, k = 1 gives c = 1/sqrt(2)
    // and is skipped.
    if (std::abs(std::abs(c) - 1) > tolerance) continue;
    bool all = true;
    // The coefficient alone is not enough: every entry must match c P, or a unitary with the same
    // trace would pass.
    for (int e = 0; e < 4; ++e) all = all && close(u[e], c * paulis[k][e]);
    if (all) return k;
  }
  return -1;
}

// The power k of i that equals c, or -1.
int power_of_i(Amplitude c) {
  const Amplitude powers[4] = {1.0, Amplitude(0, 1), -1.0, Amplitude(0, -1)};
  for (int k = 0; k < 4; ++k)
    if (close(c, powers[k])) return k;
  return -1;
}

// The image u P u^dagger as a signed Pauli operator; false when it is none.
bool image(const Matrix2& u, int k, Pauli& out) {
  // The conjugate transpose: the diagonal is conjugated in place, the off-diagonal entries swap.
  const Matrix2 ud = {std::conj(u[0]), std::conj(u[2]), std::conj(u[1]), std::conj(u[3])};
  Amplitude c;
  const int p = pauli_factor(product(product(u, paulis[k]), ud), c);
  // p of 0 means the image is a multiple of the identity, and -1 means no Pauli operator at all;
  // neither is a valid image.
  if (p <= 0) return false;
  // P is Hermitian: c is +-1. Y = i X Z.
  out = Pauli{p == 1 || p == 2, p == 2 || p == 3, close(c, -1.0)};
  return close(c, 1.0) || close(c, -1.0);
}

}  // namespace

namespace detail {

struct CliffordAction {
  enum class Kind { None, Identity, Single, ControlledPauli, Swap } kind = Kind::None;
  Sequence single;  // Single: the gates on the target
  int pauli = 0;    // ControlledPauli: I, X, Y, Z on the target
  int phase = 0;    // ControlledPauli: i^phase on the control's 1
};

namespace {

// Checks in order: identity for any size and any controls, then an uncontrolled two-qubit gate
// against swap, then only one-qubit gates: uncontrolled through the images of X and Z, and with
// one control as i^k P. Anything else stays None.
CliffordAction make_action(const ResolvedGate& g, bool inverse, std::size_t controls) {
  using K = CliffordAction::Kind;
  CliffordAction a;
  GateMatrix m = g.unitary();
  if (inverse) m = adjoint(m);
  const int d = m.dimension();
  bool identity = true;
  for (int r = 0; r < d; ++r)
    for (int c = 0; c < d; ++c)
      identity = identity && close(m.at(r, c), r == c ? 1.0 : 0.0);
  if (identity) {
    a.kind = K::Identity;
    return a;
  }
  // Any two-qubit gate returns here, and with controls it stays None.
  if (m.qubits == 2 && controls == 0) {
    const GateMatrix s = resolve_gate(gate_names::swap, false, 0)->unitary();
    bool same = true;
    for (int e = 0; e < 16; ++e) same = same && close(m.entries[e], s.entries[e]);
    if (same) a.kind = K::Swap;
    return a;
  }
  if (m.qubits != 1) return a;
  const Matrix2 u = {m.at(0, 0), m.at(0, 1), m.at(1, 0), m.at(1, 1)};
  if (controls == 0) {
    Pauli px, pz;
    if (image(u, 1, px) && image(u, 3, pz)) {
      a.kind = K::Single;
      a.single = clifford_sequences().at(px.key() | pz.key() << 3);
    }
    return a;
  }
  if (controls == 1) {
    Amplitude c;
    const int p = pauli_factor(u, c);
    // For example, u = i X gives p = 1 and c = i, so k = 1: a CNOT followed by S on the control; a
    // diagonal such as S is no multiple of a Pauli operator and stays None.
    const int k = p < 0 ? -1 : power_of_i(c);
    if (k >= 0) {
      a.kind = K::ControlledPauli;
      a.pauli = p;
      a.phase = k;
    }
  }
  return a;
}

// The actions of the gates run last.
thread_local detail::RecentGates<CliffordAction, std::size_t> action_cache;

void apply_op(Tableau& t, Op op, QubitIndex q) {
  switch (op) {
    case Op::H:
      return t.h(q);
    case Op::S:
      return t.s(q);
    case Op::Sdg:
      return t.s_dagger(q);
    case Op::X:
      return t.x(q);
    case Op::Y:
      return t.y(q);
    case Op::Z:
      return t.z(q);
  }
}

// i^k where the qubit is 1.
void phase_on_one(Tableau& t, int k, QubitIndex q) {
  // S, Z and S^dagger are diag(1, i^k) for k of 1, 2 and 3; k of 0 changes nothing.
  if (k == 1) t.s(q);
  if (k == 2) t.z(q);
  if (k == 3) t.s_dagger(q);
}

// The power of i of e^(i pi t), or -1.
int phase_power(double parameter) {
  // A parameter of 0.5 gives e^(i pi / 2) = i, so 1; a parameter of 0.25 gives -1.
  return power_of_i(std::polar(1.0, std::numbers::pi * parameter));
}

}  // namespace

const CliffordAction* clifford_action(const ResolvedGate& gate, bool inverse,
                                      std::size_t qubit_controls) {
  // Two qubit controls and more act alike.
  const std::size_t controls = std::min<std::size_t>(qubit_controls, 2);
  const CliffordAction& a = action_cache.get(
      gate, inverse, controls, [&] { return make_action(gate, inverse, controls); });
  return a.kind == CliffordAction::Kind::None ? nullptr : &a;
}

bool clifford_phase(double t, std::size_t qubit_controls) {
  const int k = phase_power(t);
  // Without controls a global phase cannot be seen; with one it is S, Z or S^dagger on the
  // control; with two or more only a phase of 1 is allowed. An angle not a multiple of pi / 2
  // gives k = -1 and fails under any control.
  return qubit_controls == 0 || k == 0 || (qubit_controls == 1 && k > 0);
}

void stabilizer_gate(Tableau& t, std::string_view name, bool rotation, bool inverse,
                     double parameter, std::span<const QubitIndex> targets,
                     std::size_t generalized_controls,
                     std::span<const std::pair<QubitIndex, bool>> controls) {
  const ResolvedGate g =
      checked_gate_meaning("stabilizer simulation", name, rotation, parameter,
                           targets.size(), generalized_controls);
  const CliffordAction* a = clifford_action(g, inverse, controls.size());
  if (!a) {
    std::string what = "the " + gate_text(name, rotation);
    if (rotation) what += " with parameter " + num_text(parameter);
    if (inverse) what += ", inverted,";
    if (!controls.empty())
      what += " under " + int_text(static_cast<std::int64_t>(controls.size())) +
              (controls.size() == 1 ? " qubit control" : " qubit controls");
    fail(what + " is not a Clifford gate; use the state-vector method");
  }
  using K = CliffordAction::Kind;
  // A negative control is a positive one between two X gates.
  for (const auto& [q, sign] : controls)
    if (!sign) t.x(q);
  switch (a->kind) {
    case K::None:
    case K::Identity:
      break;
    case K::Swap:
      t.swap(targets[0], targets[1]);
      break;
    case K::Single:
      // The same sequence goes on each target, so a one-qubit gate with several targets acts on
      // each of them alone.
      for (QubitIndex q : targets)
        for (Op op : a->single) apply_op(t, op, q);
      break;
    case K::ControlledPauli: {
      const QubitIndex c = controls[0].first;
      for (QubitIndex q : targets) {
        if (a->pauli == 1) t.cnot(c, q);
        if (a->pauli == 3) t.cz(c, q);
        // S CNOT S^dagger on the target is a controlled S X S^dagger, that is a controlled Y.
        if (a->pauli == 2) {
          t.s_dagger(q);
          t.cnot(c, q);
          t.s(q);
        }
        // Applied once per target: the product of the controlled i^k P over n targets carries i^(k
        // n) on the control's 1.
        phase_on_one(t, a->phase, c);
      }
      break;
    }
  }
  // Undoes the X gates that turned the negative controls into positive ones.
  for (const auto& [q, sign] : controls)
    if (!sign) t.x(q);
}

void stabilizer_phase(Tableau& t, double parameter,
                      std::span<const std::pair<QubitIndex, bool>> controls) {
  if (!clifford_phase(parameter, controls.size()))
    fail("the global phase " + num_text(parameter) + " under " +
         int_text(static_cast<std::int64_t>(controls.size())) +
         " qubit controls is not a Clifford operation; use the state-vector method");
  const int k = phase_power(parameter);
  // Without controls, or with a phase of 1, the tableau does not change.
  if (controls.empty() || k == 0) return;
  const auto [q, sign] = controls[0];
  if (!sign) t.x(q);
  phase_on_one(t, k, q);
  if (!sign) t.x(q);
}

}  // namespace detail

bool StabilizerTransformer::qubit_controls(
    std::span<const S> cs, std::vector<std::pair<QubitIndex, bool>>& out) {
  // A classical bit control that differs from its sign returns false, so the gate does not act;
  // qubit controls go to out with their sign.
  for (const S& s : cs) {
    if (const auto* b = std::get_if<Endpoint_Bit<bool>>(&s.value)) {
      if (b->value != s.sign) return false;
    } else {
      out.emplace_back(std::get<0>(s.value).value, s.sign);
    }
  }
  return true;
}

}  // namespace zemble
