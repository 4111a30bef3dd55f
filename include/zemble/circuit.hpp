// The circuit records: wires, gates, circuits, boxed subroutines and dynamic
// circuits. Every record is a plain value; variants list their alternatives
// in the documented order, so a variant's index is the alternative's number
// and the derived comparisons follow that order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "zemble/wirelist.hpp"

#include "zemble/shared.hpp"

namespace zemble {

// The one exception type of the library; what() is the complete message.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An error decorator: callers pass one down so that their context prefixes
// the messages of the layers below.
using ErrMsgFn = std::function<std::string(std::string)>;

// The decorator that leaves a message unchanged.
ErrMsgFn errmsg_identity();
// The decorator that puts `prefix` in front of a message and then applies
// `outer`.
ErrMsgFn errmsg_prefix(std::string prefix, ErrMsgFn outer = errmsg_identity());


enum class Wiretype { Qbit, Cbit };

// Wire kinds by wire, iterated in ascending wire order.
using Arity = std::map<Wire, Wiretype>;

struct Signed {
  Wire value = 0;
  bool sign = true;  // true: positive control (acts on 1), false: negative
  friend bool operator==(const Signed&, const Signed&) = default;
  friend auto operator<=>(const Signed&, const Signed&) = default;
};

using Controls = std::vector<Signed>;
using InverseFlag = bool;
using NoControlFlag = bool;

struct BoxId {
  std::string name;
  std::string shape;
  // Name first, then shape; std::string compares UTF-8 bytes, which is the
  // order of code points.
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
// million: the generalized controls, which nearly every gate leaves empty,
// are a WireList (16 bytes, one wire inline), which keeps sizeof(Gate) at
// 128 bytes. Every field has a default, so that a gate can be written with
// only the fields it needs, by name (QGate{.name = "H", .targets = {0}}),
// without a warning about the others.

struct QGate {
  std::string name{};
  InverseFlag inverse = false;
  std::vector<Wire> targets{};
  WireList generalized_controls{};
  Controls controls{};
  NoControlFlag no_control = false;
  friend bool operator==(const QGate&, const QGate&) = default;
};

struct QRot {
  std::string name{};
  InverseFlag inverse = false;
  double parameter = 0.0;
  std::vector<Wire> targets{};
  WireList generalized_controls{};
  Controls controls{};
  NoControlFlag no_control = false;
  friend bool operator==(const QRot&, const QRot&) = default;
};

struct GPhase {
  double t = 0.0;
  std::vector<Wire> anchors{};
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
  std::string name{};
  Wire output = 0;
  std::vector<Wire> inputs{};
  NoControlFlag no_control = false;
  friend bool operator==(const CGate&, const CGate&) = default;
};

struct CGateInv {
  std::string name{};
  Wire output = 0;
  std::vector<Wire> inputs{};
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

// The one-wire gates that carry a no-control flag.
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

// A call of a boxed subroutine of the namespace: the fields of the gate
// alternative Subroutine.
struct SubroutineCall {
  BoxId subroutine{};
  InverseFlag inverse = false;
  std::vector<Wire> input_wires{};
  Arity input_arity{};
  std::vector<Wire> output_wires{};
  Arity output_arity{};
  Controls controls{};
  NoControlFlag no_control = false;
  ControllableFlag controllable = ControllableFlag::AllCtl;
  RepeatFlag repetitions{};
  friend bool operator==(const SubroutineCall&, const SubroutineCall&) = default;
};

// The Subroutine alternative holds its call behind an immutable shared
// indirection (see shared.hpp), so that a Gate stays small: read the fields
// with `->` (g->subroutine, g->controls, ...); build one from a
// SubroutineCall (implicit: `Gate g = SubroutineCall{...};`); to change a
// field, copy the call out and wrap it again. Copies of a gate share the call;
// equality compares the calls' values.
using Subroutine = Shared<SubroutineCall>;

struct Comment {
  std::string text{};
  InverseFlag inverse = false;
  std::vector<std::pair<Wire, std::string>> labels{};
  friend bool operator==(const Comment&, const Comment&) = default;
};

using Gate = std::variant<QGate, QRot, GPhase, CNot, CGate, CGateInv, CSwap,
                          QPrep, QUnprep, QInit, CInit, QTerm, CTerm, QMeas,
                          QDiscard, CDiscard, DTerm, Subroutine, Comment>;

// The name of a gate's alternative ("QGate", "Subroutine", ...).
const char* gate_kind_name(const Gate& gate);

// ---------------------------------------------------------------------------
// Circuits.

struct Circuit {
  Arity inputs;
  std::vector<Gate> gates;
  Arity outputs;
  std::int64_t wire_count = 0;  // every wire of the circuit is below this
  friend bool operator==(const Circuit&, const Circuit&) = default;
};

// A circuit whose inputs and outputs are presented in a given order.
struct OCircuit {
  std::vector<Wire> input_wires;
  Circuit circuit;
  std::vector<Wire> output_wires;
  friend bool operator==(const OCircuit&, const OCircuit&) = default;
};

// The ordered circuit that presents a circuit's inputs and outputs in
// ascending wire order.
OCircuit ocircuit_of_circuit(Circuit circuit);

// The definition of a boxed subroutine. The printers and counters read only
// the body and the controllability; the other fields describe the types of
// the data the subroutine was boxed from, for people reading a namespace.
struct TypedSubroutine {
  std::string input_type;   // the input data's shape, as text
  std::string output_type;  // the output data's shape, as text
  OCircuit body;
  std::string input_shape;   // the shape string of the BoxId
  std::string output_shape;  // the shape string of the result
  ControllableFlag controllable = ControllableFlag::AllCtl;
  friend bool operator==(const TypedSubroutine&,
                         const TypedSubroutine&) = default;
};

// The definitions of a namespace are shared, immutable values (shared.hpp):
// copying or handing a Namespace over copies the map's nodes and reference
// counts, never a definition's body. Read a definition with `->` or `*`
// (ns.at(id)->body); `ns[id] = def` stores a TypedSubroutine as it is; to
// change one, copy it out, change the copy and store it again.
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
  // RW_Write: the next gate of the circuit.
  virtual void write(const Gate& gate) = 0;
  // RW_Read: the current value of the bit on `wire`. A consumer answers, or
  // refuses by throwing.
  virtual bool read(Wire wire) = 0;
  // RW_Subroutine: makes a subroutine known before the calls that use it.
  virtual void subroutine(const BoxId& id, const SharedSubroutine& def) = 0;
};

// A stream: runs to its end and returns the RW_Return value.
template <class R>
using ReadWrite = std::function<R(ReadWriteConsumer&)>;

// The value that ends the stream of a dynamic circuit.
template <class R>
struct DBResult {
  Arity outputs;
  std::int64_t wire_count = 0;
  R value;
};

struct Unit {
  friend bool operator==(Unit, Unit) { return true; }
};

// A dynamic boxed circuit: its input arity and its stream.
template <class R = Unit>
struct DBCircuit {
  Arity inputs;
  ReadWrite<DBResult<R>> stream;
};

// The same dynamic circuit with its result value dropped, for consumers that
// do not look at it (the printers).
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
