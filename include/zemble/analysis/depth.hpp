// Circuit depth through subroutine calls, exact and without expanding them.
//
// The depth of a circuit is the depth of its expanded form: every subroutine
// call replaced by its body, repeated, inverted, and with the call's controls
// added to the body's gates exactly as the gate count adds them. The gates
// are scheduled as early as possible, one layer per gate on every wire the
// gate touches (targets, generalized controls, controls, anchors, inputs and
// outputs); the depth is the number of layers. Comments and gates that touch
// no wire take no layer. A wire begins at the gate that creates it (an
// initialisation, the output of a classical gate, a new output of a call),
// so a wire that reuses the number of an ended one does not wait for it.
//
// The depth in a kind of gate (the T-depth, say) is the largest number of
// gates of that kind on one path, every other gate still ordering them: a
// longest path in which only the matching gates weigh 1. A kind is every gate
// of one name (a QGate, QRot, CGate or CGateInv whose name is "T", inverted
// or not, whatever its arity and controls), or one gate count key, matched
// against the key each expanded gate counts under.
//
// Each subroutine body is summarised once (per set of controls and inversion
// its calls apply) as a matrix over max-plus arithmetic with GMP integers:
// the longest path from each of its input wires, and from its inside, to
// each of its output wires, and to anywhere in it. A call applies the
// matrix; a repeated call its power, by repeated squaring; an inverted call
// its transpose; a controlled call the summary in which every gate the
// controls reach also occupies the control wires. The walk over nested calls
// keeps its own stack. Errors are those of the gate count: a missing
// subroutine, a subroutine that calls itself (the cycle is named), a
// controlled call of a subroutine or a gate that cannot be controlled, an
// inverted call of a gate that cannot be inverted; and a call whose wire
// lists do not match its subroutine's body.
//
// A program read from OpenQASM (a main circuit that declares registers as the
// reader does, "qreg q[2]") has the depth of its statements: the reader's
// bookkeeping gates (the copy that makes a measured qubit anew, the ends of
// replaced wires) take no layer, a reset and a measurement go on from the
// layer of the register element they act on, and a measurement waits for its
// bit. Every other circuit is as above.
//
// The main circuit is taken gate by gate (DepthCounter is a consumer of the
// stream of a dynamic circuit): memory follows the wires of the main circuit
// and the largest subroutine body, not the number of gates.
#pragma once

#include <gmpxx.h>

#include <iostream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/analysis/gatecount.hpp"

namespace zemble {

// Every gate that takes a layer: the plain depth.
struct AnyGate {
  friend bool operator==(const AnyGate&, const AnyGate&) = default;
};

// Every gate whose name is `name` (QGate, QRot, CGate, CGateInv), inverted or
// not, with any arity and controls: GateName{"T"} gives the T-depth.
struct GateName {
  std::string name;
  friend bool operator==(const GateName&, const GateName&) = default;
};

// What a depth counts: every gate, the gates of one name, or the gates that
// count under one gate count key (a subroutine key matches no gate: calls
// are expanded).
using DepthKind = std::variant<AnyGate, GateName, Gatetype>;

// Takes the main circuit gate by gate and the subroutine definitions as they
// come, and gives the depth in each kind of the gates taken so far, every
// call expanded. A call needs its subroutine (and those it calls) defined
// before it. Errors are `errmsg` of the message; a read of a bit at run time
// is refused with
//   read_errmsg("reading the value of wire 3 at run time")
class DepthCounter final : public ReadWriteConsumer {
 public:
  DepthCounter(std::vector<DepthKind> kinds, ErrMsgFn errmsg, ErrMsgFn read_errmsg);
  // Looks calls up in `subroutines`, which must outlive the counter; the
  // definitions that the stream makes known are added to the counter's own.
  DepthCounter(std::vector<DepthKind> kinds, ErrMsgFn errmsg,
               const Namespace& subroutines);
  ~DepthCounter() override;
  DepthCounter(const DepthCounter&) = delete;
  DepthCounter& operator=(const DepthCounter&) = delete;

  void write(const Gate& gate) override;
  bool read(Wire wire) override;
  void subroutine(const BoxId& id, const SharedSubroutine& def) override;

  // The depth in each kind, in the order of the kinds.
  std::vector<mpz_class> depths() const;

  // The depth in each kind of the body of a subroutine known to the counter,
  // taken as a circuit of its own (its inputs at layer 0).
  std::vector<mpz_class> subroutine_depths(const BoxId& id);

  // The definitions the stream made known (not those of a namespace given to
  // the constructor).
  const Namespace& subroutines() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The depth of the main circuit in each kind, every call expanded. Errors
// carry the prefix "depth_of_bcircuit: ".
std::vector<mpz_class> depths_of_bcircuit(const BCircuit& circuit,
                                          const std::vector<DepthKind>& kinds);
mpz_class depth_of_bcircuit(const BCircuit& circuit, const DepthKind& kind = AnyGate{});

}  // namespace zemble
