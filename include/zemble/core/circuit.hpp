/// @file
/// The circuit records: wires, gates, circuits, boxed subroutines and dynamic
/// circuits. Every record is a plain value; variants list their alternatives
/// in the documented order, so a variant's index is the alternative's number
/// and the derived comparisons follow that order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "zemble/core/interned_name.hpp"
#include "zemble/core/wirelist.hpp"

#include "zemble/core/shared.hpp"

namespace zemble {

/// The one exception type of the library; what() is the complete message.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// An error decorator: callers pass one down so that their context prefixes
/// the messages of the layers below.
using ErrMsgFn = std::function<std::string(std::string)>;

/// The decorator that leaves a message unchanged.
ErrMsgFn errmsg_identity();
/// The decorator that puts `prefix` in front of a message and then applies
/// `outer`.
ErrMsgFn errmsg_prefix(std::string prefix, ErrMsgFn outer = errmsg_identity());

/// The kind of a wire: a qubit (quantum data) or a bit (a classical value).
enum class Wiretype { Qbit, Cbit };

/// Wire kinds by wire, iterated in ascending wire order.
using Arity = std::map<Wire, Wiretype>;

/// The Arity of a subroutine call, held flat: its (wire, kind) pairs sorted by
/// wire in one CompactList, one pointer in the record against a map's node per
/// wire. It reads as the Arity it replaces (iteration in ascending wire order,
/// operator[], at, contains, find, emplace, erase, ==, also with an Arity) and
/// converts to and from one. Iteration is read-only, so the order holds.
class ArityList {
 public:
  ///@{
  /// The interface of the map it replaces: types, iteration in ascending wire
  /// order, look-up, insertion and erasure, as in std::map.
  using key_type = Wire;
  using mapped_type = Wiretype;
  using value_type = std::pair<Wire, Wiretype>;
  using size_type = std::size_t;
  using const_iterator = const value_type*;
  using iterator = const_iterator;

  ArityList() noexcept = default;
  /// As an Arity built from these pairs: the first pair of a wire wins.
  ArityList(std::initializer_list<value_type> pairs) {
    for (const auto& [w, t] : pairs) emplace(w, t);
  }
  ArityList(const Arity& arity) : pairs_(arity.begin(), arity.end()) {}  // NOLINT: implicit
  operator Arity() const { return Arity(begin(), end()); }               // NOLINT: implicit

  const_iterator begin() const noexcept { return pairs_.begin(); }
  const_iterator end() const noexcept { return pairs_.end(); }
  size_type size() const noexcept { return pairs_.size(); }
  bool empty() const noexcept { return pairs_.empty(); }
  void clear() noexcept { pairs_.clear(); }

  const_iterator find(Wire w) const noexcept {
    const auto at = lower(w);
    return at != end() && at->first == w ? at : end();
  }
  bool contains(Wire w) const noexcept { return find(w) != end(); }
  size_type count(Wire w) const noexcept { return contains(w) ? 1 : 0; }
  const Wiretype& at(Wire w) const {
    const auto found = find(w);
    if (found == end()) throw std::out_of_range("ArityList::at");
    return found->second;
  }
  /// The kind of `w`, added as Qbit (the first kind) when absent, as in a map.
  Wiretype& operator[](Wire w) { return pairs_[slot(w, Wiretype{}).first].second; }
  /// Adds (w, t) unless w is present; the pair of w, and whether it was added.
  std::pair<const_iterator, bool> emplace(Wire w, Wiretype t) {
    const auto [index, added] = slot(w, t);
    return {begin() + index, added};
  }
  std::pair<const_iterator, bool> insert(const value_type& p) { return emplace(p.first, p.second); }
  size_type erase(Wire w) {
    const auto found = find(w);
    if (found == end()) return 0;
    pairs_.erase(found);
    return 1;
  }
  ///@}

  friend bool operator==(const ArityList&, const ArityList&) = default;
  friend bool operator==(const ArityList& a, const Arity& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const value_type& x, const auto& y) {
                        return x.first == y.first && x.second == y.second;
                      });
  }

 private:
  const_iterator lower(Wire w) const noexcept {
    return std::lower_bound(begin(), end(), w,
                            [](const value_type& p, Wire x) { return p.first < x; });
  }
  /// The index of w's pair, adding (w, t) in order when absent.
  std::pair<std::size_t, bool> slot(Wire w, Wiretype t) {
    const auto at = lower(w);
    const auto index = static_cast<std::size_t>(at - begin());
    if (at != end() && at->first == w) return {index, false};
    pairs_.insert(pairs_.begin() + index, value_type{w, t});
    return {index, true};
  }

  CompactList<value_type> pairs_;
};

/// A control: the wire and the value it must hold for the gate to act.
struct Signed {
  Wire value = 0;    ///< the control's wire
  bool sign = true;  ///< true: positive control (acts on 1), false: negative
  friend bool operator==(const Signed&, const Signed&) = default;
  friend auto operator<=>(const Signed&, const Signed&) = default;
};

/// The controls of a gate, in the order they were added.
using Controls = CompactList<Signed>;
/// Whether a gate or call is inverted (its adjoint).
using InverseFlag = bool;
/// Whether a gate keeps out of the controls of an enclosing `controlled`.
using NoControlFlag = bool;

/// The name of a boxed subroutine: its name and the shape of its input data.
struct BoxId {
  std::string name;   ///< the subroutine's name
  std::string shape;  ///< the shape of its input data, as text
  /// Name first, then shape; std::string compares UTF-8 bytes, which is the
  /// order of code points.
  friend bool operator==(const BoxId&, const BoxId&) = default;
  friend auto operator<=>(const BoxId&, const BoxId&) = default;
};

/// Which controls a subroutine's calls may carry: none, all, or classical ones only.
enum class ControllableFlag { NoCtl, AllCtl, OnlyClassicalCtl };

/// How many times a subroutine call runs its body.
struct RepeatFlag {
  mpz_class count = 1;  ///< the number of repetitions (0 or more)
  friend bool operator==(const RepeatFlag& a, const RepeatFlag& b) {
    return a.count == b.count;
  }
};

// ---------------------------------------------------------------------------
// The nineteen gate kinds, fields in declaration order. A gate is held by the
// million, so its fields are compact: names are InternedNames (4 bytes, an
// interned name), lists are CompactLists (one pointer; nothing on the heap
// when empty), and the rare large payloads (a subroutine call) sit behind a
// shared pointer; sizeof(Gate) is 56 bytes. Every field has a default, so that
// a gate can be written with only the fields it needs, by name
// (QGate{.name = "H", .targets = {0}}), without a warning about the others.

/// A named quantum gate ("H", "not", "swap", ...) on its targets.
struct QGate {
  InternedName name{};               ///< the gate's name
  InverseFlag inverse = false;       ///< inverted (the adjoint)
  WireList targets{};                ///< the wires the gate acts on
  WireList generalized_controls{};   ///< read by the gate, not controlling it
  Controls controls{};               ///< the gate acts where all hold
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  friend bool operator==(const QGate&, const QGate&) = default;
};

/// A named rotation with a real parameter ("Rz(%)", ...) on its targets.
struct QRot {
  InternedName name{};               ///< the gate's name
  InverseFlag inverse = false;       ///< inverted (the adjoint)
  double parameter = 0.0;            ///< the rotation's real parameter
  WireList targets{};                ///< the wires the gate acts on
  WireList generalized_controls{};   ///< read by the gate, not controlling it
  Controls controls{};               ///< the gate acts where all hold
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  friend bool operator==(const QRot&, const QRot&) = default;
};

/// A global phase e^(i pi t), drawn next to its anchor wires.
struct GPhase {
  double t = 0.0;                    ///< the phase is e^(i pi t)
  WireList anchors{};                ///< the wires the phase is drawn next to
  Controls controls{};               ///< the gate acts where all hold
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  friend bool operator==(const GPhase&, const GPhase&) = default;
};

/// The classical not of a bit.
struct CNot {
  Wire target = 0;                   ///< the bit that is flipped
  Controls controls{};               ///< the gate acts where all hold
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  friend bool operator==(const CNot&, const CNot&) = default;
};

/// A named classical gate that computes a new bit from its inputs.
struct CGate {
  InternedName name{};               ///< the gate's name
  Wire output = 0;                   ///< the bit computed
  WireList inputs{};                 ///< the bits read
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  friend bool operator==(const CGate&, const CGate&) = default;
};

/// The inverse of a CGate: uncomputes its output bit and ends it.
struct CGateInv {
  InternedName name{};               ///< the gate's name
  Wire output = 0;                   ///< the bit computed
  WireList inputs{};                 ///< the bits read
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  friend bool operator==(const CGateInv&, const CGateInv&) = default;
};

/// The classical swap of two bits.
struct CSwap {
  Wire first = 0;                    ///< one bit
  Wire second = 0;                   ///< the other bit
  Controls controls{};               ///< the gate acts where all hold
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  friend bool operator==(const CSwap&, const CSwap&) = default;
};

/// The one-wire gates that carry a no-control flag.
struct QPrep {
  Wire wire = 0;                     ///< the wire
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  friend bool operator==(const QPrep&, const QPrep&) = default;
};
/// Makes a bit from a qubit without measuring it (the inverse of QPrep).
struct QUnprep {
  Wire wire = 0;                     ///< the wire
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  friend bool operator==(const QUnprep&, const QUnprep&) = default;
};
/// Starts a new qubit in a basis state.
struct QInit {
  bool value = false;                ///< the value started with or asserted
  Wire wire = 0;                     ///< the wire
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  friend bool operator==(const QInit&, const QInit&) = default;
};
/// Starts a new bit with a value.
struct CInit {
  bool value = false;                ///< the value started with or asserted
  Wire wire = 0;                     ///< the wire
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  friend bool operator==(const CInit&, const CInit&) = default;
};
/// Ends a qubit that is asserted to hold a basis state.
struct QTerm {
  bool value = false;                ///< the value started with or asserted
  Wire wire = 0;                     ///< the wire
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  friend bool operator==(const QTerm&, const QTerm&) = default;
};
/// Ends a bit that is asserted to hold a value.
struct CTerm {
  bool value = false;                ///< the value started with or asserted
  Wire wire = 0;                     ///< the wire
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  friend bool operator==(const CTerm&, const CTerm&) = default;
};

/// Measures a qubit: its wire becomes a bit.
struct QMeas {
  Wire wire = 0;  ///< the wire
  friend bool operator==(const QMeas&, const QMeas&) = default;
};
/// Ends a qubit without an assertion.
struct QDiscard {
  Wire wire = 0;  ///< the wire
  friend bool operator==(const QDiscard&, const QDiscard&) = default;
};
/// Ends a bit without an assertion.
struct CDiscard {
  Wire wire = 0;  ///< the wire
  friend bool operator==(const CDiscard&, const CDiscard&) = default;
};
/// Ends a bit whose value is known only at run time, recording the value asserted.
struct DTerm {
  bool value = false;  ///< the value started with or asserted
  Wire wire = 0;       ///< the wire
  friend bool operator==(const DTerm&, const DTerm&) = default;
};

/// A call of a boxed subroutine of the namespace: the fields of the gate
/// alternative Subroutine.
struct SubroutineCall {
  BoxId subroutine{};                ///< the subroutine called
  InverseFlag inverse = false;       ///< inverted (the adjoint)
  WireList input_wires{};            ///< the wires passed in, in input order
  ArityList input_arity{};           ///< their kinds
  WireList output_wires{};           ///< the wires given back, in output order
  ArityList output_arity{};          ///< their kinds
  Controls controls{};               ///< the gate acts where all hold
  NoControlFlag no_control = false;  ///< outside the controls of `controlled`
  ControllableFlag controllable =
      ControllableFlag::AllCtl;  ///< which controls the call may carry
  RepeatFlag repetitions{};      ///< how many times the body runs
  friend bool operator==(const SubroutineCall&, const SubroutineCall&) = default;
};

/// The Subroutine alternative holds its call behind an immutable shared
/// indirection (see shared.hpp), so that a Gate stays small: read the fields
/// with `->` (g->subroutine, g->controls, ...); build one from a
/// SubroutineCall (implicit: `Gate g = SubroutineCall{...};`); to change a
/// field, copy the call out and wrap it again. Copies of a gate share the call;
/// equality compares the calls' values.
using Subroutine = Shared<SubroutineCall>;

/// A comment in the circuit, with labels for some of its wires.
struct Comment {
  std::string text{};                                  ///< the comment's text
  InverseFlag inverse = false;                         ///< inverted (the adjoint)
  CompactList<std::pair<Wire, std::string>> labels{};  ///< labels of wires, (wire, label)
  friend bool operator==(const Comment&, const Comment&) = default;
};

/// A gate of a circuit: one of the nineteen kinds, in this order.
using Gate = std::variant<QGate, QRot, GPhase, CNot, CGate, CGateInv, CSwap,
                          QPrep, QUnprep, QInit, CInit, QTerm, CTerm, QMeas,
                          QDiscard, CDiscard, DTerm, Subroutine, Comment>;

/// The name of a gate's alternative ("QGate", "Subroutine", ...).
const char* gate_kind_name(const Gate& gate);

// ---------------------------------------------------------------------------
// Circuits.

/// A circuit: its inputs, its gates in the order they apply, its outputs.
struct Circuit {
  Arity inputs;                 ///< the input wires and their kinds
  std::vector<Gate> gates;      ///< the gates, in the order they apply
  Arity outputs;                ///< the output wires and their kinds
  std::int64_t wire_count = 0;  ///< every wire of the circuit is below this
  friend bool operator==(const Circuit&, const Circuit&) = default;
};

/// A circuit whose inputs and outputs are presented in a given order.
struct OCircuit {
  std::vector<Wire> input_wires;   ///< the inputs, in order
  Circuit circuit;                 ///< the circuit
  std::vector<Wire> output_wires;  ///< the outputs, in order
  friend bool operator==(const OCircuit&, const OCircuit&) = default;
};

/// The ordered circuit that presents a circuit's inputs and outputs in
/// ascending wire order.
OCircuit ocircuit_of_circuit(Circuit circuit);

/// The definition of a boxed subroutine. The printers and counters read only
/// the body and the controllability; the other fields describe the types of
/// the data the subroutine was boxed from, for people reading a namespace.
struct TypedSubroutine {
  std::string input_type;   ///< the input data's shape, as text
  std::string output_type;  ///< the output data's shape, as text
  OCircuit body;            ///< the subroutine's circuit
  std::string input_shape;   ///< the shape string of the BoxId
  std::string output_shape;  ///< the shape string of the result
  ControllableFlag controllable =
      ControllableFlag::AllCtl;  ///< which controls its calls may carry
  friend bool operator==(const TypedSubroutine&,
                         const TypedSubroutine&) = default;
};

/// The definitions of a namespace are shared, immutable values (shared.hpp):
/// copying or handing a Namespace over copies the map's nodes and reference
/// counts, never a definition's body. Read a definition with `->` or `*`
/// (ns.at(id)->body); `ns[id] = def` stores a TypedSubroutine as it is; to
/// change one, copy it out, change the copy and store it again.
using SharedSubroutine = Shared<TypedSubroutine>;
/// The boxed subroutines of a circuit, by name.
using Namespace = std::map<BoxId, SharedSubroutine>;

/// A circuit with the subroutines it calls.
struct BCircuit {
  Circuit circuit;        ///< the main circuit
  Namespace subroutines;  ///< the subroutines it calls
  friend bool operator==(const BCircuit&, const BCircuit&) = default;
};

// ---------------------------------------------------------------------------
// Dynamic circuits: a push stream. The producer drives a consumer, one call
// per stream element, in stream order; nothing is buffered.

/// What a dynamic circuit's stream drives: one call per stream element, in order.
struct ReadWriteConsumer {
  virtual ~ReadWriteConsumer() = default;
  /// RW_Write: the next gate of the circuit.
  virtual void write(const Gate& gate) = 0;
  /// RW_Read: the current value of the bit on `wire`. A consumer answers, or
  /// refuses by throwing.
  virtual bool read(Wire wire) = 0;
  /// RW_Subroutine: makes a subroutine known before the calls that use it.
  virtual void subroutine(const BoxId& id, const SharedSubroutine& def) = 0;
};

/// A stream: runs to its end and returns the RW_Return value.
template <class R>
using ReadWrite = std::function<R(ReadWriteConsumer&)>;

/// The value that ends the stream of a dynamic circuit.
template <class R>
struct DBResult {
  Arity outputs;                ///< the output wires and their kinds
  std::int64_t wire_count = 0;  ///< every wire of the circuit is below this
  R value;                      ///< the circuit's output data
};

/// The empty result of a stream that returns nothing.
struct Unit {
  friend bool operator==(Unit, Unit) { return true; }
};

/// A dynamic boxed circuit: its input arity and its stream.
template <class R = Unit>
struct DBCircuit {
  Arity inputs;                   ///< the input wires and their kinds
  ReadWrite<DBResult<R>> stream;  ///< the stream of gates, run once per use
};

/// The same dynamic circuit with its result value dropped, for consumers that
/// do not look at it (the printers).
template <class R>
DBCircuit<Unit> erase_result(DBCircuit<R> c) {
  if constexpr (std::is_same_v<R, Unit>) {
    return c;
  } else {
    return DBCircuit<Unit>{
        std::move(c.inputs),
        [s = std::move(c.stream)](ReadWriteConsumer& k) {
          auto r = s(k);
          return DBResult<Unit>{std::move(r.outputs), r.wire_count, Unit{}};
        }};
  }
}

}  // namespace zemble
