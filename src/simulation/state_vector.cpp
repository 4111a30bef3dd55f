#include "zemble/simulation/state_vector.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "recent_gates.hpp"
#include "zemble/simulation/state_vector_transformer.hpp"

namespace zemble {

namespace {

std::uint64_t position_bit(QubitIndex q) { return std::uint64_t{1} << q; }

}  // namespace

std::string state_memory_text(int qubits) {
  static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  int shift = qubits + 4;  // 2^n amplitudes of 16 bytes
  int unit = 0;
  while (shift >= 10 && unit < 6) {
    shift -= 10;
    ++unit;
  }
  if (shift > 40) return "2^" + int_text(shift) + " " + units[unit];
  return int_text(std::int64_t{1} << shift) + " " + units[unit];
}

namespace {

// The machine's physical memory in bytes; 0 when unknown.
std::uint64_t machine_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0
             ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size)
             : 0;
}

// Bytes in the largest binary unit that leaves at least 1, rounded down.
std::string bytes_text(std::uint64_t bytes) {
  static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  int unit = 0;
  while (bytes >= 1024 * 1024 && unit < 5) {
    bytes /= 1024;
    ++unit;
  }
  if (bytes >= 1024 && unit < 6) {
    // One decimal: "7.6 GiB".
    const std::uint64_t tenths = bytes * 10 / 1024;
    return int_text(static_cast<std::int64_t>(tenths / 10)) + "." +
           int_text(static_cast<std::int64_t>(tenths % 10)) + " " + units[unit + 1];
  }
  return int_text(static_cast<std::int64_t>(bytes)) + " " + units[unit];
}

// The product of two amplitudes, written out: the same value as the
// operator of std::complex for finite numbers, without its check for
// infinities, which keeps it out of the inner loops.
inline Amplitude mul(Amplitude m, Amplitude x) {
  return {m.real() * x.real() - m.imag() * x.imag(),
          m.real() * x.imag() + m.imag() * x.real()};
}

// A gate that visits at least this many amplitudes uses a second core: the
// cost of starting a thread (tens of microseconds) is then a few per cent.
constexpr std::uint64_t parallel_amplitudes = std::uint64_t{1} << 18;

// The indices a gate visits: those whose `fixed` bits (targets and controls)
// equal `values`, which has the targets at 0. They come as runs of
// consecutive indices: the bits below the lowest fixed bit vary within a run,
// and the other free bits number the runs, so a controlled gate visits only
// the amplitudes where its controls hold, and no index is decoded per
// amplitude.
class Selection {
 public:
  Selection(int positions, std::uint64_t fixed, std::uint64_t values) : values_(values) {
    for (int p = 0; p < positions; ++p)
      if (fixed >> p & 1) bits_[count_++] = p;
    const int low = count_ ? bits_[0] : positions;
    length_ = std::uint64_t{1} << low;
    runs_ = std::uint64_t{1} << (positions - count_ - low);
  }
  // f(first, length) for every run. Runs are disjoint, so a large selection
  // is split in two halves, the second run by a thread of its own: the
  // kernels write only the amplitudes of the runs they are given.
  template <class F>
  void for_each_run(F f) const {
    auto runs = [&](std::uint64_t from, std::uint64_t to) {
      for (std::uint64_t k = from; k < to; ++k) {
        // The run number with a 0 inserted at each fixed bit, lowest first.
        std::uint64_t i = k * length_;
        for (int j = 0; j < count_; ++j) {
          const int p = bits_[j];
          i = ((i >> p) << (p + 1)) | (i & ((std::uint64_t{1} << p) - 1));
        }
        f(i | values_, length_);
      }
    };
    if (runs_ * length_ < parallel_amplitudes ||
        std::thread::hardware_concurrency() < 2) {
      runs(0, runs_);
    } else if (runs_ >= 2) {
      std::thread second(runs, runs_ / 2, runs_);
      runs(0, runs_ / 2);
      second.join();
    } else {
      // One long run: its two halves.
      const std::uint64_t half = length_ / 2;
      std::thread second([&] { f(values_ + half, half); });
      f(values_, half);
      second.join();
    }
  }

 private:
  int bits_[64] = {};
  int count_ = 0;
  std::uint64_t length_ = 1, runs_ = 1, values_;
};

void scale(Amplitude* a, const Selection& sel, Amplitude factor) {
  sel.for_each_run([&](std::uint64_t i, std::uint64_t length) {
    for (std::uint64_t j = i; j < i + length; ++j) a[j] = mul(factor, a[j]);
  });
}

// A one-qubit unitary on the target bit b. A diagonal one (Z, S, T, P, Rz)
// only scales the amplitudes whose factor is not 1, and an anti-diagonal one
// (not, X, Y) exchanges the pairs; both give what the full product gives.
void apply_one(Amplitude* a, const Selection& sel, std::uint64_t b, const GateMatrix& u) {
  const Amplitude m00 = u.at(0, 0), m01 = u.at(0, 1), m10 = u.at(1, 0), m11 = u.at(1, 1);
  const Amplitude zero{}, one{1.0};
  if (m01 == zero && m10 == zero) {
    const bool low = m00 != one, high = m11 != one;
    if (!low && !high) return;
    sel.for_each_run([&](std::uint64_t i, std::uint64_t length) {
      for (std::uint64_t j = i; j < i + length; ++j) {
        if (low) a[j] = mul(m00, a[j]);
        if (high) a[j | b] = mul(m11, a[j | b]);
      }
    });
    return;
  }
  if (m00 == zero && m11 == zero) {
    const bool plain = m01 == one && m10 == one;
    sel.for_each_run([&](std::uint64_t i, std::uint64_t length) {
      for (std::uint64_t j = i; j < i + length; ++j) {
        const Amplitude a0 = a[j], a1 = a[j | b];
        a[j] = plain ? a1 : mul(m01, a1);
        a[j | b] = plain ? a0 : mul(m10, a0);
      }
    });
    return;
  }
  sel.for_each_run([&](std::uint64_t i, std::uint64_t length) {
    for (std::uint64_t j = i; j < i + length; ++j) {
      const Amplitude a0 = a[j], a1 = a[j | b];
      a[j] = mul(m00, a0) + mul(m01, a1);
      a[j | b] = mul(m10, a0) + mul(m11, a1);
    }
  });
}

// The index bits of each basis state of the matrix: the first target is its
// most significant bit.
void target_offsets(const GateMatrix& u, std::span<const QubitIndex> targets,
                    std::uint64_t* offset) {
  for (int k = 0; k < u.dimension(); ++k) {
    offset[k] = 0;
    for (int j = 0; j < u.qubits; ++j)
      if (k >> (u.qubits - 1 - j) & 1)
        offset[k] |= position_bit(targets[static_cast<std::size_t>(j)]);
  }
}

// A unitary on two to four distinct targets, the first the most significant
// bit of the matrix's index. A monomial matrix (swap, rzz, the relative-phase
// Toffolis: one entry per column) moves and scales only the amplitudes it
// changes; any other is multiplied out, skipping its zero entries.
void apply_many(Amplitude* a, const Selection& sel, const GateMatrix& u,
                std::span<const QubitIndex> targets) {
  const int d = u.dimension();
  std::uint64_t offset[1 << max_gate_qubits];
  target_offsets(u, targets, offset);
  int from[1 << max_gate_qubits], to[1 << max_gate_qubits];
  Amplitude factor[1 << max_gate_qubits];
  int moved = 0;
  bool monomial = true;
  for (int k = 0; k < d && monomial; ++k) {
    int row = -1;
    for (int r = 0; r < d; ++r)
      if (u.at(r, k) != Amplitude{}) {
        monomial = row < 0;
        row = r;
      }
    if (row < 0) monomial = false;
    if (!monomial || (row == k && u.at(row, k) == Amplitude(1.0))) continue;
    from[moved] = k;
    to[moved] = row;
    factor[moved++] = u.at(row, k);
  }
  if (monomial) {
    if (moved == 0) return;
    sel.for_each_run([&](std::uint64_t i, std::uint64_t length) {
      for (std::uint64_t j = i; j < i + length; ++j) {
        Amplitude x[1 << max_gate_qubits];
        for (int m = 0; m < moved; ++m) x[m] = a[j | offset[from[m]]];
        for (int m = 0; m < moved; ++m) a[j | offset[to[m]]] = mul(factor[m], x[m]);
      }
    });
    return;
  }
  // The entries that are not 0, row by row: W, rxx and cu have many zeros.
  int column[1 << (2 * max_gate_qubits)], row_end[1 << max_gate_qubits];
  Amplitude entry[1 << (2 * max_gate_qubits)];
  int entries = 0;
  for (int row = 0; row < d; ++row) {
    for (int k = 0; k < d; ++k)
      if (u.at(row, k) != Amplitude{}) {
        column[entries] = k;
        entry[entries++] = u.at(row, k);
      }
    row_end[row] = entries;
  }
  sel.for_each_run([&](std::uint64_t i, std::uint64_t length) {
    for (std::uint64_t j = i; j < i + length; ++j) {
      Amplitude x[1 << max_gate_qubits];
      for (int k = 0; k < d; ++k) x[k] = a[j | offset[k]];
      for (int row = 0, e = 0; row < d; ++row) {
        Amplitude r{};
        for (; e < row_end[row]; ++e) r += mul(entry[e], x[column[e]]);
        a[j | offset[row]] = r;
      }
    }
  });
}

// Whether some index has the control bits of `values`; when so, the mask
// and values keep only the positions that exist.
bool controls_can_hold(int positions, std::uint64_t& mask, std::uint64_t& values) {
  const std::uint64_t exist =
      positions >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << positions) - 1;
  if (values & ~(mask & exist)) return false;
  mask &= exist;
  return true;
}

}  // namespace

void check_state_vector_size(std::int64_t qubits, int limit) {
  const std::string need =
      "state-vector simulation: " + int_text(qubits) +
      " qubits alive at once would need " +
      state_memory_text(static_cast<int>(std::min<std::int64_t>(qubits, 1000))) +
      " of memory for their state; ";
  if (qubits > limit)
    throw Error(need + "the limit is " + int_text(limit) + " qubits (" +
                state_memory_text(limit) + ")");
  const std::uint64_t memory = machine_memory();
  if (memory && qubits + 4 < 64 && (std::uint64_t{16} << qubits) > memory)
    throw Error(need + "this machine has " + bytes_text(memory));
}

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
    check_state_vector_size(positions_ + 1, max_qubits_);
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
  if (!controls_can_hold(positions_, control_mask, control_values)) return;
  std::uint64_t target_bits = 0;
  for (QubitIndex t : targets) target_bits |= position_bit(t);
  const bool distinct = std::popcount(target_bits) == static_cast<int>(targets.size());
  if (distinct && static_cast<int>(targets.size()) == u.qubits) {
    // A control on a target holds only where that target is 0, the half the
    // kernels start from: a positive one never, a negative one always.
    if (control_values & control_mask & target_bits) return;
    control_mask &= ~target_bits;
    control_values &= control_mask;
    const Selection sel(positions_, target_bits | control_mask, control_values);
    Amplitude* a = amplitudes_.data();
    if (u.qubits == 1)
      apply_one(a, sel, position_bit(targets[0]), u);
    else
      apply_many(a, sel, u, targets);
    return;
  }
  // Repeated targets: every index whose targets are 0, as the matrix's
  // index decodes them.
  if (u.qubits == 1) target_bits = position_bit(targets[0]);
  const std::size_t n = amplitudes_.size();
  const int d = u.dimension();
  std::uint64_t index[1 << max_gate_qubits];
  target_offsets(u, targets, index);
  for (std::uint64_t i = 0; i < n; ++i) {
    if ((i & target_bits) || (i & control_mask) != control_values) continue;
    Amplitude x[1 << max_gate_qubits], r[1 << max_gate_qubits];
    for (int k = 0; k < d; ++k) x[k] = amplitudes_[i | index[k]];
    for (int row = 0; row < d; ++row) {
      r[row] = 0;
      for (int k = 0; k < d; ++k) r[row] += u.at(row, k) * x[k];
    }
    for (int k = 0; k < d; ++k) amplitudes_[i | index[k]] = r[k];
  }
}

void StateVector::apply_phase(Amplitude phase, std::uint64_t control_mask,
                              std::uint64_t control_values) {
  if (phase == Amplitude(1.0) ||
      !controls_can_hold(positions_, control_mask, control_values))
    return;
  scale(amplitudes_.data(), Selection(positions_, control_mask, control_values), phase);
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
  const bool outcome = chooser_ ? chooser_->choose(p1) : unit_interval(rng_) < p1;
  collapse(q, outcome);
  return outcome;
}

bool StateVector::separable(QubitIndex q) const {
  check(q);
  // The halves of the vector with the qubit at 0 and at 1 are parallel.
  const std::uint64_t b = position_bit(q);
  double n0 = 0, n1 = 0;
  Amplitude inner{};
  for (std::uint64_t i = 0; i < amplitudes_.size(); ++i) {
    if (i & b) continue;
    const Amplitude a0 = amplitudes_[i], a1 = amplitudes_[i | b];
    n0 += std::norm(a0);
    n1 += std::norm(a1);
    inner += std::conj(a0) * a1;
  }
  return std::norm(inner) >= n0 * n1 * (1 - 1e-9);
}

void StateVector::discard(QubitIndex q) {
  if (!separable(q)) {
    measure(q);
    return;
  }
  // Either half holds the others' state: the larger one, for precision.
  collapse(q, probability(q, true) > 0.5);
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
      // A qubit controlled with both signs never holds both: the gate does
      // nothing (the bits must not be merged into a mask that one sign holds).
      if ((mask & position_bit(q)) && ((values & position_bit(q)) != 0) != s.sign)
        return false;
      mask |= position_bit(q);
      if (s.sign) values |= position_bit(q);
    }
  }
  return true;
}

namespace {

// The matrices of the gates run last (a matrix takes 4 KB to make).
thread_local detail::RecentGates<GateMatrix> matrix_cache;

}  // namespace

namespace detail {

void state_vector_gate(StateVector& sv, std::string_view name, bool rotation,
                       bool inverse, double parameter,
                       std::span<const QubitIndex> targets,
                       std::size_t generalized_controls, std::uint64_t mask,
                       std::uint64_t values) {
  const ResolvedGate g =
      checked_gate_meaning("state-vector simulation", name, rotation, parameter,
                           targets.size(), generalized_controls);
  const GateMatrix& u = matrix_cache.get(
      g, inverse, 0, [&] { return inverse ? adjoint(g.unitary()) : g.unitary(); });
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

namespace zemble::detail {

std::vector<std::int64_t> run_state_vector(
    StateVector& sv, const DBCircuit<Unit>& circuit,
    const std::vector<std::pair<Wire, Wiretype>>& inputs, const std::vector<bool>& values,
    const std::vector<std::pair<Wire, Wiretype>>& outputs) {
  Bindings<QubitIndex, bool> b;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto [wire, kind] = inputs[i];
    if (kind == Wiretype::Qbit)
      b.insert_or_assign(wire, Endpoint_Qubit<QubitIndex>{sv.add_qubit(values[i])});
    else
      b.insert_or_assign(wire, Endpoint_Bit<bool>{values[i]});
  }
  auto dt = state_vector_dynamic(sv);
  const auto result = transform_dbcircuit(dt, circuit, std::move(b));
  const auto& final_bindings = result.second;
  std::vector<std::int64_t> found;
  found.reserve(outputs.size());
  for (const auto& [wire, kind] : outputs) {
    if (kind == Wiretype::Qbit)
      found.push_back(unbind_qubit_wire(final_bindings, wire));
    else
      found.push_back(unbind_bit_wire(final_bindings, wire) ? 1 : 0);
  }
  return found;
}

}  // namespace zemble::detail
