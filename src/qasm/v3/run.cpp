// Running statements into circuits: gates with their modifiers, boxes of
// definitions and loop bodies, conditions and subroutines read in place.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "reader3.hpp"
#include "zemble/core/services.hpp"
#include "zemble/qasm/program.hpp"

namespace zemble::qasm3 {

namespace {

// Runs parsed statements into gates, using a Ctx that says where gates go and how the scope's
// qubit numbers become wires: the main circuit through qubit_wire, a definition body where qubit i
// is wire i, a loop body that numbers the parent's qubits by first use, or an alias that maps a
// subroutine's formals onto the caller's qubits. exec_stmt dispatches to exec_apply, exec_for and
// exec_if. Those emit plain gates, calls to power boxes, calls to definition boxes that instance()
// queues and drain() builds, or calls to deduplicated loop-body boxes. run() reads, runs and
// drains one top-level statement at a time. count_work bounds the total expansion. Alias contexts
// own no gate list, so output_of walks up past them to the list of the Main, Body or Loop context
// above.
std::vector<Gate>& output_of(Ctx& ctx, std::vector<Gate>& main) {
  Ctx* c = &ctx;
  while (c->kind == Ctx::Alias) c = c->parent;
  return c->kind == Ctx::Main ? main : *c->out;
}

// Only a bucket key for box_of, which still compares wire counts and gate lists in full, so a
// collision costs a comparison and never merges different bodies.
std::size_t hash_of(const std::vector<Gate>& gates, std::int64_t wires) {
  std::size_t h = std::hash<std::int64_t>{}(wires);
  // Each value is folded in with shifts of the running hash, so the same values in another order
  // give another hash.
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2); };
  for (const Gate& g : gates) {
    mix(g.index());
    for (Wire w : wires_of_gate(g)) mix(std::hash<Wire>{}(w));
    if (const auto* q = std::get_if<QGate>(&g))
      mix(std::hash<std::string_view>{}(q->name));
    if (const auto* r = std::get_if<QRot>(&g)) mix(std::hash<double>{}(r->parameter));
    if (const auto* s = std::get_if<Subroutine>(&g)) {
      mix(std::hash<std::string>{}((*s)->subroutine.name));
      // The repetition count is hashed through its decimal text.
      mix(std::hash<std::string>{}((*s)->repetitions.count.get_str()));
    }
  }
  return h;
}

// A box over qubit wires 0 to wires-1, where every input is also an output and `shape` serves as
// both the input and the output shape.
TypedSubroutine subroutine_of(std::vector<Gate> gates, std::int64_t wires,
                              std::string shape) {
  Circuit body;
  for (Wire w = 0; w < wires; ++w) body.inputs.emplace(w, Wiretype::Qbit);
  body.gates = std::move(gates);
  body.outputs = body.inputs;
  body.wire_count = wires;
  TypedSubroutine t;
  t.body = ocircuit_of_circuit(std::move(body));
  t.input_shape = shape;
  t.output_shape = std::move(shape);
  t.controllable = ControllableFlag::AllCtl;
  return t;
}

// A call that takes `wires` in and gives the same wires back; a power or a loop count travels as
// `repetitions`.
SubroutineCall call_of(BoxId id, const std::vector<Wire>& wires, Controls controls,
                       bool inverse, const mpz_class& repetitions) {
  SubroutineCall c;
  c.subroutine = std::move(id);
  c.inverse = inverse;
  c.input_wires.assign(wires.begin(), wires.end());
  Arity arity;
  for (Wire w : wires) arity.emplace(w, Wiretype::Qbit);
  c.input_arity = arity;
  c.output_wires = c.input_wires;
  c.output_arity = c.input_arity;
  c.controls = std::move(controls);
  c.controllable = ControllableFlag::AllCtl;
  c.repetitions.count = repetitions;
  return c;
}

}  // namespace

// One budget, work_, is shared by the whole program. Once the running total passes max_work
// (2^22), reading stops with an error.
void Reader3::count_work(const Where& at, std::size_t amount) {
  work_ += amount;
  if (work_ > max_work) {
    fail(at, "the program expands to more than " + std::to_string(max_work) +
                 " gates and loop values read one by one; a loop whose body uses its "
                 "variable, measures or tests bits is read once per value");
  }
}

// In Main, qubit_wire may first turn a measured qubit back into a qubit wire. In Alias, the
// formal's caller qubit is looked up again in the caller's context.
Wire Reader3::wire(Ctx& ctx, std::int64_t id) {
  switch (ctx.kind) {
    case Ctx::Main:
      return qubit_wire(id);
    case Ctx::Body:
      return id;
    case Ctx::Alias:
      return wire(*ctx.parent, ctx.alias[static_cast<std::size_t>(id)]);
    case Ctx::Loop:
      break;
  }
  // Loop wires are numbered in order of first use. If parent qubits 7 and then 3 are used, they
  // become wires 0 and 1, and parent_ids becomes [7, 3]. A repeat use returns the existing wire.
  auto [it, added] = ctx.local.emplace(id, static_cast<Wire>(ctx.parent_ids.size()));
  if (added) ctx.parent_ids.push_back(id);
  return it->second;
}

// Only Alias links are followed, so the result is numbered as the nearest Main, Body or Loop
// context numbers it.
std::int64_t Reader3::global_id(const Ctx& ctx, std::int64_t id) const {
  const Ctx* c = &ctx;
  while (c->kind == Ctx::Alias) {
    id = c->alias[static_cast<std::size_t>(id)];
    c = c->parent;
  }
  return id;
}

void Reader3::emit(Ctx& ctx, Gate g, const Where& at) {
  // Gates written out in the text cost their text; those that loops read
  // value by value, subroutines read in place and bodies make are counted.
  if (unrolled_ > 0 || ctx.kind != Ctx::Main) count_work(at);
  // This skips Alias contexts, so gates from a subroutine read in place land in the enclosing
  // context's list.
  output_of(ctx, gates_).push_back(std::move(g));
}

// Results are the first element plus an offset. For a register with first 4 and size 3, `r[-1]`
// checks to 2 and gives id 6.
void Reader3::ids_of(const Operand& o, Ctx& ctx, std::vector<std::int64_t>& out) {
  out.clear();
  const Register* r = nullptr;
  if (o.formal) {
    const Ctx* c = &ctx;
    while (c->kind == Ctx::Loop) c = c->parent;
    // A formal is looked up among the formals of the nearest Body or Alias context, passing over
    // any loops in between.
    r = &(*c->formals)[static_cast<std::size_t>(o.reg)];
  } else {
    r = &registers_[static_cast<std::size_t>(o.reg)];
  }
  if (!o.index && o.set.empty()) {
    for (std::int64_t i = 0; i < r->size; ++i) out.push_back(r->first + i);
    return;
  }
  if (r->scalar)
    fail(o.at, "'" + std::string(o.name) + "' is a single " +
                   (r->quantum ? "qubit" : "bit") + " and takes no index");
  auto checked = [&](const Expr& e) {
    std::int64_t i = integer(e, "an index");
    if (i < 0) i += r->size;  // negative indices count from the end
    if (i < 0 || i >= r->size)
      fail(e.at, "index " + std::to_string(i) + " is out of range for '" +
                     std::string(o.name) + "' of size " + std::to_string(r->size));
    return i;
  };
  if (!o.set.empty()) {
    for (const Expr& e : o.set) out.push_back(r->first + checked(e));
    return;
  }
  // Both ends are checked as indices. The step is not, because it is no index.
  const std::int64_t first = checked(*o.index);
  const std::int64_t last = o.last ? checked(*o.last) : first;
  const std::int64_t step = o.step ? integer(*o.step, "a range's step") : 1;
  if (step == 0) fail(o.step->at, "a range's step cannot be 0");
  // Both ends lie in the register, so no value of the range overflows.
  for (std::int64_t i = first; step > 0 ? i <= last : i >= last; i += step)
    out.push_back(r->first + i);
  if (out.empty()) fail(o.at, "the range of '" + std::string(o.name) + "' is empty");
}

void Reader3::exec(const std::vector<Stmt>& body, Ctx& ctx) {
  for (const Stmt& s : body) exec_stmt(s, ctx);
}

void Reader3::exec_stmt(const Stmt& s, Ctx& ctx) {
  switch (s.kind) {
    case Stmt::Apply:
    case Stmt::GPhase:
      return exec_apply(s, ctx);
    case Stmt::For:
      return exec_for(s, ctx);
    case Stmt::If:
      return exec_if(s, ctx);
    case Stmt::Barrier: {
      // Its qubits are checked; in the main circuit, as in OpenQASM 2.0, a
      // barrier makes no measured qubit a qubit again (it acts on no wire).
      for (const Operand& o : s.qubits) {
        ids_of(o, ctx, ids_);
        if (!in_main(ctx)) {
          // In a Loop context this gives the barrier's qubits wires, so the loop's box takes them
          // as inputs.
          for (std::int64_t id : ids_) wire(ctx, id);
        }
      }
      emit(ctx, barrier_comment(), s.at);
      return;
    }
    case Stmt::Reset: {
      for (const Operand& o : s.qubits) {
        ids_of(o, ctx, ids_);
        for (std::int64_t id : ids_) {
          // Resets read in place count toward work, as emitted gates do.
          if (unrolled_ > 0) count_work(s.at);
          // reset works on the program's qubit, so an aliased formal is first mapped to its
          // caller's qubit.
          reset(global_id(ctx, id));
        }
      }
      return;
    }
    case Stmt::Measure: {
      std::vector<std::int64_t> qubits;
      ids_of(s.qubits[0], ctx, qubits);
      std::vector<std::int64_t> bits;
      if (!s.bits.empty()) {
        ids_of(s.bits[0], ctx, bits);
        // For example, `c[0:2] = measure q[0:1]` fails, with 3 bits for 2 qubits.
        if (bits.size() != qubits.size()) {
          fail(s.bits[0].at, "'" + std::string(s.bits[0].name) + "' holds " +
                                 std::to_string(bits.size()) + " bits, but " +
                                 std::to_string(qubits.size()) + " qubits are measured");
        }
      }
      for (std::size_t i = 0; i < qubits.size(); ++i) {
        if (unrolled_ > 0) count_work(s.at);
        // An empty bit list means the result is dropped, and measure records that bit as dropped.
        measure(global_id(ctx, qubits[i]),
                bits.empty() ? std::nullopt : std::optional<std::int64_t>(bits[i]));
      }
      return;
    }
    case Stmt::Declare:
      return;
  }
}

void Reader3::exec_apply(const Stmt& s, Ctx& ctx) {
  std::vector<double> params;
  // Parameters are evaluated once for all rows of a broadcast gate.
  for (const Expr& e : s.params) params.push_back(real(e));
  bool inverse = false;
  mpz_class power = 1;
  std::vector<bool> signs;  // of the modifiers' controls, in argument order
  for (const Modifier& m : s.modifiers) {
    switch (m.kind) {
      case Modifier::Inv:
        inverse = !inverse;
        break;
      // Powers multiply. For example, `inv @ pow(-2)` ends with inverse false and power 2, after
      // the sign flip below.
      case Modifier::Pow: {
        const Value v = evaluate(*m.arg);
        // The value is checked to be whole before it is read as an integer.
        if (v.number != std::trunc(v.number)) {
          fail(m.arg->at,
               "pow(" + std::to_string(v.number) +
                   ") is not supported: only integer powers can be represented");
        }
        power *= integer(*m.arg, "a power");
        break;
      }
      case Modifier::Ctrl:
      case Modifier::NegCtrl: {
        const std::int64_t k = m.arg ? integer(*m.arg, "the number of controls") : 1;
        // `ctrl(2)` adds two positive controls, and `negctrl` adds negative ones. They take the
        // first operands in order.
        signs.insert(signs.end(), static_cast<std::size_t>(k), m.kind == Modifier::Ctrl);
        break;
      }
    }
  }
  if (power < 0) {
    inverse = !inverse;
    power = -power;
  }
  // No gate is emitted for the identity.
  if (power == 0) return;  // the identity
  const Definition* def = s.standard || s.kind == Stmt::GPhase
                              ? nullptr
                              : &defs_[static_cast<std::size_t>(s.callee)];
  // A non-unitary subroutine cannot be boxed, so its body is read in place on the caller's qubits.
  if (def && def->subroutine && !def->unitary) return exec_def_inline(s, *def, ctx);
  // The qubits of each operand; registers whole are applied element by
  // element (all of one size), single qubits repeated.
  std::vector<std::vector<std::int64_t>> operands(s.qubits.size());
  std::size_t rows = 1;
  const Operand* sized = nullptr;
  for (std::size_t i = 0; i < s.qubits.size(); ++i) {
    ids_of(s.qubits[i], ctx, operands[i]);
    // Subroutine arguments pass whole. Each must have exactly the formal's size, and they are
    // never broadcast, so rows stays 1.
    if (def && def->subroutine) {
      const Register& f = def->formals[i];
      if (static_cast<std::int64_t>(operands[i].size()) != f.size) {
        fail(s.qubits[i].at, "argument '" + f.name + "' of '" + def->name + "' takes " +
                                 std::to_string(f.size) + " qubits, found " +
                                 std::to_string(operands[i].size()));
      }
      continue;
    }
    // For broadcasting, single qubits repeat on every row. With `cx q, r[0]` and q of size 3,
    // there are 3 rows. Two registers of sizes 3 and 2 fail.
    if (operands[i].size() == 1) continue;
    if (sized && operands[i].size() != rows) {
      fail(s.qubits[i].at, "'" + std::string(s.qubits[i].name) + "' has " +
                               std::to_string(operands[i].size()) + " qubits, but '" +
                               std::string(sized->name) + "' has " +
                               std::to_string(rows));
    }
    sized = &s.qubits[i];
    rows = operands[i].size();
  }
  const bool main = in_main(ctx);
  const std::size_t ncontrols = signs.size();
  std::vector<std::int64_t> row_ids;
  std::vector<Wire> wires;
  for (std::size_t row = 0; row < rows; ++row) {
    row_ids.clear();
    for (const auto& o : operands) {
      if (def && def->subroutine) {
        row_ids.insert(row_ids.end(), o.begin(), o.end());
      } else {
        row_ids.push_back(o.size() == 1 ? o[0] : o[row]);
      }
    }
    // Wires are looked up only after this check, so a duplicate never makes a wire.
    for (std::size_t i = 0; i < row_ids.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (row_ids[i] == row_ids[j]) {
          fail(s.at, "a qubit is used twice in one gate ('" + std::string(s.name) + "')");
        }
      }
    }
    wires.clear();
    for (std::int64_t id : row_ids) wires.push_back(wire(ctx, id));
    if (wires.size() < ncontrols)
      fail(s.at, "the modifiers of '" + std::string(s.name) + "' ask for " +
                     std::to_string(ncontrols) + " control qubits, the statement gives " +
                     std::to_string(wires.size()));
    Controls controls;
    for (std::size_t i = 0; i < ncontrols; ++i) controls.push_back({wires[i], signs[i]});
    if (main) {
      // Only the main circuit adds the controls of enclosing bit `if`s here. In a body or loop,
      // the call of the box carries them.
      for (const Signed& c : extra_) controls.push_back(c);
    }
    const std::vector<Wire> targets(
        wires.begin() + static_cast<std::ptrdiff_t>(ncontrols), wires.end());
    if (s.kind == Stmt::GPhase) {
      // gphase(t) multiplies by e^(i t); a GPhase of u multiplies by e^(i pi u).
      double t = params[0] / std::numbers::pi * power.get_d();
      if (inverse) t = -t;
      WireList anchors(targets.begin(), targets.end());
      emit(ctx, GPhase{t, anchors, controls, false}, s.at);
      continue;
    }
    if (def) {
      // A definition's box is queued for these parameter values. The call carries the modifiers'
      // controls, inverse and power.
      emit(ctx,
           Subroutine(call_of(instance(s.callee, params, s.at), targets, controls,
                              inverse, power)),
           s.at);
      continue;
    }
    const QasmGate& g = qasm_gates()[static_cast<std::size_t>(s.callee)];
    const GateMeaning& meaning = *g.gate;
    // The gate on its own wires: its own controls first, then its targets.
    auto gate_on = [&](const Wire* on, Controls with, bool inv) -> Gate {
      Controls all = std::move(with);
      for (int i = 0; i < g.controls; ++i) all.push_back({on[i], true});
      WireList ts(on + g.controls, on + g.qubits);
      if (meaning.rotation) {
        return QRot{InternedName(meaning.name), inv, params[0], ts, {}, all, false};
      }
      const InternedName name(params.empty() ? std::string(meaning.name)
                                             : parameter_gate_name(meaning.name, params));
      return QGate{name, inv, ts, {}, all, false};
    };
    if (power == 1) {
      // A standard gate defined as the inverse of another flips again under `inv`.
      emit(ctx, gate_on(targets.data(), controls, g.inverse != inverse), s.at);
      continue;
    }
    // A power of a standard gate: a box of the one gate, called that often.
    std::vector<Wire> local(targets.size());
    for (std::size_t i = 0; i < local.size(); ++i) local[i] = static_cast<Wire>(i);
    const BoxId id{"pow_" + std::string(g.name), parameter_list_text(params)};
    if (!ns_.count(id)) {
      std::vector<Gate> body{gate_on(local.data(), {}, g.inverse)};
      ns_.emplace(
          id, SharedSubroutine(subroutine_of(
                  std::move(body), static_cast<std::int64_t>(local.size()), id.shape)));
    }
    emit(ctx, Subroutine(call_of(id, targets, controls, inverse, power)), s.at);
  }
}

void Reader3::exec_def_inline(const Stmt& s, const Definition& def, Ctx& ctx) {
  // Each nested read in place adds one to depth, up to max_nesting (64).
  if (ctx.depth >= max_nesting) {
    fail(s.at, "subroutines read in place are nested more than " +
                   std::to_string(max_nesting) + " deep");
  }
  Ctx inner;
  inner.kind = Ctx::Alias;
  inner.parent = &ctx;
  inner.formals = &def.formals;
  inner.depth = ctx.depth + 1;
  for (std::size_t i = 0; i < s.qubits.size(); ++i) {
    ids_of(s.qubits[i], ctx, ids_);
    const Register& f = def.formals[i];
    if (static_cast<std::int64_t>(ids_.size()) != f.size) {
      fail(s.qubits[i].at, "argument '" + f.name + "' of '" + def.name + "' takes " +
                               std::to_string(f.size) + " qubits, found " +
                               std::to_string(ids_.size()));
    }
    inner.alias.insert(inner.alias.end(), ids_.begin(), ids_.end());
  }
  for (std::size_t i = 0; i < inner.alias.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (inner.alias[i] == inner.alias[j])
        fail(s.at, "a qubit is passed twice to subroutine '" + def.name + "'");
    }
  }
  std::vector<Value> values;
  // All arguments are evaluated before any parameter slot is written, so an argument that reads
  // this definition's slot sees the old value.
  for (const Expr& e : s.params) values.push_back(evaluate(e));
  for (std::size_t i = 0; i < values.size(); ++i)
    env_[static_cast<std::size_t>(def.param_slots[i])] = values[i];
  // Raising unrolled_ makes the body's gates and the resets and measures in it count toward work.
  ++unrolled_;
  exec(def.body, inner);
  --unrolled_;
}

BoxId Reader3::instance(int index, const std::vector<double>& params, const Where& at) {
  const Definition& def = defs_[static_cast<std::size_t>(index)];
  BoxId id{def.name, parameter_list_text(params)};
  std::string key = id.name;
  // The '\0' keeps a name and shape pair from matching another pair whose strings join to the same
  // text.
  key += '\0';
  key += id.shape;
  if (instantiated_.insert(std::move(key)).second) {
    if (instantiated_.size() + ns_.size() > max_boxes) {
      fail(at, "the program needs more than " + std::to_string(max_boxes) +
                   " boxes (one per definition and parameter values, and per loop body)");
    }
    // Queued here, built by drain() after the current top-level statement.
    pending_.emplace_back(index, params);
  }
  return id;
}

void Reader3::drain() {
  // The loop rereads pending_.size() on each pass, so instances queued while a body runs are built
  // in the same drain.
  for (; built_ < pending_.size(); ++built_) {
    // The pair is copied, so appends to pending_ during exec leave it intact.
    const auto [index, params] = pending_[built_];
    const Definition& def = defs_[static_cast<std::size_t>(index)];
    // A box's parameters are fixed, so the slots are set once before the body runs.
    for (std::size_t i = 0; i < params.size(); ++i)
      env_[static_cast<std::size_t>(def.param_slots[i])] = {params[i], false};
    Ctx body;
    body.kind = Ctx::Body;
    std::vector<Gate> gates;
    body.out = &gates;
    body.formals = &def.formals;
    const std::string shape = parameter_list_text(params);
    if (!params.empty()) {
      // evaluating_in_ is added to messages of expressions evaluated while the body runs, and
      // cleared afterwards.
      evaluating_in_ = std::string(def.subroutine ? " in subroutine '" : " in gate '") +
                       def.name + "' applied with parameters " + shape;
    }
    exec(def.body, body);
    evaluating_in_.clear();
    ns_.emplace(BoxId{def.name, shape},
                SharedSubroutine(subroutine_of(std::move(gates), def.qubits, shape)));
  }
}

// Equal bodies share one box: the hash picks candidates, and the full gate list and wire count
// decide.
BoxId Reader3::box_of(std::vector<Gate> gates, std::int64_t wires, std::string name) {
  const std::size_t h = hash_of(gates, wires);
  std::vector<BoxId>& alike = boxes_by_hash_[h];
  for (const BoxId& id : alike) {
    const Circuit& c = ns_.at(id)->body.circuit;
    if (c.wire_count == wires && c.gates == gates) return id;
  }
  // Distinct bodies at one site are named site, site "#2", site "#3" and so on, in order of
  // creation.
  const int n = ++box_names_[name];
  BoxId id{std::move(name), n == 1 ? "" : "#" + std::to_string(n)};
  if (ns_.size() + instantiated_.size() >= max_boxes) {
    throw Error("the program needs more than " + std::to_string(max_boxes) + " boxes");
  }
  ns_.emplace(id, SharedSubroutine(subroutine_of(std::move(gates), wires, id.shape)));
  alike.push_back(id);
  return id;
}

void Reader3::call_box(Ctx& ctx, Ctx& body, std::vector<Gate> gates, const Stmt& loop,
                       const mpz_class& repetitions) {
  // An empty body needs no call.
  if (gates.empty()) return;
  const auto wires = static_cast<std::int64_t>(body.parent_ids.size());
  // The site names the loop by line, column and file index, with the index left out when it is 0.
  const std::string site = "for_" + std::to_string(loop.at.line) + "_" +
                           std::to_string(loop.at.column) +
                           (loop.at.file ? "_" + std::to_string(loop.at.file) : "");
  BoxId id = box_of(std::move(gates), wires, site);
  std::vector<Wire> inputs;
  // Box wire i is the parent qubit first used i-th in the body, now a wire in ctx.
  for (std::int64_t pid : body.parent_ids) inputs.push_back(wire(ctx, pid));
  Controls controls;
  if (in_main(ctx)) controls = extra_;
  SubroutineCall call = call_of(std::move(id), inputs, controls, false, repetitions);
  std::vector<Gate>& out = output_of(ctx, gates_);
  // For a loop read value by value, equal calls in a row merge into one call. Three calls of the
  // same box on the same wires and controls become one call repeated 3 times.
  if (!out.empty()) {
    if (auto* last = std::get_if<Subroutine>(&out.back())) {
      SubroutineCall before = **last;
      const mpz_class n = before.repetitions.count;
      // The repetition counts are made equal for the comparison, and the two counts are then
      // added.
      before.repetitions.count = call.repetitions.count;
      if (before == call) {
        before.repetitions.count += n;
        out.back() = Subroutine(std::move(before));
        return;
      }
    }
  }
  emit(ctx, Subroutine(std::move(call)), loop.at);
}

void Reader3::exec_for(const Stmt& s, Ctx& ctx) {
  // The values: a range's start, step and end, or a set's values.
  std::int64_t start = 0, step = 1;
  mpz_class count;
  std::vector<Value> set;
  if (s.range) {
    // Both ends are inclusive, and the count is worked out in mpz_class so end - start cannot
    // overflow.
    start = integer(s.values[0], "a range's start");
    step = integer(s.values[1], "a range's step");
    const std::int64_t end = integer(s.values[2], "a range's end");
    if (step == 0) fail(s.values[1].at, "a range's step cannot be 0");
    const mpz_class span =
        mpz_class(std::to_string(end)) - mpz_class(std::to_string(start));
    // A range counts values only when its direction matches the step. Otherwise count stays 0 and
    // the loop does nothing. For example, start 5, end 0 and step 1 give nothing.
    if ((span >= 0) == (step > 0) || span == 0) {
      // For start 0, end 10 and step 3, the count is 10/3 + 1 = 4, for the values 0, 3, 6 and 9.
      // Start 0, end -10 and step -3 also give 4.
      count = span / mpz_class(std::to_string(step)) + 1;
    }
  } else {
    for (const Expr& e : s.values) set.push_back(evaluate(e));
    count = static_cast<unsigned long>(set.size());
  }
  if (count <= 0) return;
  Value& variable = env_[static_cast<std::size_t>(s.slot)];
  auto value_at = [&](std::size_t i) {
    return s.range
               ? Value{static_cast<double>(start + static_cast<std::int64_t>(i) * step),
                       true}
               : set[i];
  };
  // The body run into a box of its own: its gates, and the qubits they use.
  Ctx body;
  std::vector<Gate> gates;
  auto run_boxed = [&] {
    body = Ctx{};
    body.kind = Ctx::Loop;
    body.parent = &ctx;
    gates.clear();
    body.out = &gates;
    exec(s.body, body);
  };
  // A unitary body that ignores its variable gives the same gates for every value. It is boxed
  // once and called `count` times, without counting work per value.
  if (s.unitary && !s.uses_variable) {
    variable = value_at(0);
    run_boxed();
    call_box(ctx, body, std::move(gates), s, count);
    return;
  }
  // A body of one gate statement is read in place, value by value.
  const bool in_place =
      !s.unitary || (s.body.size() == 1 &&
                     (s.body[0].kind == Stmt::Apply || s.body[0].kind == Stmt::GPhase));
  // Past max_work values the work bound stops the loop.
  const std::size_t values = count > max_work ? max_work + 1 : count.get_ui();
  ++unrolled_;
  for (std::size_t i = 0; i < values; ++i) {
    count_work(s.at);
    variable = value_at(i);
    if (in_place) {
      exec(s.body, ctx);
      continue;
    }
    // The body is boxed for each value. If that gives a single gate, the boxed run is dropped and
    // the body runs again in place.
    run_boxed();
    if (gates.size() == 1) {
      exec(s.body, ctx);  // a body of one gate: that gate, in place
    } else {
      // Consecutive equal bodies merge into one call in call_box.
      call_box(ctx, body, std::move(gates), s, 1);
    }
  }
  --unrolled_;
}

void Reader3::exec_if(const Stmt& s, Ctx& ctx) {
  if (s.condition) {
    // A classical condition picks its branch while the program is read. The branch that is not
    // taken is never run.
    exec(evaluate(*s.condition).number != 0 ? s.body : s.else_body, ctx);
    return;
  }
  const BitCondition& c = *s.bit_condition;
  std::vector<std::int64_t> bits;
  ids_of(c.bits, ctx, bits);
  const std::int64_t value = integer(c.value, "the compared value");
  const mpz_class n(std::to_string(value));
  // For 3 bits, a value of 8 needs 4 bits and fails. The n != 0 test lets 0 pass whatever the
  // width.
  if (value < 0 || (mpz_sizeinbase(n.get_mpz_t(), 2) > bits.size() && n != 0)) {
    fail(c.value.at, "value " + std::to_string(value) + " does not fit '" +
                         std::string(c.bits.name) + "' of " +
                         std::to_string(bits.size()) + " bits");
  }
  // Equal to n: a control per bit, positive where n has a 1.
  Controls when_equal;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    // Element i of the listed bits is bit i of n. For value 5 on c[0], c[1] and c[2], the controls
    // are positive, negative and positive.
    when_equal.push_back({cbit_wire(bits[i]),
                          mpz_tstbit(n.get_mpz_t(), static_cast<mp_bitcnt_t>(i)) != 0});
  }
  // Flipping every sign is the negation only for a single bit, which is why the check below limits
  // else branches to one bit.
  Controls when_not = when_equal;
  for (Signed& sc : when_not) sc.sign = !sc.sign;
  const bool one_bit = bits.size() == 1;
  const std::vector<Stmt>& equal_body = c.equal ? s.body : s.else_body;
  const std::vector<Stmt>& other_body = c.equal ? s.else_body : s.body;
  if (!other_body.empty() && !one_bit) {
    fail(s.at,
         "a branch taken when several bits differ from a value cannot be represented "
         "(only a branch on one bit, or on all bits equal to a value, can)");
  }
  // extra_ is a stack. Each branch pops back to its own starting size, so nested `if`s undo only
  // their own controls.
  const std::size_t before = extra_.size();
  for (const Signed& sc : when_equal) extra_.push_back(sc);
  exec(equal_body, ctx);
  while (extra_.size() > before) extra_.pop_back();
  if (!other_body.empty()) {
    for (const Signed& sc : when_not) extra_.push_back(sc);
    exec(other_body, ctx);
    while (extra_.size() > before) extra_.pop_back();
  }
}

BCircuit Reader3::run() {
  version();
  Ctx main;
  std::vector<Stmt> pending;
  while (peek().kind != Tok::End) {
    pending.clear();
    // Each top-level statement runs as soon as it is read, and drain() then builds the boxes it
    // queued.
    statement(pending);
    exec(pending, main);
    drain();
  }
  BCircuit bc;
  Arity outputs = qasm::program_outputs(qubits_, cbits_);
  // Bits of dropped measurements still open at the end become outputs.
  for (Wire bit : dropped_) outputs.emplace(bit, Wiretype::Cbit);
  bc.circuit.inputs = std::move(inputs_);
  bc.circuit.gates = std::move(gates_);
  bc.circuit.outputs = std::move(outputs);
  bc.circuit.wire_count = next_wire_;
  bc.subroutines = std::move(ns_);
  return bc;
}

}  // namespace zemble::qasm3
