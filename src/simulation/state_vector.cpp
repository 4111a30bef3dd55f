#include "zemble/simulation/state_vector.hpp"

#include <cmath>

namespace zemble {

namespace {

std::uint64_t position_bit(QubitIndex q) { return std::uint64_t{1} << q; }

}  // namespace

StateVector::StateVector(std::uint64_t seed, int max_qubits)
    : amplitudes_{1.0}, max_qubits_(max_qubits), rng_(seed) {}

void StateVector::check(QubitIndex q) const {
  if (q < 0 || q >= positions_ || !alive_[static_cast<std::size_t>(q)])
    throw Error("state-vector simulation: no qubit is alive at position " + int_text(q));
}

QubitIndex StateVector::add_qubit(bool value) {
  QubitIndex q;
  if (!free_.empty()) {
    q = free_.back();
    free_.pop_back();
  } else {
    if (positions_ >= max_qubits_)
      throw Error("state-vector simulation: more than " + int_text(max_qubits_) +
                  " qubits alive at once");
    // The new position is the top bit: the old amplitudes stay where they are,
    // with the new qubit at 0.
    q = positions_++;
    amplitudes_.resize(amplitudes_.size() * 2, 0.0);
    alive_.push_back(false);
  }
  alive_[static_cast<std::size_t>(q)] = true;
  if (value) {
    const QubitIndex t[] = {q};
    apply(resolve_gate(gate_names::pauli_x, false, 0)->unitary(), t);
  }
  return q;
}

void StateVector::apply(const GateMatrix& u, std::span<const QubitIndex> targets,
                        std::uint64_t control_mask, std::uint64_t control_values) {
  for (QubitIndex t : targets) check(t);
  const std::size_t n = amplitudes_.size();
  if (u.qubits == 1) {
    const std::uint64_t b = position_bit(targets[0]);
    const Amplitude m00 = u.at(0, 0), m01 = u.at(0, 1), m10 = u.at(1, 0),
                    m11 = u.at(1, 1);
    for (std::uint64_t i = 0; i < n; ++i) {
      if ((i & b) || (i & control_mask) != control_values) continue;
      const Amplitude a0 = amplitudes_[i], a1 = amplitudes_[i | b];
      amplitudes_[i] = m00 * a0 + m01 * a1;
      amplitudes_[i | b] = m10 * a0 + m11 * a1;
    }
    return;
  }
  // Two to four targets: the first is the most significant bit of the matrix index.
  const int d = u.dimension();
  std::uint64_t index[1 << max_gate_qubits] = {};
  std::uint64_t all = 0;
  for (int k = 0; k < d; ++k)
    for (int j = 0; j < u.qubits; ++j)
      if (k >> (u.qubits - 1 - j) & 1) index[k] |= position_bit(targets[static_cast<std::size_t>(j)]);
  for (QubitIndex t : targets) all |= position_bit(t);
  for (std::uint64_t i = 0; i < n; ++i) {
    if ((i & all) || (i & control_mask) != control_values) continue;
    Amplitude a[1 << max_gate_qubits], r[1 << max_gate_qubits];
    for (int k = 0; k < d; ++k) a[k] = amplitudes_[i | index[k]];
    for (int row = 0; row < d; ++row) {
      r[row] = 0;
      for (int k = 0; k < d; ++k) r[row] += u.at(row, k) * a[k];
    }
    for (int k = 0; k < d; ++k) amplitudes_[i | index[k]] = r[k];
  }
}

void StateVector::apply_phase(Amplitude phase, std::uint64_t control_mask,
                              std::uint64_t control_values) {
  for (std::uint64_t i = 0; i < amplitudes_.size(); ++i)
    if ((i & control_mask) == control_values) amplitudes_[i] *= phase;
}

double StateVector::probability(QubitIndex q, bool value) const {
  check(q);
  double p = 0;
  for (std::uint64_t i = 0; i < amplitudes_.size(); ++i)
    if (((i & position_bit(q)) != 0) == value) p += std::norm(amplitudes_[i]);
  return p;
}

// Projects onto the value, renormalises, and frees the position at |0>.
void StateVector::collapse(QubitIndex q, bool value) {
  const double p = probability(q, value);
  const double scale = p > 0 ? 1 / std::sqrt(p) : 0;
  const std::uint64_t b = position_bit(q);
  for (std::uint64_t i = 0; i < amplitudes_.size(); ++i) {
    if (i & b) continue;
    const Amplitude kept = (value ? amplitudes_[i | b] : amplitudes_[i]) * scale;
    amplitudes_[i] = kept;
    amplitudes_[i | b] = 0;
  }
  alive_[static_cast<std::size_t>(q)] = false;
  free_.push_back(q);
}

bool StateVector::measure(QubitIndex q) {
  const double p1 = probability(q, true);
  const bool outcome = std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p1;
  collapse(q, outcome);
  return outcome;
}

void StateVector::terminate(QubitIndex q, bool value, std::string_view gate, Wire wire) {
  const double other = probability(q, !value);
  if (other > 1e-9)
    throw Error("state-vector simulation: " + std::string(gate) + " on wire " +
                int_text(wire) + " finds the value " + (value ? "0" : "1") +
                " with probability " + num_text(other));
  collapse(q, value);
}

Amplitude StateVector::amplitude(std::initializer_list<QubitIndex> qubits,
                                 std::uint64_t basis) const {
  return amplitude(std::span<const QubitIndex>(qubits.begin(), qubits.size()), basis);
}

Amplitude StateVector::amplitude(std::span<const QubitIndex> qubits,
                                 std::uint64_t basis) const {
  std::uint64_t index = 0;
  for (std::size_t k = 0; k < qubits.size(); ++k) {
    check(qubits[k]);
    if (basis >> (qubits.size() - 1 - k) & 1) index |= position_bit(qubits[k]);
  }
  return amplitudes_[index];
}

bool StateVectorTransformer::quantum_controls(std::span<const S> cs, std::uint64_t& mask,
                                              std::uint64_t& values) {
  for (const S& s : cs) {
    if (const auto* b = std::get_if<Endpoint_Bit<bool>>(&s.value)) {
      if (b->value != s.sign) return false;
    } else {
      const QubitIndex q = std::get<0>(s.value).value;
      mask |= position_bit(q);
      if (s.sign) values |= position_bit(q);
    }
  }
  return true;
}

namespace detail {

void state_vector_gate(StateVector& sv, std::string_view name, bool rotation,
                       bool inverse, double parameter,
                       std::span<const QubitIndex> targets,
                       std::size_t generalized_controls, std::uint64_t mask,
                       std::uint64_t values) {
  const ResolvedGate g = checked_gate_meaning("state-vector simulation", name, rotation,
                                              parameter, targets.size(), generalized_controls);
  GateMatrix u = g.unitary();
  if (inverse) u = adjoint(u);
  if (g.meaning->targets == 0) {
    // The same one-qubit unitary on each target, under the same controls.
    for (std::size_t k = 0; k < targets.size(); ++k)
      sv.apply(u, targets.subspan(k, 1), mask, values);
    return;
  }
  sv.apply(u, targets, mask, values);
}

}  // namespace detail

}  // namespace zemble
