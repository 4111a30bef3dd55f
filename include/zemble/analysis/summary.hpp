// The summary of a circuit's counts: what a reader wants at a glance, exact
// through every subroutine call like the gate count (it is made from the
// aggregated count, so calls repeated, inverted, controlled and nested are
// never expanded).
//
// Gates are counted by family: every angle of a rotation and every parameter
// value of a gate fall together. A family is named by the OpenQASM name of
// the gate when the circuit is a program read from OpenQASM (h, cx, ccx, tdg,
// u3, rz, measure, reset), else by the gate's name as the records hold it
// (H, T*, Rz(%), u3); controls that no OpenQASM name takes follow the name
// as ", controls 3" (", controls 2+1" with one negative control). Which gates
// are Clifford gates and which have a T-count comes from the gate vocabulary
// (its clifford and T-gates columns, and for gates with parameters their
// unitary).
#pragma once

#include <gmpxx.h>

#include <memory>
#include <string>
#include <vector>

#include "zemble/analysis/gatecount.hpp"
#include "zemble/core/circuit.hpp"

namespace zemble {

struct GateFamilyCount {
  std::string family;
  mpz_class count;
  friend bool operator==(const GateFamilyCount&, const GateFamilyCount&) = default;
};

struct CircuitSummary {
  // The gates by family, the largest count first (equal counts by name).
  // Comments are not gates; of a program read from OpenQASM, the reader's
  // bookkeeping gates are left out, so that the families are its statements.
  std::vector<GateFamilyCount> families;
  mpz_class total_gates;  // the sum of the families
  // T and T-dagger gates, with those of the standard Clifford+T form of a
  // gate that has one: 7 for a Toffoli (a not, X, Y or Z with two controls,
  // as OpenQASM's ccx), 1 for a phase by an odd multiple of pi/4, 4 for
  // rccx and 8 for rc3x.
  mpz_class t_count;
  // Quantum gates (named gates, rotations, controlled global phases) that
  // are Clifford gates, and those that are not; unknown gates are not.
  mpz_class clifford;
  mpz_class non_clifford;
  // The non-Clifford gates that the T-count does not cover (rotations by
  // other angles, gates with three controls, ...).
  mpz_class outside_clifford_t;
  // Quantum gates by the number of qubits they act on: targets and controls.
  mpz_class one_qubit;
  mpz_class two_qubit;
  mpz_class multi_qubit;
  mpz_class measurements;
  // A program read from OpenQASM: `qubits` is the size of its quantum
  // registers and `reprepared_wires` the wires that its resets and its
  // qubits used again after a measurement made anew. Any other circuit:
  // `qubits` is the largest number of wires alive at once, through every
  // call, and `reprepared_wires` is 0.
  bool program = false;
  mpz_class qubits;
  mpz_class reprepared_wires;
  mpz_class depth;    // every call expanded (depth_of_bcircuit)
  mpz_class t_depth;  // the most T gates on one path
  friend bool operator==(const CircuitSummary&, const CircuitSummary&) = default;
};

// Takes a stream once and gathers everything the summary needs: the gate
// count, the depth and the T-depth, and the program's registers. A read of a
// bit at run time is refused with
//   refusal("reading the value of wire 3 at run time")
// other errors of the depth carry errmsg("depth_of_bcircuit: ...").
class SummaryRun final : public ReadWriteConsumer {
 public:
  SummaryRun(ErrMsgFn refusal, ErrMsgFn errmsg, const Arity& inputs);
  ~SummaryRun() override;
  SummaryRun(const SummaryRun&) = delete;
  SummaryRun& operator=(const SummaryRun&) = delete;

  void write(const Gate& gate) override;
  bool read(Wire wire) override;
  void subroutine(const BoxId& id, const SharedSubroutine& def) override;

  // The summary of what the stream gave, once it has ended.
  CircuitSummary summary() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The summary of a boxed circuit. Errors carry the prefix
// "aggregate_gatecounts_of_bcircuit: " or "depth_of_bcircuit: ".
CircuitSummary summary(const BCircuit& circuit);

// The summary of the static circuit a stream describes; a read of a bit is
// refused with e("operation not permitted during gate count: " + ...).
CircuitSummary summary_dbcircuit(const ErrMsgFn& e, const DBCircuit<Unit>& circuit);

// The family of a gate count key, as the summary names it; `program` chooses
// the OpenQASM names.
std::string gate_family(const Gatetype& key, bool program);

}  // namespace zemble
