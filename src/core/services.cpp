/*
 * Provides generic services over gates: their inverses, their input and output arities by kind,
 * the wires they touch, and texts for flags. It also converts between stored circuits (BCircuit)
 * and streamed ones (DBCircuit). reverse_bcircuit reverses the gate order, inverts each gate and
 * swaps inputs with outputs. bcircuit_of_static_dbcircuit streams a circuit into a collector that
 * refuses reads, and dbcircuit_of_bcircuit replays a stored one.
 */
#include "zemble/core/services.hpp"

#include <algorithm>
#include <memory>

#include "zemble/core/text.hpp"

namespace zemble {

namespace {

using Kinded = std::vector<std::pair<Wire, Wiretype>>;

constexpr Wiretype Q = Wiretype::Qbit;
constexpr Wiretype C = Wiretype::Cbit;

Kinded all_of_kind(const std::vector<Wire>& ws, Wiretype t) {
  Kinded out;
  out.reserve(ws.size());
  for (Wire w : ws) out.emplace_back(w, t);
  return out;
}

Kinded one(Wire w, Wiretype t) { return {{w, t}}; }

// The wires of a subroutine call's list with their kinds from its arity.
Kinded listed_with_kinds(const SubroutineCall& g, const WireList& ws,
                         const ArityList& arity, const char* which) {
  Kinded out;
  out.reserve(ws.size());
  // Each listed wire must have a kind in the arity, or the call is refused with a message naming
  // the wire and the list.
  for (Wire w : ws) {
    const auto it = arity.find(w);
    if (it == arity.end())
      throw Error("the call of subroutine " + string_of_boxid(g.subroutine) +
                  " lists wire " + int_text(w) + " among its " + which + "s, but its " +
                  which + " arity has no wire " + int_text(w) +
                  "; give every listed wire a kind");
    out.emplace_back(w, it->second);
  }
  return out;
}

std::vector<Wire> qubit_gate_wires(const std::vector<Wire>& targets,
                                   const std::vector<Wire>& generalized_controls) {
  // Targets come first and generalized controls follow; gate_arity treats all of them as qubits.
  std::vector<Wire> ws = targets;
  ws.insert(ws.end(), generalized_controls.begin(), generalized_controls.end());
  return ws;
}

// A gate that reversal cannot invert: a measurement or a discard, named by
// its kind and its wire.
template <class G>
[[noreturn]] void irreversible(const G& gate) {
  throw Error("cannot reverse the gate " + std::string(gate_kind_name(Gate(gate))) +
              " on wire " + int_text(gate.wire) +
              ": a measurement or a discard cannot be undone");
}

Gate inverse_gate(Gate gate) {
  // Kinds that are their own inverse are returned unchanged. Pairs swap (CGate with CGateInv,
  // QPrep with QUnprep, QInit with QTerm, CInit with CTerm), flagged kinds toggle inverse, and
  // measurements and discards throw.
  return std::visit(
      Overload{
          [](QGate g) -> Gate {
            g.inverse = !g.inverse;
            return g;
          },
          [](QRot g) -> Gate {
            g.inverse = !g.inverse;
            return g;
          },
          [](GPhase g) -> Gate {
            // A global phase is undone by negating its angle.
            g.t = -g.t;
            return g;
          },
          [](CNot g) -> Gate { return g; },
          [](CGate g) -> Gate {
            return CGateInv{std::move(g.name), g.output, std::move(g.inputs),
                            g.no_control};
          },
          [](CGateInv g) -> Gate {
            return CGate{std::move(g.name), g.output, std::move(g.inputs), g.no_control};
          },
          [](CSwap g) -> Gate { return g; },
          [](QPrep g) -> Gate {
            return QUnprep{g.wire, g.no_control};
          },
          [](QUnprep g) -> Gate {
            return QPrep{g.wire, g.no_control};
          },
          [](QInit g) -> Gate {
            return QTerm{g.value, g.wire, g.no_control};
          },
          [](QTerm g) -> Gate {
            return QInit{g.value, g.wire, g.no_control};
          },
          [](CInit g) -> Gate {
            return CTerm{g.value, g.wire, g.no_control};
          },
          [](CTerm g) -> Gate {
            return CInit{g.value, g.wire, g.no_control};
          },
          [](QMeas g) -> Gate { irreversible(g); },
          [](QDiscard g) -> Gate { irreversible(g); },
          [](CDiscard g) -> Gate { irreversible(g); },
          [](DTerm g) -> Gate { irreversible(g); },
          [](const Subroutine& call) -> Gate {
            // The call is copied out of the shared pointer and changed in the copy. Swapping wires
            // and arities lets the inverse call take in exactly what the forward call put out.
            SubroutineCall g = *call;
            g.inverse = !g.inverse;
            std::swap(g.input_wires, g.output_wires);
            std::swap(g.input_arity, g.output_arity);
            return g;
          },
          [](Comment g) -> Gate {
            g.inverse = !g.inverse;
            return g;
          },
      },
      std::move(gate));
}

// Collects a stream's gates and subroutine definitions; refuses reads.
class StaticCollector final : public ReadWriteConsumer {
 public:
  explicit StaticCollector(const ErrMsgFn& errmsg) : errmsg_(errmsg) {}
  void write(const Gate& gate) override { gates.push_back(gate); }
  // refuse_runtime_read always throws.
  bool read(Wire wire) override { refuse_runtime_read(errmsg_, wire); }
  void subroutine(const BoxId& id, const SharedSubroutine& def) override {
    // map_provide keeps the first definition given for each id.
    map_provide(subroutines, id, def);
  }

  std::vector<Gate> gates;
  Namespace subroutines;

 private:
  // The collector holds only a reference, so the errmsg it is given must outlive it.
  const ErrMsgFn& errmsg_;
};

}  // namespace

// The controls of a gate, or nothing for the alternatives without controls.
const Controls* controls_of(const Gate& gate) {
  return std::visit(
      [](const auto& g) -> const Controls* {
        // A Subroutine is reached through its pointer, so its controls live in the pointed-to
        // call.
        if constexpr (std::is_same_v<std::decay_t<decltype(g)>, Subroutine>)
          return &g->controls;
        else if constexpr (requires { g.controls; })
          return &g.controls;
        else
          return nullptr;
      },
      gate);
}

GateArity gate_arity(const Gate& gate) {
  return std::visit(
      Overload{
          [](const QGate& g) {
            auto ws = all_of_kind(qubit_gate_wires(g.targets, g.generalized_controls), Q);
            return GateArity{ws, ws};
          },
          [](const QRot& g) {
            auto ws = all_of_kind(qubit_gate_wires(g.targets, g.generalized_controls), Q);
            return GateArity{ws, ws};
          },
          [](const GPhase&) { return GateArity{}; },
          [](const CNot& g) {
            return GateArity{one(g.target, C), one(g.target, C)};
          },
          [](const CGate& g) {
            // CGate reads its inputs and adds its output bit; CGateInv consumes that output bit,
            // so the two arities mirror each other.
            auto out = all_of_kind(g.inputs, C);
            out.emplace_back(g.output, C);
            return GateArity{all_of_kind(g.inputs, C), std::move(out)};
          },
          [](const CGateInv& g) {
            auto in = all_of_kind(g.inputs, C);
            in.emplace_back(g.output, C);
            return GateArity{std::move(in), all_of_kind(g.inputs, C)};
          },
          [](const CSwap& g) {
            Kinded ws{{g.first, C}, {g.second, C}};
            return GateArity{ws, ws};
          },
          [](const QPrep& g) {
            // QPrep and QUnprep, like QMeas, keep the wire and change only its kind.
            return GateArity{one(g.wire, C), one(g.wire, Q)};
          },
          [](const QUnprep& g) {
            return GateArity{one(g.wire, Q), one(g.wire, C)};
          },
          [](const QInit& g) {
            return GateArity{{}, one(g.wire, Q)};
          },
          [](const CInit& g) {
            return GateArity{{}, one(g.wire, C)};
          },
          [](const QTerm& g) {
            return GateArity{one(g.wire, Q), {}};
          },
          [](const CTerm& g) {
            return GateArity{one(g.wire, C), {}};
          },
          [](const QMeas& g) {
            return GateArity{one(g.wire, Q), one(g.wire, C)};
          },
          [](const QDiscard& g) {
            return GateArity{one(g.wire, Q), {}};
          },
          [](const CDiscard& g) {
            return GateArity{one(g.wire, C), {}};
          },
          [](const DTerm& g) {
            return GateArity{one(g.wire, C), {}};
          },
          [](const Subroutine& call) {
            const SubroutineCall& g = *call;
            // A call's arity lists only its listed wires, in list order, with kinds taken from its
            // arity maps.
            return GateArity{
                listed_with_kinds(g, g.input_wires, g.input_arity, "input"),
                listed_with_kinds(g, g.output_wires, g.output_arity, "output")};
          },
          [](const Comment&) { return GateArity{}; },
      },
      gate);
}

std::vector<Wire> wires_of_gate(const Gate& gate) {
  // Collects every wire the gate touches, sorted and without duplicates. For example, a QGate with
  // targets {4,1} and a control on 4 gives {1,4}.
  std::vector<Wire> ws;
  std::visit(Overload{
                 [&](const GPhase& g) { ws = g.anchors; },
                 [&](const Comment& g) {
                   for (const auto& [w, label] : g.labels) ws.push_back(w);
                 },
                 [&](const Subroutine& g) {
                   ws = g->input_wires;
                   ws.insert(ws.end(), g->output_wires.begin(), g->output_wires.end());
                 },
                 [&](const auto&) {
                   const GateArity a = gate_arity(gate);
                   for (const auto& [w, t] : a.in) ws.push_back(w);
                   for (const auto& [w, t] : a.out) ws.push_back(w);
                 },
             },
             gate);
  if (const Controls* cs = controls_of(gate))
    for (const Signed& c : *cs) ws.push_back(c.value);
  std::sort(ws.begin(), ws.end());
  ws.erase(std::unique(ws.begin(), ws.end()), ws.end());
  return ws;
}

std::string string_of_boxid(const BoxId& id) { return id.name + ", shape " + id.shape; }

std::string string_of_controllable(ControllableFlag f) {
  switch (f) {
    case ControllableFlag::NoCtl:
      return "NoCtl";
    case ControllableFlag::AllCtl:
      return "AllCtl";
    case ControllableFlag::OnlyClassicalCtl:
      return "OnlyClassicalCtl";
  }
  // Reached only for values outside the listed ones, which print as AllCtl.
  return "AllCtl";
}

std::string string_of_wiretype(Wiretype t) {
  // Any value other than Cbit prints as Qbit.
  return t == Wiretype::Cbit ? "Cbit" : "Qbit";
}

std::string record_text(Wiretype t, int) { return string_of_wiretype(t); }

std::string record_text(ControllableFlag f, int) { return string_of_controllable(f); }

BCircuit bcircuit_of_static_dbcircuit(const ErrMsgFn& errmsg,
                                      const DBCircuit<Unit>& circuit) {
  StaticCollector collect(errmsg);
  // The gates and subroutines come out in stream order. A read during streaming throws through
  // errmsg.
  DBResult<Unit> result = circuit.stream(collect);
  return BCircuit{Circuit{circuit.inputs, std::move(collect.gates),
                          std::move(result.outputs), result.wire_count},
                  std::move(collect.subroutines)};
}

void refuse_runtime_read(const ErrMsgFn& errmsg, Wire wire) {
  throw Error(errmsg("reading the value of wire " + int_text(wire) + " at run time"));
}

BCircuit reverse_bcircuit(BCircuit circuit) {
  Circuit& c = circuit.circuit;
  // For example, gates [QInit w0, QGate w0] become [inverse QGate w0, QTerm w0], and the old
  // outputs become the inputs.
  std::reverse(c.gates.begin(), c.gates.end());
  for (Gate& g : c.gates) g = inverse_gate(std::move(g));
  std::swap(c.inputs, c.outputs);
  return circuit;
}

DBCircuit<Unit> dbcircuit_of_bcircuit(BCircuit circuit) {
  // Shared, so that copies of the stream do not copy the circuit.
  return dbcircuit_of_bcircuit(std::make_shared<const BCircuit>(std::move(circuit)));
}

DBCircuit<Unit> dbcircuit_of_bcircuit(std::shared_ptr<const BCircuit> bc) {
  Arity inputs = bc->circuit.inputs;
  return DBCircuit<Unit>{
      std::move(inputs), [bc](ReadWriteConsumer& k) {
        // Each streaming first provides every stored subroutine, then writes the gates in order,
        // and returns the stored outputs. The lambda's copy of bc keeps the circuit alive for as
        // long as the stream exists.
        for (const auto& [id, def] : bc->subroutines) k.subroutine(id, def);
        for (const Gate& g : bc->circuit.gates) k.write(g);
        return DBResult<Unit>{bc->circuit.outputs, bc->circuit.wire_count, Unit{}};
      }};
}

void map_provide(Namespace& ns, const BoxId& id, const SharedSubroutine& def) {
  // The first definition for an id wins; later ones with the same id are ignored.
  if (ns.find(id) == ns.end()) ns.emplace(id, def);
}

}  // namespace zemble
