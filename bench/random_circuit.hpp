// A big random circuit for the benchmarks: gates of all nineteen kinds on a
// given number of qubit wires, with up to three controls each, rotations,
// comments, and calls of three two-qubit subroutines. Every call lists as many
// wires as the called subroutine has, so the circuit's ASCII document also
// reads back.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/validate.hpp"

namespace zemble::bench {

inline BCircuit random_circuit(int gate_total, Wire wire_total,
                               std::uint64_t seed = 20261213) {
  std::mt19937_64 rng(seed);
  auto wire = [&] { return static_cast<Wire>(rng() % wire_total); };
  auto coin = [&] { return (rng() & 1) != 0; };
  auto wires = [&](std::size_t most) {
    std::vector<Wire> ws(rng() % (most + 1));
    for (Wire& w : ws) w = wire();
    return ws;
  };
  auto controls = [&] {
    Controls cs(rng() % 4);
    for (Signed& c : cs) c = {wire(), coin()};
    return cs;
  };
  std::uniform_real_distribution<double> angle(-10.0, 10.0);
  const char* names[] = {"H", "not", "X", "S", "T", "swap", "W", "V\xCE\xBB"};
  const BoxId boxes[] = {{"adder", "([Q],[Q])"}, {"oracle", "(Q,C)"}, {"f", "Q"}};

  BCircuit bc;
  for (Wire w = 0; w < wire_total; ++w) bc.circuit.inputs[w] = Wiretype::Qbit;
  bc.circuit.outputs = bc.circuit.inputs;
  bc.circuit.wire_count = wire_total;
  const Arity two_qubits{{0, Wiretype::Qbit}, {1, Wiretype::Qbit}};
  for (const BoxId& id : boxes) {
    TypedSubroutine def;
    def.body = ocircuit_of_circuit(Circuit{
        two_qubits, {QGate{"H", false, {0}, {}, {{1, true}}, false}}, two_qubits, 2});
    bc.subroutines[id] = def;
  }
  // Two different wires for a call.
  auto pair = [&] {
    const Wire a = wire();
    return std::vector<Wire>{a, (a + 1 + wire() % (wire_total - 1)) % wire_total};
  };
  auto& gates = bc.circuit.gates;
  gates.reserve(gate_total);
  for (int i = 0; i < gate_total; ++i) {
    const std::string name = names[rng() % std::size(names)];
    switch (rng() % std::variant_size_v<Gate>) {
      case 0:
        gates.push_back(QGate{name, coin(), wires(2), wires(1), controls(), coin()});
        break;
      case 1:
        gates.push_back(
            QRot{"R" + name, coin(), angle(rng), wires(2), wires(1), controls(), coin()});
        break;
      case 2:
        gates.push_back(GPhase{angle(rng), wires(2), controls(), coin()});
        break;
      case 3:
        gates.push_back(CNot{wire(), controls(), coin()});
        break;
      case 4:
        gates.push_back(CGate{"and", wire(), wires(3), coin()});
        break;
      case 5:
        gates.push_back(CGateInv{"and", wire(), wires(3), coin()});
        break;
      case 6:
        gates.push_back(CSwap{wire(), wire(), controls(), coin()});
        break;
      case 7:
        gates.push_back(QPrep{wire(), coin()});
        break;
      case 8:
        gates.push_back(QUnprep{wire(), coin()});
        break;
      case 9:
        gates.push_back(QInit{coin(), wire(), coin()});
        break;
      case 10:
        gates.push_back(CInit{coin(), wire(), coin()});
        break;
      case 11:
        gates.push_back(QTerm{coin(), wire(), coin()});
        break;
      case 12:
        gates.push_back(CTerm{coin(), wire(), coin()});
        break;
      case 13:
        gates.push_back(QMeas{wire()});
        break;
      case 14:
        gates.push_back(QDiscard{wire()});
        break;
      case 15:
        gates.push_back(CDiscard{wire()});
        break;
      case 16:
        gates.push_back(DTerm{coin(), wire()});
        break;
      case 17: {
        SubroutineCall s;
        s.subroutine = boxes[rng() % std::size(boxes)];
        s.inverse = coin();
        s.input_wires = pair();
        for (Wire w : s.input_wires) s.input_arity[w] = Wiretype::Qbit;
        s.output_wires = pair();
        for (Wire w : s.output_wires) s.output_arity[w] = Wiretype::Qbit;
        s.controls = controls();
        s.repetitions.count = static_cast<long>(rng() % 3);
        gates.push_back(std::move(s));
        break;
      }
      default:
        gates.push_back(Comment{"step " + name, coin(), {{wire(), "x"}, {wire(), "y"}}});
        break;
    }
  }
  return bc;
}

// The circuit with the gates that a circuit can have (those that validate
// accepts, calls left out), ending with the wires alive at the end: the
// checked readers refuse the others.
inline BCircuit possible(BCircuit bc) {
  Circuit& c = bc.circuit;
  WireCheck check(c.inputs);
  std::vector<Gate> kept;
  for (Gate& g : c.gates)
    if (!std::holds_alternative<Subroutine>(g) && !check.gate(g))
      kept.push_back(std::move(g));
  c.gates = std::move(kept);
  c.outputs = check.alive();
  bc.subroutines.clear();
  return bc;
}

}  // namespace zemble::bench
