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

struct Signed {
  Wire value = 0;
  bool sign = true;  ///< true: positive control (acts on 1), false: negative
  friend bool operator==(const Signed&, const Signed&) = default;
  friend auto operator<=>(const Signed&, const Signed&) = default;
};

using Controls = CompactList<Signed>;
using InverseFlag = bool;
using NoControlFlag = bool;

struct BoxId {
  std::string name;
  std::string shape;
  /// Name first, then shape; std::string compares UTF-8 bytes, which is the
  /// order of code points.
  friend bool operator==(const BoxId&, const BoxId&) = default;
  friend auto operator<=>(const BoxId&, const BoxId&) = default;
};

enum class ControllableFlag { NoCtl, AllCtl, OnlyClassicalCtl };

struct RepeatFlag {
  mpz_class count = 1;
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

struct QGate {
  InternedName name{};
  InverseFlag inverse = false;
  WireList targets{};
  WireList generalized_controls{};
  Controls controls{};
  NoControlFlag no_control = false;
  friend bool operator==(const QGate&, const QGate&) = default;
};

struct QRot {
  InternedName name{};
  InverseFlag inverse = false;
  double parameter = 0.0;
  WireList targets{};
  WireList generalized_controls{};
  Controls controls{};
  NoControlFlag no_control = false;
  friend bool operator==(const QRot&, const QRot&) = default;
};

struct GPhase {
  double t = 0.0;
  WireList anchors{};
  Controls controls{};
  NoControlFlag no_control = false;
  friend bool operator==(const GPhase&, const GPhase&) = default;
};

struct CNot {
  Wire target = 0;
  Controls controls{};
  NoControlFlag no_control = false;
  friend bool operator==(const CNot&, const CNot&) = default;
};

struct CGate {
  InternedName name{};
  Wire output = 0;
  WireList inputs{};
  NoControlFlag no_control = false;
  friend bool operator==(const CGate&, const CGate&) = default;
};

struct CGateInv {
  InternedName name{};
  Wire output = 0;
  WireList inputs{};
  NoControlFlag no_control = false;
  friend bool operator==(const CGateInv&, const CGateInv&) = default;
};

struct CSwap {
  Wire first = 0;
  Wire second = 0;
  Controls controls{};
  NoControlFlag no_control = false;
  friend bool operator==(const CSwap&, const CSwap&) = default;
};

/// The one-wire gates that carry a no-control flag.
struct QPrep {
  Wire wire = 0;
  NoControlFlag no_control = false;
  friend bool operator==(const QPrep&, const QPrep&) = default;
};
struct QUnprep {
  Wire wire = 0;
  NoControlFlag no_control = false;
  friend bool operator==(const QUnprep&, const QUnprep&) = default;
};
struct QInit {
  bool value = false;
  Wire wire = 0;
  NoControlFlag no_control = false;
  friend bool operator==(const QInit&, const QInit&) = default;
};
struct CInit {
  bool value = false;
  Wire wire = 0;
  NoControlFlag no_control = false;
  friend bool operator==(const CInit&, const CInit&) = default;
};
struct QTerm {
  bool value = false;
  Wire wire = 0;
  NoControlFlag no_control = false;
  friend bool operator==(const QTerm&, const QTerm&) = default;
};
struct CTerm {
  bool value = false;
  Wire wire = 0;
  NoControlFlag no_control = false;
  friend bool operator==(const CTerm&, const CTerm&) = default;
};

struct QMeas {
  Wire wire = 0;
  friend bool operator==(const QMeas&, const QMeas&) = default;
};
struct QDiscard {
  Wire wire = 0;
  friend bool operator==(const QDiscard&, const QDiscard&) = default;
};
struct CDiscard {
  Wire wire = 0;
  friend bool operator==(const CDiscard&, const CDiscard&) = default;
};
struct DTerm {
  bool value = false;
  Wire wire = 0;
  friend bool operator==(const DTerm&, const DTerm&) = default;
};

/// A call of a boxed subroutine of the namespace: the fields of the gate
/// alternative Subroutine.
struct SubroutineCall {
  BoxId subroutine{};
  InverseFlag inverse = false;
  WireList input_wires{};
  ArityList input_arity{};
  WireList output_wires{};
  ArityList output_arity{};
  Controls controls{};
  NoControlFlag no_control = false;
  ControllableFlag controllable = ControllableFlag::AllCtl;
  RepeatFlag repetitions{};
  friend bool operator==(const SubroutineCall&, const SubroutineCall&) = default;
};

/// The Subroutine alternative holds its call behind an immutable shared
/// indirection (see shared.hpp), so that a Gate stays small: read the fields
/// with `->` (g->subroutine, g->controls, ...); build one from a
/// SubroutineCall (implicit: `Gate g = SubroutineCall{...};`); to change a
/// field, copy the call out and wrap it again. Copies of a gate share the call;
/// equality compares the calls' values.
using Subroutine = Shared<SubroutineCall>;

struct Comment {
  std::string text{};
  InverseFlag inverse = false;
  CompactList<std::pair<Wire, std::string>> labels{};
  friend bool operator==(const Comment&, const Comment&) = default;
};

using Gate = std::variant<QGate, QRot, GPhase, CNot, CGate, CGateInv, CSwap,
                          QPrep, QUnprep, QInit, CInit, QTerm, CTerm, QMeas,
                          QDiscard, CDiscard, DTerm, Subroutine, Comment>;

/// The name of a gate's alternative ("QGate", "Subroutine", ...).
const char* gate_kind_name(const Gate& gate);

// ---------------------------------------------------------------------------
// Circuits.

struct Circuit {
  Arity inputs;
  std::vector<Gate> gates;
  Arity outputs;
  std::int64_t wire_count = 0;  ///< every wire of the circuit is below this
  friend bool operator==(const Circuit&, const Circuit&) = default;
};

/// A circuit whose inputs and outputs are presented in a given order.
struct OCircuit {
  std::vector<Wire> input_wires;
  Circuit circuit;
  std::vector<Wire> output_wires;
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
  OCircuit body;
  std::string input_shape;   ///< the shape string of the BoxId
  std::string output_shape;  ///< the shape string of the result
  ControllableFlag controllable = ControllableFlag::AllCtl;
  friend bool operator==(const TypedSubroutine&,
                         const TypedSubroutine&) = default;
};

/// The definitions of a namespace are shared, immutable values (shared.hpp):
/// copying or handing a Namespace over copies the map's nodes and reference
/// counts, never a definition's body. Read a definition with `->` or `*`
/// (ns.at(id)->body); `ns[id] = def` stores a TypedSubroutine as it is; to
/// change one, copy it out, change the copy and store it again.
using SharedSubroutine = Shared<TypedSubroutine>;
using Namespace = std::map<BoxId, SharedSubroutine>;

struct BCircuit {
  Circuit circuit;
  Namespace subroutines;
  friend bool operator==(const BCircuit&, const BCircuit&) = default;
};

// ---------------------------------------------------------------------------
// Dynamic circuits: a push stream. The producer drives a consumer, one call
// per stream element, in stream order; nothing is buffered.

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
  Arity outputs;
  std::int64_t wire_count = 0;
  R value;
};

struct Unit {
  friend bool operator==(Unit, Unit) { return true; }
};

/// A dynamic boxed circuit: its input arity and its stream.
template <class R = Unit>
struct DBCircuit {
  Arity inputs;
  ReadWrite<DBResult<R>> stream;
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
