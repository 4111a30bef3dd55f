#include "zemble/printing/depth.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

#include "test_support.hpp"
#include "zemble/printing/gatecount.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"

using namespace zemble;

// Gates are written with designated initializers that name only the fields a
// case is about; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using zemble::testing::error_message;
using zemble::testing::neg;
using zemble::testing::pos;

Arity qubits(std::int64_t n) {
  Arity a;
  for (Wire w = 0; w < n; ++w) a[w] = Wiretype::Qbit;
  return a;
}

Gate g1(const char* name, Wire w, Controls c = {}) {
  return QGate{.name = name, .targets = {w}, .controls = std::move(c)};
}
Gate h(Wire w) { return g1("H", w); }
Gate t(Wire w) { return g1("T", w); }
Gate x(Wire w, Wire ctl) { return g1("X", w, {pos(ctl)}); }

SubroutineCall call(BoxId id, std::vector<Wire> wires, mpz_class reps = 1) {
  SubroutineCall s;
  s.subroutine = std::move(id);
  s.input_wires = s.output_wires = wires;
  s.input_arity = s.output_arity = [&] {
    Arity a;
    for (Wire w : wires) a[w] = Wiretype::Qbit;
    return a;
  }();
  s.repetitions.count = std::move(reps);
  return s;
}

SubroutineCall with(SubroutineCall s, std::function<void(SubroutineCall&)> f) {
  f(s);
  return s;
}

TypedSubroutine def(std::int64_t inputs, std::vector<Gate> gates,
                    ControllableFlag f = ControllableFlag::AllCtl) {
  TypedSubroutine d;
  d.body = ocircuit_of_circuit(
      Circuit{qubits(inputs), std::move(gates), qubits(inputs), inputs + 2});
  d.controllable = f;
  return d;
}

BCircuit bc(std::int64_t inputs, std::vector<Gate> gates, Namespace ns = {}) {
  return BCircuit{Circuit{qubits(inputs), std::move(gates), qubits(inputs), inputs + 2},
                  std::move(ns)};
}

const BoxId F{"f", "s"};
const BoxId G{"g", "s"};

std::string depths_text(const BCircuit& c) {
  const auto d = depths_of_bcircuit(c, {AnyGate{}, GateName{"T"}});
  return int_text(d[0]) + " " + int_text(d[1]);
}

// ---------------------------------------------------------------------------
// Small cases: the depth and the T-depth, as "depth T-depth".

TEST(Depth, SmallCircuits) {
  // The body of f: three gates on wire 0, then one on both wires. Its
  // longest paths run from input 0 (4 layers) and input 1 (1 layer) to both
  // outputs; run backwards, both inputs go through the X first, then wire 0
  // takes 3 more layers.
  Namespace lopsided{{F, def(2, {h(0), h(0), t(0), x(1, 0)})}};
  Namespace one_h{{F, def(1, {h(0)})}};
  Namespace h_then_t{{F, def(1, {h(0), t(0)})}};
  Namespace ancilla{{F, def(1, {QInit{.wire = 1, .no_control = true}, x(1, 0), t(1),
                                QTerm{.wire = 1, .no_control = true}})}};
  Namespace shielded{
      {F, def(1, {QGate{.name = "H", .targets = {0}, .no_control = true}})}};
  Namespace phase{{F, def(1, {GPhase{.t = 0.5}})}};
  Namespace nested{
      {F, def(1, {t(0)})},
      {G,
       def(2, {with(call(F, {0}, 2), [](SubroutineCall& s) { s.inverse = true; }),
               with(call(F, {1}), [](SubroutineCall& s) { s.controls = {pos(0)}; })})}};
  // Lengths inside summaries that pass 2^127: g repeats f 2^100 times after
  // an H, and is itself repeated 2^30 times.
  Namespace deep{{F, def(1, {h(0), t(0)})},
                 {G, def(1, {h(0), call(F, {0}, mpz_class("1267650600228229401496703205376"))})}};
  // A gate in a body joins a wire past 2^128 with a fresh one.
  Namespace deep_join{
      {F, def(1, {h(0), t(0)})},
      {G, def(2, {call(F, {0}, mpz_class("170141183460469231731687303715884105733")), x(1, 0)})}};
  const struct {
    const char* what;
    BCircuit circuit;
    const char* expected;
  } cases[] = {
      {"no gates", bc(2, {}), "0 0"},
      {"summaries past 2^127", bc(1, {call(G, {0}, mpz_class("1073741824"))}, deep), "2722258935367507707706996859455219433472 1361129467683753853853498429727072845824"},
      {"comments take no layer", bc(1, {Comment{.text = "x", .labels = {{0, "a"}}}}),
       "0 0"},
      {"a phase without wires takes no layer", bc(1, {GPhase{.t = 1.0}}), "0 0"},
      {"a phase takes a layer on its anchors",
       bc(1, {h(0), GPhase{.t = 1.0, .anchors = {0}}}), "2 0"},
      {"parallel gates share a layer", bc(3, {h(0), t(1), h(2)}), "1 1"},
      {"a control orders its gate", bc(2, {t(0), x(1, 0), t(1)}), "3 2"},
      {"other gates order T gates", bc(2, {t(0), h(0), t(0), t(1)}), "3 2"},
      {"inverted T counts as T",
       bc(1, {QGate{.name = "T", .inverse = true, .targets = {0}}}), "1 1"},
      {"a new wire starts at layer 0",
       bc(1, {h(0), h(0), QInit{.wire = 1}, t(1), QTerm{.wire = 1}, QInit{.wire = 1},
              t(1), QTerm{.wire = 1}}),
       "3 1"},
      {"a call, its longest path from the later input",
       bc(2, {h(1), h(1), h(1), call(F, {0, 1})}, lopsided), "4 1"},
      {"an inverted call whose body is not symmetric",
       bc(2,
          {h(1), h(1), h(1),
           with(call(F, {0, 1}), [](SubroutineCall& s) { s.inverse = true; })},
          lopsided),
       "7 1"},
      {"a controlled call occupies its control",
       bc(2,
          {h(1), h(1),
           with(call(F, {0}), [](SubroutineCall& s) { s.controls = {neg(1)}; }), h(1)},
          one_h),
       "4 0"},
      {"no-control gates leave the control free",
       bc(2,
          {h(1), h(1),
           with(call(F, {0}), [](SubroutineCall& s) { s.controls = {pos(1)}; })},
          shielded),
       "2 0"},
      {"a controlled phase occupies the control",
       bc(2, {with(call(F, {0}), [](SubroutineCall& s) { s.controls = {pos(1)}; })},
          phase),
       "1 0"},
      {"a call repeated 0 times", bc(1, {h(0), call(F, {0}, 0)}, one_h), "1 0"},
      {"a call repeated 3 times", bc(1, {call(F, {0}, 3)}, h_then_t), "6 3"},
      {"a call repeated 10^30 times",
       bc(1, {call(F, {0}, mpz_class("1000000000000000000000000000000"))}, h_then_t),
       "2000000000000000000000000000000 1000000000000000000000000000000"},
      // Path lengths are machine integers until a sum would overflow them.
      {"a depth one short of 2^63",
       bc(1, {h(0), call(F, {0}, mpz_class("4611686018427387903"))}, h_then_t),
       "9223372036854775807 4611686018427387903"},
      {"a depth of exactly 2^63",
       bc(1, {call(F, {0}, mpz_class("4611686018427387904"))}, h_then_t),
       "9223372036854775808 4611686018427387904"},
      // Then 128-bit machine integers until those would overflow.
      {"a depth one short of 2^127",
       bc(1, {h(0), call(F, {0}, mpz_class("85070591730234615865843651857942052863"))}, h_then_t),
       "170141183460469231731687303715884105727 85070591730234615865843651857942052863"},
      {"a depth of exactly 2^127, and one more gate",
       bc(1, {call(F, {0}, mpz_class("85070591730234615865843651857942052864")), h(0)}, h_then_t),
       "170141183460469231731687303715884105729 85070591730234615865843651857942052864"},
      {"a depth past 2^128",
       bc(1, {call(F, {0}, mpz_class("170141183460469231731687303715884105733")), t(0)}, h_then_t),
       "340282366920938463463374607431768211467 170141183460469231731687303715884105734"},
      {"a gate in a body joins a wire past 2^128",
       bc(2, {h(1), h(1), call(G, {0, 1})}, deep_join),
       "340282366920938463463374607431768211467 170141183460469231731687303715884105733"},
      {"ancillas inside a body", bc(1, {h(0), call(F, {0}, 2)}, ancilla), "5 1"},
      {"nested, inverted and controlled calls", bc(2, {call(G, {0, 1})}, nested), "3 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(depths_text(c.circuit), c.expected) << c.what;
}

TEST(Depth, KindsOfGateCountKeys) {
  // T on wire 0, a controlled T, and an inverted call of a body holding T:
  // its gate counts under the key of T*.
  Namespace ns{{F, def(1, {t(0)})}};
  const BCircuit c =
      bc(2,
         {t(0), g1("T", 1, {pos(0)}),
          with(call(F, {1}), [](SubroutineCall& s) { s.inverse = true; }),
          with(call(F, {0}), [](SubroutineCall& s) { s.controls = {pos(1)}; })},
         ns);
  const struct {
    DepthKind kind;
    int depth;
  } cases[] = {
      {AnyGate{}, 4},
      {GateName{"T"}, 4},
      {GateName{"H"}, 0},
      {Gatetype{GatetypeGate{"T, arity 1", nocontrols}}, 1},
      {Gatetype{GatetypeGate{"T, arity 1", {1, 0}}}, 2},
      {Gatetype{GatetypeGate{"T*, arity 1", nocontrols}}, 1},
      {Gatetype{GatetypeSubroutine{F, false, nocontrols}}, 0},
  };
  for (const auto& k : cases) EXPECT_EQ(depth_of_bcircuit(c, k.kind), k.depth) << k.depth;
}

TEST(Depth, ErrorsOfTheGateCount) {
  Namespace measures{{F, def(1, {QMeas{.wire = 0}, QPrep{.wire = 0}})}};
  Namespace takes_ancilla{{F, def(1, {QInit{.wire = 1}, x(1, 0), QTerm{.wire = 1}})}};
  Namespace loop{{F, def(1, {call(G, {0})})}, {G, def(1, {call(F, {0})})}};
  Namespace fixed{{F, def(1, {h(0)}, ControllableFlag::NoCtl)}};
  Namespace two_wires{{F, def(2, {h(0)})}};
  auto controlled = [](SubroutineCall s) {
    s.controls = {pos(1)};
    return s;
  };
  auto inverted = [](SubroutineCall s) {
    s.inverse = true;
    return s;
  };
  const struct {
    BCircuit circuit;
    const char* message;
  } cases[] = {
      {bc(1, {call(F, {0})}), "depth_of_bcircuit: subroutine not found: f, shape s"},
      {bc(1, {call(F, {0})}, loop),
       "depth_of_bcircuit: subroutine calls itself: f, shape s -> g, shape s -> f, shape "
       "s"},
      {bc(2,
          {controlled(
              with(call(F, {0}),
                   [](SubroutineCall& s) { s.controllable = ControllableFlag::NoCtl; }))},
          fixed),
       "depth_of_bcircuit: depth_of_subroutine_call: subroutine f, shape s not "
       "controllable"},
      {bc(2, {controlled(call(F, {0}))}, takes_ancilla),
       "depth_of_bcircuit: depth_of_subroutine_call, controlling subroutine f, shape s: "
       "add_controls_gatetype: gate Init0 is not controllable."},
      {bc(2, {controlled(call(F, {0}))}, measures),
       "depth_of_bcircuit: depth_of_subroutine_call, controlling subroutine f, shape s: "
       "add_controls_gatetype: gate Meas is not controllable."},
      {bc(2, {inverted(call(F, {0}))}, measures),
       "depth_of_bcircuit: depth_of_subroutine_call, inverting subroutine f, shape s: "
       "reverse_gatetype: gate Meas is not reversible"},
      {bc(2, {call(F, {0})}, two_wires),
       "depth_of_bcircuit: depth_of_subroutine_call: subroutine f, shape s called with 1 "
       "input wires, its body has 2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_message([&] { depth_of_bcircuit(c.circuit); }), c.message);
  // Not controlled and not inverted, the same calls are fine.
  EXPECT_EQ(depth_of_bcircuit(bc(2, {call(F, {0})}, measures)), 2);
  EXPECT_EQ(depth_of_bcircuit(bc(2, {call(F, {0})}, fixed)), 1);
}

// ---------------------------------------------------------------------------
// The property: the depth through summaries equals the depth of the expanded
// circuit, walked gate by gate.

// The depth of a flat circuit by its definition: a gate's layer is its
// weight after the latest layer of the wires it touches; a wire a gate
// creates starts afresh, a wire it ends is gone.
mpz_class flat_depth(const std::vector<Gate>& gates,
                     const std::function<int(const Gate&)>& w) {
  std::map<Wire, mpz_class> level;
  mpz_class depth = 0;
  for (const Gate& g : gates) {
    if (std::holds_alternative<Comment>(g)) continue;
    const std::vector<Wire> ws = wires_of_gate(g);
    if (ws.empty()) continue;
    const GateArity a = gate_arity(g);
    auto listed = [](const auto& list, Wire x) {
      for (const auto& [v, k] : list)
        if (v == x) return true;
      return false;
    };
    mpz_class l = 0;
    for (Wire x : ws)
      if (!(listed(a.out, x) && !listed(a.in, x)) && level.contains(x) && level[x] > l)
        l = level[x];
    l += w(g);
    for (Wire x : ws) level[x] = l;
    for (const auto& [x, k] : a.in)
      if (!listed(a.out, x)) level.erase(x);
    if (l > depth) depth = l;
  }
  return depth;
}

// The gate with the controls added (unless it has its no-control flag).
std::optional<Gate> controlled(Gate g, const Controls& cs) {
  if (cs.empty()) return g;
  bool ok = true;
  std::visit(Overload{
                 [&](Comment&) {},
                 [&](auto& x) {
                   if constexpr (requires { x.no_control; }) {
                     if (x.no_control) return;
                     if constexpr (requires { x.controls; })
                       x.controls.insert(x.controls.end(), cs.begin(), cs.end());
                     else
                       ok = false;
                   } else {
                     ok = false;
                   }
                 },
             },
             g);
  if (!ok) return std::nullopt;
  return g;
}

std::optional<Gate> inverted(Gate g) {
  return std::visit(Overload{
                        [](QGate x) -> std::optional<Gate> {
                          x.inverse = !x.inverse;
                          return x;
                        },
                        [](QRot x) -> std::optional<Gate> {
                          x.inverse = !x.inverse;
                          return x;
                        },
                        [](GPhase x) -> std::optional<Gate> {
                          x.t = -x.t;
                          return x;
                        },
                        [](QInit x) -> std::optional<Gate> {
                          return QTerm{x.value, x.wire, x.no_control};
                        },
                        [](QTerm x) -> std::optional<Gate> {
                          return QInit{x.value, x.wire, x.no_control};
                        },
                        [](QPrep x) -> std::optional<Gate> {
                          return QUnprep{x.wire, x.no_control};
                        },
                        [](QUnprep x) -> std::optional<Gate> {
                          return QPrep{x.wire, x.no_control};
                        },
                        [](Comment x) -> std::optional<Gate> { return x; },
                        [](const auto&) -> std::optional<Gate> { return std::nullopt; },
                    },
                    std::move(g));
}

Wire mapped(std::map<Wire, Wire>& m, Wire w, Wire& fresh) {
  auto [it, is_new] = m.try_emplace(w, fresh);
  if (is_new) ++fresh;
  return it->second;
}

// Expands every call: the body's wires renamed (new wires for its own),
// repeated, inverted, with the controls added. `m` names the expanded wire of
// each wire of the circuit; a call renames the wires it gives. Returns false
// where the gate count refuses the expansion.
bool expand(const Namespace& ns, const Circuit& c, std::map<Wire, Wire>& m,
            const Controls& added, bool inv, Wire& fresh, std::vector<Gate>& out) {
  std::vector<Gate> gates = c.gates;
  if (inv) std::reverse(gates.begin(), gates.end());
  for (const Gate& g : gates) {
    if (const auto* sub = std::get_if<Subroutine>(&g)) {
      const SubroutineCall* s = &**sub;
      const TypedSubroutine& d = *ns.at(s->subroutine);
      if (!s->controls.empty() && s->controllable == ControllableFlag::NoCtl)
        return false;
      Controls inner;
      if (!s->no_control) {
        inner = added;
        for (Signed k : s->controls) inner.push_back({mapped(m, k.value, fresh), k.sign});
      }
      // Walked backwards, the call takes its outputs and gives its inputs;
      // run backwards, the body does the same.
      const bool backwards = inv != s->inverse;
      const auto& takes = inv ? s->output_wires : s->input_wires;
      const auto& gives = inv ? s->input_wires : s->output_wires;
      const auto& entry = backwards ? d.body.output_wires : d.body.input_wires;
      const auto& exit = backwards ? d.body.input_wires : d.body.output_wires;
      for (mpz_class r = 0; r < s->repetitions.count; ++r) {
        std::map<Wire, Wire> im;
        for (std::size_t i = 0; i < takes.size(); ++i)
          im[entry[i]] = mapped(m, takes[i], fresh);
        if (!expand(ns, d.body.circuit, im, inner, backwards, fresh, out)) return false;
        for (Wire w : takes) m.erase(w);
        for (std::size_t j = 0; j < gives.size(); ++j) m[gives[j]] = im.at(exit[j]);
      }
      continue;
    }
    std::optional<Gate> e = inv ? inverted(g) : g;
    if (!e) return false;
    // Rename the wires, then add the controls (already renamed).
    std::visit(Overload{
                   [&](Comment&) {},
                   [&](auto& x) {
                     auto ren = [&](Wire& w) { w = mapped(m, w, fresh); };
                     if constexpr (requires { x.targets; }) {
                       for (Wire& w : x.targets) ren(w);
                       for (Wire& w : x.generalized_controls) ren(w);
                     }
                     if constexpr (requires { x.anchors; })
                       for (Wire& w : x.anchors) ren(w);
                     if constexpr (requires { x.controls; })
                       for (Signed& k : x.controls) ren(k.value);
                     if constexpr (requires { x.wire; }) ren(x.wire);
                   },
               },
               *e);
    // A wire that a gate ends is free for a new one: forget the name.
    const GateArity a = gate_arity(*e);
    std::optional<Gate> k = controlled(std::move(*e), added);
    if (!k) return false;
    out.push_back(std::move(*k));
    for (const auto& [w, kind] : a.in) {
      bool kept = false;
      for (const auto& [v, kk] : a.out) kept = kept || v == w;
      if (!kept)
        for (auto it = m.begin(); it != m.end(); ++it)
          if (it->second == w) {
            m.erase(it);
            break;
          }
    }
  }
  return true;
}

// Random boxed circuits small enough to expand: subroutine i calls only
// subroutines below it; every call takes and gives the same wires.
struct Random {
  std::mt19937 rng;
  explicit Random(unsigned seed) : rng(seed) {}
  int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  bool chance(int percent) { return below(100) < percent; }

  std::vector<bool> transforming;  // by subroutine

  // A body on one wire that ends its input and gives a new wire instead.
  TypedSubroutine transformer() {
    std::vector<Gate> gs;
    gs.push_back(g1(chance(50) ? "T" : "H", 0));
    gs.push_back(QInit{.wire = 1, .no_control = !chance(10)});
    gs.push_back(x(1, 0));
    if (chance(50)) gs.push_back(t(1));
    if (chance(80)) {
      gs.push_back(QTerm{.wire = 0, .no_control = !chance(10)});
    } else {
      gs.push_back(QMeas{.wire = 0});
      gs.push_back(CDiscard{.wire = 0});
    }
    gs.push_back(g1(chance(50) ? "T" : "S", 1));
    TypedSubroutine d;
    d.body =
        OCircuit{{0}, Circuit{qubits(1), std::move(gs), {{1, Wiretype::Qbit}}, 2}, {1}};
    return d;
  }

  std::vector<Gate> gates(int wires, int subroutines, const std::vector<int>& arity,
                          const std::vector<BoxId>& ids) {
    std::vector<Gate> out;
    const int n = 2 + below(6);
    auto other = [&](Wire not_this) {
      Wire w = below(wires);
      return w == not_this ? (w + 1) % wires : w;
    };
    for (int i = 0; i < n; ++i) {
      const Wire w = below(wires);
      const bool ncf = chance(15);
      switch (below(9)) {
        case 0:
        case 1: {
          const char* names[] = {"H", "T", "S", "X"};
          QGate g{.name = names[below(4)],
                  .inverse = chance(30),
                  .targets = {w},
                  .no_control = ncf};
          if (wires > 1 && chance(40)) g.controls.push_back({other(w), chance(50)});
          out.push_back(g);
          break;
        }
        case 2:
          if (wires > 1) {
            out.push_back(
                QGate{.name = "T", .targets = {w, other(w)}, .no_control = ncf});
            break;
          }
          [[fallthrough]];
        case 3:
          out.push_back(QRot{.name = "R",
                             .inverse = chance(50),
                             .parameter = 0.5,
                             .targets = {w},
                             .no_control = ncf});
          break;
        case 4:
          if (chance(50))
            out.push_back(GPhase{.t = 0.25, .no_control = ncf});
          else
            out.push_back(GPhase{.t = 0.25, .anchors = {w}, .no_control = ncf});
          break;
        case 5: {
          // An ancilla, mostly outside the reach of controls.
          const Wire a = wires;
          const bool shield = !chance(10);
          out.push_back(QInit{.wire = a, .no_control = shield});
          out.push_back(QGate{
              .name = chance(50) ? "T" : "X", .targets = {a}, .controls = {pos(w)}});
          out.push_back(QTerm{.wire = a, .no_control = shield});
          break;
        }
        case 6:
          if (chance(20)) {
            out.push_back(QMeas{.wire = w});
            out.push_back(QPrep{.wire = w});
          } else {
            out.push_back(Comment{.text = "c", .labels = {{w, "w"}}});
          }
          break;
        default: {
          if (subroutines == 0) break;
          const int k = below(subroutines);
          if (arity[k] > wires) break;
          std::vector<Wire> ws(static_cast<std::size_t>(wires));
          for (Wire v = 0; v < wires; ++v) ws[static_cast<std::size_t>(v)] = v;
          std::shuffle(ws.begin(), ws.end(), rng);
          SubroutineCall s =
              call(ids[static_cast<std::size_t>(k)],
                   std::vector<Wire>(ws.begin(), ws.begin() + arity[k]), below(4));
          if (arity[k] < wires && chance(40)) s.controls = {{ws.back(), chance(50)}};
          s.inverse = chance(30) && !transforming[static_cast<std::size_t>(k)];
          if (transforming[static_cast<std::size_t>(k)]) s.repetitions.count = 1;
          s.no_control = chance(15);
          s.controllable =
              chance(10) ? ControllableFlag::NoCtl : ControllableFlag::AllCtl;
          out.push_back(s);
        }
      }
    }
    return out;
  }

  BCircuit circuit() {
    const int subroutines = 1 + below(4);
    std::vector<int> arity;
    std::vector<BoxId> ids;
    Namespace ns;
    for (int i = 0; i < subroutines; ++i) {
      ids.push_back(BoxId{"s" + std::to_string(i), "x"});
      transforming.push_back(chance(20));
      if (transforming.back()) {
        arity.push_back(1);
        ns[ids.back()] = transformer();
      } else {
        arity.push_back(1 + below(3));
        ns[ids.back()] = def(arity.back(), gates(arity.back(), i, arity, ids));
      }
    }
    const int wires = 2 + below(3);
    return bc(wires, gates(wires, subroutines, arity, ids), ns);
  }
};

TEST(Depth, EqualsTheDepthOfTheExpandedCircuit) {
  const std::vector<DepthKind> kinds = {
      AnyGate{},
      GateName{"T"},
      Gatetype{GatetypeGate{"T, arity 1", nocontrols}},
      Gatetype{GatetypeGate{"T*, arity 1", {1, 0}}},
      Gatetype{GatetypeGate{"X, arity 1", {1, 1}}},
  };
  auto weight = [](const DepthKind& kind) -> std::function<int(const Gate&)> {
    return [kind](const Gate& g) {
      return std::visit(
          Overload{
              [](const AnyGate&) { return 1; },
              [&](const GateName& n) {
                const auto* q = std::get_if<QGate>(&g);
                const auto* r = std::get_if<QRot>(&g);
                return (q && q->name == n.name) || (r && r->name == n.name) ? 1 : 0;
              },
              [&](const Gatetype& k) {
                return unannotate_gatetype(gatetype(g)) == k ? 1 : 0;
              },
          },
          kind);
    };
  };
  int expanded = 0, refused = 0;
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    const BCircuit c = Random(seed).circuit();
    std::string counted;
    try {
      aggregate_gatecounts_of_bcircuit(c);
    } catch (const Error& e) {
      counted = e.what();
    }
    if (!counted.empty()) {
      // Refused by the gate count: refused the same way by the depth.
      std::string expected = counted;
      auto replace = [&](const std::string& from, const std::string& to) {
        for (std::size_t p; (p = expected.find(from)) != std::string::npos;)
          expected.replace(p, from.size(), to);
      };
      replace("aggregate_gatecounts_of_bcircuit", "depth_of_bcircuit");
      replace("gatecount_of_subroutine_call", "depth_of_subroutine_call");
      EXPECT_EQ(error_message([&] { depths_of_bcircuit(c, kinds); }), expected) << seed;
      ++refused;
      continue;
    }
    Wire fresh = 1000;
    std::map<Wire, Wire> identity;
    for (Wire w = 0; w < 8; ++w) identity[w] = w;
    std::vector<Gate> flat;
    ASSERT_TRUE(expand(c.subroutines, c.circuit, identity, {}, false, fresh, flat))
        << seed;
    const std::vector<mpz_class> got = depths_of_bcircuit(c, kinds);
    for (std::size_t k = 0; k < kinds.size(); ++k)
      EXPECT_EQ(got[k], flat_depth(flat, weight(kinds[k])))
          << "seed " << seed << " kind " << k;
    ++expanded;
  }
  // Both branches are exercised in earnest.
  EXPECT_GT(expanded, 700);
  EXPECT_GT(refused, 50);
}

// ---------------------------------------------------------------------------
// The report.

// Calls repeated up to 80 times, of bodies that touch some of the call's
// wires and leave others alone, plain, inverted and controlled: each depth
// equals that of the call written out, repetition by repetition. Long
// repetitions are where the depth stops squaring once each repetition adds
// the same amount to each wire (wires apart from each other grow at rates of
// their own), so they must agree with the expansion exactly. Some bodies are
// wide, with gates on many of their wires at once: a wire then waits for
// more wires than are joined in one pass.
TEST(Depth, RepeatedCallsEqualTheirExpansion) {
  const std::vector<DepthKind> kinds = {AnyGate{}, GateName{"T"}};
  int expanded = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    Random r(seed);
    const bool wide = r.chance(25);
    const int inputs = wide ? 9 + r.below(4) : 1 + r.below(4);
    // The body works on its first wires only, some of the time.
    const int used = r.chance(50) ? inputs : 1 + r.below(inputs);
    // Its ancilla (wire `used`) moves past the call's wires.
    std::vector<Gate> body = r.gates(used, 0, {}, {});
    for (int k = wide ? 1 + r.below(3) : 0; k > 0; --k) {
      QGate g{.name = r.chance(50) ? "T" : "X"};
      for (Wire w = 0; w < used; ++w)
        if (r.chance(70)) g.targets.push_back(w);
      if (g.targets.empty()) continue;
      const auto at = static_cast<std::ptrdiff_t>(r.below(static_cast<int>(body.size()) + 1));
      body.insert(body.begin() + at, std::move(g));
    }
    for (Gate& g : body)
      std::visit(
          [&](auto& x) {
            auto ren = [&](Wire& w) {
              if (w == used) w = inputs;
            };
            if constexpr (requires { x.targets; })
              for (Wire& w : x.targets) ren(w);
            if constexpr (requires { x.controls; })
              for (Signed& k : x.controls) ren(k.value);
            if constexpr (requires { x.wire; }) ren(x.wire);
          },
          g);
    TypedSubroutine d = def(inputs, body);
    // Some bodies give their wires back in another order (rotated by one):
    // repetition then cycles, and a rhythm seen every other repetition is
    // no rhythm.
    if (inputs > 1 && r.chance(40))
      std::rotate(d.body.output_wires.begin(), d.body.output_wires.begin() + 1,
                  d.body.output_wires.end());
    Namespace ns;
    ns[F] = d;
    std::vector<Wire> ws;
    for (Wire w = 0; w < inputs; ++w) ws.push_back(w);
    SubroutineCall c = call(F, ws, 1 + r.below(80));
    c.inverse = r.chance(40);
    std::vector<Gate> main;
    if (r.chance(50)) main.push_back(t(0));
    if (r.chance(40)) c.controls = {{inputs, r.chance(50)}};
    main.push_back(c);
    if (r.chance(50)) main.push_back(g1("H", inputs - 1));
    const BCircuit circuit = bc(inputs + 1, main, ns);
    Wire fresh = 1000;
    std::map<Wire, Wire> identity;
    for (Wire w = 0; w <= inputs; ++w) identity[w] = w;
    std::vector<Gate> flat;
    if (!expand(circuit.subroutines, circuit.circuit, identity, {}, false, fresh, flat)) {
      // A control on a body that cannot take one: refused.
      EXPECT_THROW(depths_of_bcircuit(circuit, kinds), Error) << seed;
      continue;
    }
    ++expanded;
    const std::vector<mpz_class> got = depths_of_bcircuit(circuit, kinds);
    EXPECT_EQ(got[0], flat_depth(flat, [](const Gate&) { return 1; })) << seed;
    EXPECT_EQ(got[1], flat_depth(flat, [](const Gate& g) {
                const auto* q = std::get_if<QGate>(&g);
                return q && q->name == "T" ? 1 : 0;
              })) << seed;
  }
  EXPECT_GT(expanded, 300);
}

TEST(Depth, Report) {
  Namespace ns{{F, def(1, {h(0), t(0)})}, {G, def(1, {call(F, {0}, 5), t(0)})}};
  const BCircuit c = bc(2, {t(1), call(G, {0}), call(F, {1})}, ns);
  std::ostringstream out;
  print_depth_bcircuit(c, out);
  EXPECT_EQ(out.str(),
            "Depth: 11\nT-depth: 6\n"
            "\nSubroutine: \"f\"\nShape: \"s\"\nDepth: 2\nT-depth: 1\n"
            "\nSubroutine: \"g\"\nShape: \"s\"\nDepth: 11\nT-depth: 6\n");
  // The same circuit as a stream: the main circuit taken gate by gate.
  std::ostringstream streamed;
  print_depth_dbcircuit(errmsg_identity(), dbcircuit_of_bcircuit(c), streamed);
  EXPECT_EQ(streamed.str(), out.str());
}

TEST(Depth, ReportRefusesReadsAndNamesTheFailingSubroutine) {
  DBCircuit<Unit> reads{{{0, Wiretype::Cbit}}, [](ReadWriteConsumer& k) {
                          k.read(0);
                          return DBResult<Unit>{};
                        }};
  std::ostringstream out;
  EXPECT_EQ(
      error_message([&] { print_depth_dbcircuit(errmsg_prefix("p: "), reads, out); }),
      "p: operation not permitted during depth computation: reading the value of wire 0 "
      "at run time");
  EXPECT_EQ(out.str(), "");
  // A subroutine that the main circuit never calls calls a missing one: the
  // main circuit's lines are out before the error.
  const BCircuit c = bc(1, {h(0)}, Namespace{{F, def(1, {call(G, {0})})}});
  EXPECT_EQ(error_message([&] { print_depth_bcircuit(c, out); }),
            "depth_of_bcircuit: subroutine not found: g, shape s");
  EXPECT_EQ(out.str(), "Depth: 1\nT-depth: 0\n");
}

}  // namespace
