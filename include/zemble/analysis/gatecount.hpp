// Gate counts: the keys under which gates are counted and their algebra under
// inversion and added controls, flat and aggregated counts of circuits that
// call boxed subroutines, the peak number of live wires, and the gate count
// report.
//
// Counts are GMP integers: a circuit built from a few thousand lines of
// nested, repeated subroutine calls easily holds far more than 2^64 gates.
// Aggregation never expands the calls: each subroutine body reached from the
// main circuit is counted once per aggregation, on demand, and every call
// multiplies, controls or inverts that one count. The walk over nested calls
// keeps its own stack, so the nesting depth is limited by memory, not by the
// machine stack. A subroutine that reaches itself through calls raises
// zemble::Error naming the subroutines of the cycle; subroutines that the main
// circuit never reaches are never examined.
//
// The report writers write to a std::ostream (std::cout by default) section by
// section and flush before each computation that can fail, so an error of the
// aggregated count arrives after everything before it has been written. A
// failed write raises zemble::Error. Names are inserted raw into count lines;
// bytes that are not valid UTF-8 are written as U+FFFD (utf8_sanitize).
#pragma once

#include <gmpxx.h>

#include <compare>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zemble/core/circuit.hpp"

namespace zemble {

// ---------------------------------------------------------------------------
// Keys.

// The controls of a gate counted by sign: (positive, negative).
using ControlCounts = std::pair<std::int64_t, std::int64_t>;
inline constexpr ControlCounts nocontrols{0, 0};

// The plain key of a report line. The variant's two alternatives are named
// Gatetype and GatetypeSubroutine in texts; in C++ the first is GatetypeGate,
// because the variant itself carries the name Gatetype. Keys order first by
// alternative (gates before subroutine calls), then field by field; names
// compare by code point (UTF-8 bytes), a proper prefix first.
struct GatetypeGate {
  std::string name;
  ControlCounts controls;
  friend bool operator==(const GatetypeGate&, const GatetypeGate&) = default;
  friend auto operator<=>(const GatetypeGate&, const GatetypeGate&) = default;
};

struct GatetypeSubroutine {
  BoxId subroutine;
  InverseFlag inverted = false;
  ControlCounts controls;
  friend bool operator==(const GatetypeSubroutine&, const GatetypeSubroutine&) = default;
  friend auto operator<=>(const GatetypeSubroutine&, const GatetypeSubroutine&) = default;
};

using Gatetype = std::variant<GatetypeGate, GatetypeSubroutine>;

// The annotated key: also what inverting the gate and controlling it needs.
// The first alternative is named AnnGatetype in texts (AnnGatetypeGate in
// C++). An absent inverse name sorts before every present one.
struct AnnGatetypeGate {
  std::string name;
  std::optional<std::string> inverse_name;  // absent: the gate has no inverse
  ControlCounts controls;
  NoControlFlag no_control = false;  // controls added around it do not reach it
  ControllableFlag controllable = ControllableFlag::AllCtl;
  friend bool operator==(const AnnGatetypeGate&, const AnnGatetypeGate&) = default;
  friend auto operator<=>(const AnnGatetypeGate&, const AnnGatetypeGate&) = default;
};

struct AnnGatetypeSubroutine {
  BoxId subroutine;
  InverseFlag inverted = false;
  ControlCounts controls;
  NoControlFlag no_control = false;
  ControllableFlag controllable = ControllableFlag::AllCtl;
  friend bool operator==(const AnnGatetypeSubroutine&,
                         const AnnGatetypeSubroutine&) = default;
  friend auto operator<=>(const AnnGatetypeSubroutine&,
                          const AnnGatetypeSubroutine&) = default;
};

using AnnGatetype = std::variant<AnnGatetypeGate, AnnGatetypeSubroutine>;

using Gatecount = std::map<Gatetype, mpz_class>;
using AnnGatecount = std::map<AnnGatetype, mpz_class>;

// A number of gates: a machine word until a sum or product would overflow
// it, from then on an exact big integer. Most counts fit a word; keeping them
// there saves the heap block a big integer holds for even the smallest value.
class GateTally {
 public:
  GateTally() = default;
  explicit GateTally(std::uint64_t n) : small_(n) {}
  explicit GateTally(const mpz_class& n);
  GateTally(const GateTally& other);
  GateTally& operator=(const GateTally& other);
  GateTally(GateTally&&) noexcept = default;
  GateTally& operator=(GateTally&&) noexcept = default;

  GateTally& operator+=(std::uint64_t n);
  GateTally& operator+=(const GateTally& n);
  // Adds c * r.
  void add_product(const GateTally& c, std::uint64_t r);
  void add_product(const GateTally& c, const mpz_class& r);

  mpz_class value() const;
  // The value when it is held in a machine word.
  std::optional<std::uint64_t> word() const {
    return big_ ? std::nullopt : std::optional<std::uint64_t>(small_);
  }
  // Decimal digits.
  std::string text() const;
  friend bool operator==(const GateTally& a, const GateTally& b);
  friend std::strong_ordering operator<=>(const GateTally& a, const GateTally& b);

 private:
  std::uint64_t small_ = 0;
  std::unique_ptr<mpz_class> big_;  // set: the value, past a machine word
};

// A count in key order, held compactly for counts of very many distinct keys
// (a stream of rotations through many angles): the names of the gate keys in
// one buffer, their counts in machine words while they fit. The few
// subroutine keys are held whole.
class GatecountList {
 public:
  GatecountList() = default;
  explicit GatecountList(const Gatecount& counts);

  // Appends a key; `sort_keys` puts the keys in order and sums the counts of
  // equal keys.
  void push_back(const Gatetype& key, GateTally n);
  // The same with the plain key of `key`.
  void push_back(const AnnGatetype& key, GateTally n);
  void sort_keys();
  void reserve(std::size_t keys) { entries_.reserve(keys); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Gatetype key(std::size_t i) const;
  const GateTally& count(std::size_t i) const { return entries_[i].count; }
  Gatecount gatecount() const;

 private:
  struct Entry {
    std::uint64_t name_at = 0;  // in names_; for a subroutine key, its index in calls_
    std::uint32_t name_size = 0;
    bool call = false;
    ControlCounts controls = nocontrols;
    GateTally count;
  };
  std::string_view name(const Entry& e) const { return {names_.data() + e.name_at, e.name_size}; }
  bool less(const Entry& a, const Entry& b) const;
  void push_gate(std::string_view name, ControlCounts controls, GateTally n);
  void push_call(GatetypeSubroutine key, GateTally n);

  std::string names_;
  std::vector<GatetypeSubroutine> calls_;
  std::vector<Entry> entries_;
};

// Debugging texts of the keys (record text; never used in reports):
//   Gatetype "H, arity 1" (0,0)
//   AnnGatetypeSubroutine (f, shape s) True (1,0) False AllCtl
// The BoxId is written in its plain text form, in parentheses.
std::string record_text(const Gatetype& key, int p);
std::string record_text(const AnnGatetype& key, int p);

// (number of positive controls, number of negative controls).
ControlCounts controltype(const Controls& controls);

// The annotated key of one gate. A Subroutine call gives its BoxId, inverse
// flag, controls, no-control flag and controllability; its repetition count
// is not part of the key.
AnnGatetype gatetype(const Gate& gate);

// The text followed by ", arity " and the number.
std::string with_arity(std::string_view text, std::int64_t n);

// The text of a report line's key:
//   "T, arity 1", controls 2          (name quoted but not escaped)
//   Subroutine* controls 1+1: f, shape s
// Names are inserted raw; the report writers sanitize the line.
std::string string_of_gatetype(const Gatetype& key);

Gatetype unannotate_gatetype(const AnnGatetype& key);
Gatecount unannotate_gatecount(const AnnGatecount& counts);

// The key with its no-control flag set.
AnnGatetype set_ncf_gatetype(AnnGatetype key);
AnnGatecount set_ncf_gatecount(const AnnGatecount& counts);

// The key of the inverse gate; Error e("reverse_gatetype: gate ") + name +
// " is not reversible" for a gate that has no inverse name.
AnnGatetype reverse_gatetype(const ErrMsgFn& e, AnnGatetype key);
AnnGatecount reverse_gatecount(const ErrMsgFn& e, const AnnGatecount& counts);

// The key with `controls` added. A key whose no-control flag is set comes
// back unchanged; otherwise a key that is not controllable raises
//   e("add_controls_gatetype: gate ") + name + " is not controllable."
//   e("add_controls_gatetype: subroutine ") + BoxId text + " is not controllable."
// even when `controls` is (0, 0).
AnnGatetype add_controls_gatetype(const ErrMsgFn& e, ControlCounts controls,
                                  AnnGatetype key);
AnnGatecount add_controls_gatecount(const ErrMsgFn& e, ControlCounts controls,
                                    const AnnGatecount& counts);

// ---------------------------------------------------------------------------
// Counting.

// Sums counts by key, in list order.
template <class K, class N>
std::map<K, N> count(const std::vector<std::pair<N, K>>& items) {
  std::map<K, N> out;
  for (const auto& [c, key] : items) {
    auto [it, fresh] = out.try_emplace(key, c);
    if (!fresh) it->second += c;
  }
  return out;
}

// The flat count: comments are skipped, a subroutine call counts as one key
// with its repetition count, every other gate adds 1 under its key.
AnnGatecount anngatecount_of_circuit(const Circuit& circuit);
Gatecount gatecount_of_circuit(const Circuit& circuit);

// The contribution of one call whose body has the count `body`: the body's
// keys, no-control flags set when the call has its own set, counts multiplied
// by the repetitions, the call's controls added, inverted when the call is.
// Raises Error for a controlled call of a subroutine that is not
// controllable, for body keys that cannot take the controls or cannot be
// inverted, and for a key that is not a subroutine call.
AnnGatecount gatecount_of_subroutine_call(const ErrMsgFn& e, const AnnGatetype& call,
                                          const RepeatFlag& repetitions,
                                          const AnnGatecount& body);

// Aggregated counts of subroutine bodies, by BoxId.
using SubroutineCounts = std::map<BoxId, AnnGatecount>;

// The count of a circuit in which every call contributes the count of its
// body taken from `table`; a call whose BoxId is not in the table raises
// e("subroutine not found: " + BoxId text).
AnnGatecount anngatecount_of_circuit_with_sub_cts(const ErrMsgFn& e,
                                                  const SubroutineCounts& table,
                                                  const Circuit& circuit);

// The count of the main circuit with every call aggregated through the
// namespace. Errors carry the prefix "aggregate_gatecounts_of_bcircuit: ".
Gatecount aggregate_gatecounts_of_bcircuit(const BCircuit& circuit);

// The wires a gate adds (positive) or ends (negative): the number of wires
// leaving it minus the number entering it, as gate_arity gives them.
std::int64_t gate_wires_change(const Gate& gate);

// Peak wires of subroutine bodies, by BoxId.
using SubroutineWires = std::map<BoxId, mpz_class>;

// The largest number of wires live at once in the circuit, starting from its
// inputs; a call of a subroutine whose peak is x and which takes a wires and
// gives o wires first raises the count by x - a, then lowers it by x - o.
// A call whose BoxId is not in the table raises "subroutine not found: " +
// BoxId text.
mpz_class maxwires_of_circuit_with_sub_maxwires(const SubroutineWires& table,
                                                const Circuit& circuit);

// The peak through the namespace, each subroutine's peak computed once.
mpz_class aggregate_maxwires_of_bcircuit(const BCircuit& circuit);

// ---------------------------------------------------------------------------
// Programs read from OpenQASM.
//
// The OpenQASM reader keeps a program's exact meaning with gates that no
// statement shows: a measured qubit used again is made anew from a copy of
// its bit ("CInit0", "CNot" with one control, "Prep"), a reset ends the
// qubit's wire ("Discard") before it starts a new one ("Init0", the reset
// itself), and a bit measured again has its old wire discarded ("CDiscard").
// The reader also declares the program's registers in comments ("qreg q[2]",
// "creg c[2]"), which is how a main circuit is known as such a program. The
// gate count report of such a circuit counts the statements in its totals
// and lists the bookkeeping gates apart; the counts above keep every gate.

// Whether the main circuit declares registers as the OpenQASM reader does.
bool declares_qasm_registers(const Circuit& circuit);

// Whether a key is one of the reader's bookkeeping gates.
bool qasm_bookkeeping_key(const Gatetype& key);

// The counts of a program's statements and of the bookkeeping gates.
struct ProgramCount {
  Gatecount statements;
  Gatecount bookkeeping;
};
ProgramCount split_qasm_bookkeeping(const Gatecount& counts);

// The counts of a dynamic circuit gathered as its gates stream by: a consumer
// that keeps one record per distinct key of the main circuit (one gate per
// key, the summed repetitions of each kind of call) and the subroutine
// definitions, never the main circuit's gates, so that its memory does not
// grow with the length of the main circuit. A read is refused with
//   refusal("reading the value of wire 3 at run time")
// as bcircuit_of_static_dbcircuit refuses it. After the stream has ended, the
// counts are those of the static circuit the stream describes, with the same
// errors.
class GatecountRun final : public ReadWriteConsumer {
 public:
  GatecountRun(ErrMsgFn refusal, const Arity& inputs);
  ~GatecountRun() override;
  GatecountRun(const GatecountRun&) = delete;
  GatecountRun& operator=(const GatecountRun&) = delete;

  void write(const Gate& gate) override;
  bool read(Wire wire) override;
  void subroutine(const BoxId& id, const SharedSubroutine& def) override;

  // The subroutines the stream defined (the first definition of a BoxId).
  const Namespace& subroutines() const;
  // gatecount_of_circuit of the main circuit.
  Gatecount flat_count() const;
  // The same, as a compact list: for counts of many distinct keys.
  GatecountList flat_count_list() const;
  // aggregate_gatecounts_of_bcircuit of the main circuit with the subroutines.
  Gatecount aggregated_count() const;
  // aggregate_maxwires_of_bcircuit of the same.
  mpz_class aggregated_peak() const;
  // Whether the main circuit declared registers as the OpenQASM reader does.
  bool declares_qasm_registers() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace zemble
