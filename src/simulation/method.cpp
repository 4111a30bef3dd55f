// The choice of a simulator: each gate of the circuit's stream looked at
// once, and each subroutine body once for each way it is called (inverted
// or not, under how many qubit controls), however often the calls repeat,
// on the call-graph walker; the choice notes whether every gate is a
// basis-state gate and whether every one is a Clifford gate. A read of a
// measured bit ends the look: the gates after it depend on the outcome, so
// the state vector runs.
#include <set>
#include <tuple>
#include <unordered_map>

#include "zemble/core/call_graph.hpp"
#include "zemble/core/services.hpp"
#include "zemble/simulation/run.hpp"
#include "zemble/simulation/stabilizer_transformer.hpp"

namespace zemble {

namespace {

struct Kinds {
  bool basis = true;
  bool clifford = true;
};

// The kind of each wire alive as a circuit's gates run.
class WireKinds {
 public:
  explicit WireKinds(const Arity& inputs) : kinds_(inputs.begin(), inputs.end()) {}
  std::size_t qubits(const Controls& cs) const {
    std::size_t n = 0;
    for (const Signed& c : cs) {
      const auto it = kinds_.find(c.value);
      n += it != kinds_.end() && it->second == Wiretype::Qbit;
    }
    return n;
  }
  void run(const Gate& g) {
    const GateArity a = gate_arity(g);
    for (const auto& [w, kind] : a.in) kinds_.erase(w);
    for (const auto& [w, kind] : a.out) kinds_[w] = kind;
  }

 private:
  std::unordered_map<Wire, Wiretype> kinds_;
};

// How a body runs: inverted or not, under how many qubit controls of the
// calls it is in.
struct Way {
  bool inverse = false;
  std::size_t controls = 0;
};

// The qubit controls of a gate or call: its own, and the calls' unless it
// keeps out of them.
template <class G>
std::size_t qubit_controls(const G& g, const WireKinds& wires, const Way& way) {
  return wires.qubits(g.controls) + (g.no_control ? 0 : way.controls);
}

template <class G>
void note_named(const G& g, bool rotation, double parameter, const WireKinds& wires,
                const Way& way, Kinds& kinds) {
  const auto r = resolve_gate(g.name.str(), rotation, parameter);
  const int targets = r ? r->meaning->targets : 0;
  if (!r || !g.generalized_controls.empty() ||
      (targets ? g.targets.size() != static_cast<std::size_t>(targets)
               : g.targets.empty())) {
    // Only the state vector words the error.
    kinds.basis = kinds.clifford = false;
    return;
  }
  if (r->meaning->basis == BasisAction::None) kinds.basis = false;
  if (kinds.clifford && !detail::clifford_action(*r, g.inverse != way.inverse,
                                                 qubit_controls(g, wires, way)))
    kinds.clifford = false;
}

// Notes the kinds of a gate other than a call.
void note(const Gate& gate, const WireKinds& wires, const Way& way, Kinds& kinds) {
  if (const auto* g = std::get_if<QGate>(&gate)) {
    note_named(*g, false, 0.0, wires, way, kinds);
  } else if (const auto* r = std::get_if<QRot>(&gate)) {
    note_named(*r, true, r->parameter, wires, way, kinds);
  } else if (const auto* p = std::get_if<GPhase>(&gate)) {
    if (!detail::clifford_phase(p->t, qubit_controls(*p, wires, way)))
      kinds.clifford = false;
  }
}

// The choice is made: nothing later changes it.
struct Decided {};

// Looks at the gates of the stream and at the bodies of its calls.
class KindConsumer final : public ReadWriteConsumer {
 public:
  explicit KindConsumer(const Arity& inputs) : wires_(inputs) {}

  void write(const Gate& gate) override {
    if (const auto* call = std::get_if<Subroutine>(&gate))
      look_at_call(**call, wires_, Way{});
    else
      note(gate, wires_, Way{}, kinds);
    wires_.run(gate);
    if (!kinds.basis && !kinds.clifford) throw Decided{};
  }
  bool read(Wire) override { throw Decided{}; }
  void subroutine(const BoxId& id, const SharedSubroutine& def) override {
    map_provide(ns_, id, def);
  }

  Kinds kinds;

 private:
  struct Frame {
    const std::vector<Gate>* gates;
    std::size_t next = 0;
    Way way;
    WireKinds wires;
  };

  // The body a call runs and how, when it runs at all and was not looked
  // at that way yet; a call of a body on the stack is left to the run,
  // which refuses it.
  const OCircuit* callee(const SubroutineCall& call, const WireKinds& wires,
                         const Way& caller, const CallStack<Frame>& stack, Way& way,
                         const BoxId*& key) {
    if (call.repetitions.count <= 0) return nullptr;
    const auto def = ns_.find(call.subroutine);
    if (def == ns_.end() || stack.active(def->first)) return nullptr;
    way = {call.inverse != caller.inverse, qubit_controls(call, wires, caller)};
    if (!seen_.emplace(&def->first, way.inverse, way.controls).second) return nullptr;
    key = &def->first;
    return &def->second->body;
  }

  void look_at_call(const SubroutineCall& call, const WireKinds& wires,
                    const Way& caller) {
    CallStack<Frame> stack;
    Way way;
    const BoxId* key = nullptr;
    const OCircuit* body = callee(call, wires, caller, stack, way, key);
    if (!body) return;
    stack.push(key, Frame{&body->circuit.gates, 0, way, WireKinds(body->circuit.inputs)});
    // Walks a body on; true when it pushed a callee to look at first.
    const auto step = [&](Frame& f) {
      for (; f.next < f.gates->size(); ++f.next) {
        const Gate& g = (*f.gates)[f.next];
        if (const auto* c = std::get_if<Subroutine>(&g)) {
          Way w;
          const BoxId* k = nullptr;
          if (const OCircuit* b = callee(**c, f.wires, f.way, stack, w, k)) {
            f.wires.run(g);
            ++f.next;
            stack.push(k, Frame{&b->circuit.gates, 0, w, WireKinds(b->circuit.inputs)});
            return true;
          }
        } else {
          note(g, f.wires, f.way, kinds);
        }
        f.wires.run(g);
      }
      return false;
    };
    walk_calls(stack, step, [](Frame&) {});
  }

  WireKinds wires_;
  Namespace ns_;
  std::set<std::tuple<const BoxId*, bool, std::size_t>> seen_;
};

}  // namespace

std::string_view simulator_name(Simulator s) {
  switch (s) {
    case Simulator::StateVector:
      return "statevector";
    case Simulator::BasisState:
      return "basis";
    case Simulator::Stabilizer:
      return "stabilizer";
    case Simulator::Auto:
      return "auto";
  }
  return "auto";
}

std::optional<Simulator> simulator_of_name(std::string_view name) {
  for (Simulator s : {Simulator::StateVector, Simulator::BasisState,
                      Simulator::Stabilizer, Simulator::Auto})
    if (simulator_name(s) == name) return s;
  return std::nullopt;
}

Simulator chosen_simulator(const Simulation& sim, const SimulationOptions& options) {
  if (options.simulator != Simulator::Auto) return options.simulator;
  KindConsumer look(sim.circuit.inputs);
  try {
    sim.circuit.stream(look);
  } catch (const Decided&) {
    return Simulator::StateVector;
  }
  if (look.kinds.basis) return Simulator::BasisState;
  if (look.kinds.clifford) return Simulator::Stabilizer;
  return Simulator::StateVector;
}

}  // namespace zemble
