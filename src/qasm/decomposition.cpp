/*
 * Turns a one-qubit unitary under positive controls into standard gates, numbered as controls
 * 0..n-1 and target n. The matrix is matched entry by entry, within an absolute tolerance, against
 * X, Y, Z or any diagonal. Steps records the gates and builds a multi-controlled phase from
 * controlled phases on parities of the controls. Every name comes from qasm_name, which throws
 * when the table lacks a spelling.
 */
#include "decomposition.hpp"

#include <bit>
#include <cmath>
#include <complex>
#include <numbers>

namespace zemble::qasm {

namespace {

constexpr double tolerance = 1e-12;

bool equals(const GateMatrix& u, Amplitude a, Amplitude b, Amplitude c, Amplitude d) {
  return u.qubits == 1 && std::abs(u.at(0, 0) - a) < tolerance &&
         std::abs(u.at(0, 1) - b) < tolerance && std::abs(u.at(1, 0) - c) < tolerance &&
         std::abs(u.at(1, 1) - d) < tolerance;
}

class Steps {
 public:
  void add(std::string name, std::vector<int> qubits,
           std::optional<double> parameter = std::nullopt) {
    steps.push_back({std::move(name), parameter, std::move(qubits)});
  }
  // The not of `target` under `controls` (at most four).
  void mcx(const std::vector<int>& controls, int target) {
    std::vector<int> q = controls;
    q.push_back(target);
    add(qasm_name(gate_names::qnot, false, static_cast<int>(controls.size())), q);
  }
  // The phase `angle` on the state where `controls` and `target` are all 1.
  void mcp(const std::vector<int>& controls, int target, double angle) {
    const int n = static_cast<int>(controls.size());
    if (n <= 1) {
      std::vector<int> q = controls;
      q.push_back(target);
      add(qasm_name(gate_names::phase_shift, true, n), q, angle);
      return;
    }
    // AND(c) = 2^(1-n) * sum over nonempty subsets S of (-1)^(|S|+1) XOR_S(c):
    // a controlled phase from each parity, held on the subset's last control.
    const std::string cx = qasm_name(gate_names::qnot, false, 1);
    const std::string cp = qasm_name(gate_names::phase_shift, true, 1);
    // For n = 2 and angle pi, unit is pi/2: subsets {0} and {1} give +pi/2 and {0,1} gives -pi/2,
    // which sum to pi only when both controls are 1.
    const double unit = angle / std::ldexp(1.0, n - 1);
    for (unsigned mask = 1; mask < (1u << n); ++mask) {
      // The subset's parity is gathered on its highest control by cx from each lower member, then
      // undone in reverse order so that every control ends unchanged.
      const int last = std::bit_width(mask) - 1;
      for (int j = 0; j < last; ++j)
        if (mask >> j & 1) add(cx, {controls[j], controls[last]});
      add(cp, {controls[last], target}, std::popcount(mask) % 2 ? unit : -unit);
      for (int j = last - 1; j >= 0; --j)
        if (mask >> j & 1) add(cx, {controls[j], controls[last]});
    }
  }
  std::vector<Step> steps;
};

}  // namespace

std::string qasm_name(std::string_view row, bool rotation, int controls, bool inverse) {
  const GateMeaning* g = find_gate_meaning(row, rotation);
  const QasmSpelling* sp = g ? qasm_spelling_of(*g, controls, inverse) : nullptr;
  if (!sp)
    throw Error("write_qasm: the gate table has no spelling of " + std::string(row));
  return std::string(sp->name);
}

std::optional<std::vector<Step>> decompose_controlled(const GateMatrix& u, int controls) {
  // The phase path costs 2^n - 1 controlled phases, which is 255 at eight controls, hence the
  // bound.
  if (u.qubits != 1 || controls < 1 || controls > max_decomposed_controls)
    return std::nullopt;
  std::vector<int> cs;
  for (int k = 0; k < controls; ++k) cs.push_back(k);
  const int t = controls;
  const std::string h = qasm_name(gate_names::hadamard, false, 0);
  const Amplitude i(0, 1);
  Steps out;
  // The not under the controls; beyond four, the phase pi between two h.
  auto x = [&] {
    // Up to four controls use the table's multi-controlled not; beyond that, h around a phase pi
    // equals X on the target.
    if (controls <= 4) {
      out.mcx(cs, t);
      return;
    }
    out.add(h, {t});
    out.mcp(cs, t, std::numbers::pi);
    out.add(h, {t});
  };
  if (equals(u, 0.0, 1.0, 1.0, 0.0)) {
    x();
  } else if (equals(u, 0.0, -i, i, 0.0)) {
    // Y = S X S^dagger.
    out.add(qasm_name(gate_names::phase_s, false, 0, true), {t});
    x();
    out.add(qasm_name(gate_names::phase_s, false, 0), {t});
  } else if (controls >= 2 && controls <= 4 && equals(u, 1.0, 0.0, 0.0, -1.0)) {
    out.add(h, {t});
    out.mcx(cs, t);
    out.add(h, {t});
  } else if (std::abs(u.at(0, 1)) < tolerance && std::abs(u.at(1, 0)) < tolerance) {
    // diag(a, b) is a times diag(1, b/a), and the factor a acts only when every control is 1, so
    // it becomes a phase on the last control under the others. For diag(i, -i), relative is pi and
    // own is pi/2.
    const double relative = std::arg(u.at(1, 1) / u.at(0, 0));
    const double own = std::arg(u.at(0, 0));
    if (std::abs(relative) > tolerance) out.mcp(cs, t, relative);
    if (std::abs(own) > tolerance) {
      std::vector<int> rest(cs.begin(), cs.end() - 1);
      out.mcp(rest, cs.back(), own);
    }
  } else {
    return std::nullopt;
  }
  return std::move(out.steps);
}

}  // namespace zemble::qasm
