// The summary of a circuit's counts, made from the aggregated gate count:
// each key of the count is classified once (its family, whether it acts on
// qubits and on how many, whether it is a Clifford gate, its T-count) and
// its count is added where the classification puts it.
#include "zemble/analysis/summary.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "zemble/analysis/depth.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/qasm/program.hpp"

namespace zemble {

namespace {

std::optional<double> parse_number(std::string_view text) {
  double v = 0;
  const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || at != text.data() + text.size())
    return std::nullopt;
  return v;
}

// What a key of the count says about its gates, read back from its text:
// "H, arity 1", "T*, arity 1", "Rot(Rz(%),0.5), arity 1", "exp^(0.25 i pi)",
// "and*, arity 2", and the keys without arity ("Meas", "Init0", "CNot").
struct KeyGate {
  enum class Kind { Named, Rotation, GlobalPhase, Other } kind = Kind::Other;
  std::string name;  // the record name, without the inverse mark
  bool inverse = false;
  std::int64_t arity = 0;  // targets and generalized controls
  double parameter = 0;
  ControlCounts controls = nocontrols;
};

KeyGate read_key(const GatetypeGate& key) {
  KeyGate k;
  k.controls = key.controls;
  std::string_view n = key.name;
  if (n.starts_with("exp^(") && n.ends_with(" i pi)")) {
    if (auto t = parse_number(n.substr(5, n.size() - 5 - 6))) {
      k.kind = KeyGate::Kind::GlobalPhase;
      k.parameter = *t;
      return k;
    }
  }
  const auto at = n.rfind(", arity ");
  std::int64_t arity = 0;
  if (at == std::string_view::npos) {
    k.name = key.name;
    return k;
  }
  const std::string_view digits = n.substr(at + 8);
  const auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), arity);
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    k.name = key.name;
    return k;
  }
  k.arity = arity;
  std::string_view base = n.substr(0, at);
  if (base.starts_with("Rot(") && base.ends_with(")")) {
    const std::string_view inner = base.substr(4, base.size() - 5);
    const auto comma = inner.rfind(',');
    if (comma != std::string_view::npos) {
      if (auto t = parse_number(inner.substr(comma + 1))) {
        k.kind = KeyGate::Kind::Rotation;
        k.parameter = *t;
        base = inner.substr(0, comma);
      }
    }
  }
  if (k.kind != KeyGate::Kind::Rotation) k.kind = KeyGate::Kind::Named;
  if (base.ends_with("*")) {
    k.inverse = true;
    base.remove_suffix(1);
  }
  k.name = std::string(base);
  return k;
}

std::string controls_text(ControlCounts c) {
  if (c == nocontrols) return {};
  // Appended piece by piece: GCC 12 warns wrongly of "literal" + string.
  std::string s = ", controls ";
  s += int_text(c.first);
  if (c.second) {
    s += '+';
    s += int_text(c.second);
  }
  return s;
}

// A name without the parameters it carries: "u3" of "u3(0.5,0,1)", "g" of
// the rotation "g(%)" (folded = the parameters are not part of the family).
std::string folded_name(const KeyGate& k) {
  std::string_view head;
  std::vector<double> values;
  if (k.kind == KeyGate::Kind::Rotation && k.name.ends_with("(%)"))
    return k.name.substr(0, k.name.size() - 3);
  if (k.kind == KeyGate::Kind::Named && parse_parameter_gate_name(k.name, head, values))
    return std::string(head);
  return k.name;
}

// The row of a named gate or rotation that applies to it as the key has it.
const GateMeaning* row_of(const KeyGate& k) {
  const bool rotation = k.kind == KeyGate::Kind::Rotation;
  if (!rotation && k.kind != KeyGate::Kind::Named) return nullptr;
  const GateMeaning* m = find_gate_meaning(k.name, rotation);
  if (m && m->targets != 0 && m->targets != k.arity) return nullptr;
  return m;
}

// How a key's gates are summarised.
struct KeyClass {
  std::string family;
  bool quantum = false;  // a gate on qubits: counted as Clifford or not
  std::int64_t qubits = 0;
  bool clifford = false;
  int t_gates = -1;  // per gate, of a non-Clifford gate; -1: no Clifford+T form
  bool measurement = false;
  bool reprepares = false;  // makes a wire of a program anew
};

std::string family_of(const KeyGate& k, const GateMeaning* m, bool program) {
  const bool rotation = k.kind == KeyGate::Kind::Rotation;
  // A rotation inverted is a rotation by the opposite angle: one family.
  const bool inverse = k.inverse && !rotation;
  if (k.kind == KeyGate::Kind::GlobalPhase)
    return "global phase" + controls_text(k.controls);
  if (k.kind == KeyGate::Kind::Other) {
    if (program && k.controls == nocontrols) {
      if (k.name == "Meas") return "measure";
      if (k.name == "Init0") return "reset";
    }
    return k.name + controls_text(k.controls);
  }
  if (program && m) {
    if (k.controls.second == 0)
      if (const QasmSpelling* s =
              qasm_spelling_of(*m, static_cast<int>(k.controls.first), inverse))
        return std::string(s->name);
    if (const QasmSpelling* s = qasm_spelling_of(*m, 0, inverse))
      return std::string(s->name) + controls_text(k.controls);
  }
  // A rotation keeps its "(%)" outside a program (the name as the records
  // and the report have it); parameters written in a name are folded.
  const std::string name = program || !rotation ? folded_name(k) : k.name;
  return name + (inverse ? "*" : "") + controls_text(k.controls);
}

// Whether the matrix is a Pauli operator X, Y or Z exactly (no phase).
bool is_pauli(const GateMatrix& g) {
  if (g.qubits != 1) return false;
  const std::array<GateMatrix, 3> paulis = {
      [] {
        GateMatrix x;
        x.entries = {0.0, 1.0, 1.0, 0.0};
        return x;
      }(),
      [] {
        GateMatrix y;
        y.entries = {0.0, Amplitude(0, -1), Amplitude(0, 1), 0.0};
        return y;
      }(),
      [] {
        GateMatrix z;
        z.entries = {1.0, 0.0, 0.0, -1.0};
        return z;
      }(),
  };
  for (const GateMatrix& p : paulis) {
    bool same = true;
    for (int i = 0; i < 4; ++i)
      same = same && std::abs(p.entries[i] - g.entries[i]) < 1e-9;
    if (same) return true;
  }
  return false;
}

// Whether a gate is Clifford and its T-count, from its row and unitary.
void classify_unitary(KeyClass& out, const KeyGate& k, const GateMeaning& m) {
  const std::int64_t controls = k.controls.first + k.controls.second;
  if (controls == 0 && m.clifford != Clifford::ByParameters) {
    out.clifford = m.clifford == Clifford::Always;
    if (!out.clifford && m.t_gates > 0) out.t_gates = m.t_gates;
    return;
  }
  // A gate on any number of targets acts on each: with one control it is a
  // fan-out of controlled gates, with two it is Toffoli-like on each target.
  if (m.targets == 0 && k.arity != 1) {
    out.clifford = m.clifford == Clifford::Always && controls <= 1;
    return;
  }
  const auto r = resolve_gate(k.name, k.kind == KeyGate::Kind::Rotation, k.parameter);
  if (!r) return;
  GateMatrix base = r->unitary();
  if (k.inverse) base = adjoint(base);
  // A negative control is a positive one between two nots: the same class.
  const auto full = with_controls(base, static_cast<int>(controls));
  if (!full) return;
  out.clifford = is_clifford(*full);
  if (out.clifford) return;
  if (controls == 0 && is_t_like(base))
    out.t_gates = 1;
  else if (controls == 0 && m.t_gates > 0)
    out.t_gates = m.t_gates;
  else if (controls == 2 && is_pauli(base))
    out.t_gates = 7;
}

KeyClass classify(const Gatetype& key, bool program) {
  KeyClass out;
  const auto* gate = std::get_if<GatetypeGate>(&key);
  if (!gate) {  // a call, which the aggregated count never holds: named as in the report
    out.family = string_of_gatetype(key);
    return out;
  }
  const KeyGate k = read_key(*gate);
  const GateMeaning* m = row_of(k);
  out.family = family_of(k, m, program);
  const std::int64_t controls = k.controls.first + k.controls.second;
  switch (k.kind) {
    case KeyGate::Kind::Other:
      out.measurement = k.name == "Meas";
      out.reprepares =
          program && (k.name == "Prep" || k.name == "Init0" || k.name == "Init1");
      return out;
    case KeyGate::Kind::GlobalPhase: {
      // Without controls it changes nothing observable; with controls it is
      // a phase on them.
      if (controls == 0) return out;
      out.quantum = true;
      out.qubits = controls;
      GateMatrix p;
      p.entries = {1.0, 0.0, 0.0, std::polar(1.0, k.parameter * std::numbers::pi)};
      if (const auto full = with_controls(p, static_cast<int>(controls) - 1)) {
        out.clifford = is_clifford(*full);
        if (!out.clifford && controls == 1 && is_t_like(p)) out.t_gates = 1;
      }
      return out;
    }
    case KeyGate::Kind::Named:
      // A classical gate's key is its name and arity like a named gate's.
      if (!m && find_classical_gate_meaning(k.name)) return out;
      [[fallthrough]];
    case KeyGate::Kind::Rotation:
      out.quantum = true;
      out.qubits = k.arity + controls;
      if (m) classify_unitary(out, k, *m);
      return out;
  }
  return out;
}

}  // namespace

std::string gate_family(const Gatetype& key, bool program) {
  return classify(key, program).family;
}

struct SummaryRun::State {
  GatecountRun counts;
  DepthCounter depth;
  mpz_class register_qubits;
  State(ErrMsgFn refusal, ErrMsgFn errmsg, const Arity& inputs)
      : counts(refusal, inputs),
        depth({AnyGate{}, GateName{std::string(gate_names::phase_t)}},
              errmsg_prefix("depth_of_bcircuit: ", errmsg), refusal) {}
};

SummaryRun::SummaryRun(ErrMsgFn refusal, ErrMsgFn errmsg, const Arity& inputs)
    : s_(std::make_unique<State>(std::move(refusal), std::move(errmsg), inputs)) {}

SummaryRun::~SummaryRun() = default;

void SummaryRun::write(const Gate& gate) {
  if (const auto* c = std::get_if<Comment>(&gate)) {
    const auto declared = register_declaration(*c);
    if (declared && declared->quantum) s_->register_qubits += declared->size;
  }
  s_->counts.write(gate);
  s_->depth.write(gate);
}

bool SummaryRun::read(Wire wire) {
  s_->counts.read(wire);  // refuses the read
  return s_->depth.read(wire);
}

void SummaryRun::subroutine(const BoxId& id, const SharedSubroutine& def) {
  s_->counts.subroutine(id, def);
  s_->depth.subroutine(id, def);
}

CircuitSummary SummaryRun::summary() const {
  CircuitSummary out;
  out.program = s_->counts.declares_qasm_registers();
  const Gatecount counts = s_->counts.aggregated_count();
  std::map<std::string, mpz_class> families;
  for (const auto& [key, n] : counts) {
    if (out.program && qasm_bookkeeping_key(key)) {
      // The wires a program makes anew for a qubit used after its
      // measurement; the reader's other bookkeeping is not counted.
      if (std::holds_alternative<GatetypeGate>(key) &&
          std::get<GatetypeGate>(key).name == "Prep")
        out.reprepared_wires += n;
      continue;
    }
    const KeyClass c = classify(key, out.program);
    families[c.family] += n;
    out.total_gates += n;
    if (c.measurement) out.measurements += n;
    if (c.reprepares) out.reprepared_wires += n;
    if (!c.quantum) continue;
    (c.clifford ? out.clifford : out.non_clifford) += n;
    if (!c.clifford) {
      if (c.t_gates >= 0)
        out.t_count += n * c.t_gates;
      else
        out.outside_clifford_t += n;
    }
    (c.qubits <= 1   ? out.one_qubit
     : c.qubits == 2 ? out.two_qubit
                     : out.multi_qubit) += n;
  }
  for (auto& [name, n] : families) out.families.push_back({name, std::move(n)});
  std::stable_sort(out.families.begin(), out.families.end(),
                   [](const GateFamilyCount& a, const GateFamilyCount& b) {
                     return a.count > b.count;
                   });
  out.qubits = out.program ? s_->register_qubits : s_->counts.aggregated_peak();
  const std::vector<mpz_class> depths = s_->depth.depths();
  out.depth = depths[0];
  out.t_depth = depths[1];
  return out;
}

CircuitSummary summary(const BCircuit& circuit) {
  SummaryRun run(errmsg_prefix("summary: "), errmsg_identity(), circuit.circuit.inputs);
  for (const auto& [id, def] : circuit.subroutines) run.subroutine(id, def);
  for (const Gate& g : circuit.circuit.gates) run.write(g);
  return run.summary();
}

CircuitSummary summary_dbcircuit(const ErrMsgFn& e, const DBCircuit<Unit>& circuit) {
  SummaryRun run(errmsg_prefix("operation not permitted during gate count: ", e), e,
                 circuit.inputs);
  circuit.stream(run);
  return run.summary();
}

}  // namespace zemble
