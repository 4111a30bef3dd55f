// The builder from Python: zemble.Builder, the handles zemble.Qubit and
// zemble.Bit, control lists, and zemble.circuit, which makes a circuit of a
// Python function the way print_generic does of a C++ circuit function.
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data.hpp"
#include "module.hpp"
#include "zemble/circuits/labels.hpp"
#include "zemble/core/services.hpp"

namespace zemble::python {

namespace {

// A condition from zemble.controls_equal, usable by the builders of its
// session only.
struct PyControls {
  ControlList list;
  SessionPtr session;
};

// The builder of one circuit function or box body while it runs. Once the
// function has returned, every use raises.
class PyBuilder {
 public:
  // Keeps the C++ builder by pointer so that end() can clear it; from then on get refuses every
  // use. The session is kept so that handles can be checked and new handles can be tagged.
  PyBuilder(Builder& b, SessionPtr session) : b_(&b), session_(std::move(session)) {}

  // Every bound method calls this before it does anything, so a builder that Python kept after its
  // function returned raises Error naming `what` instead of emitting into that circuit. The ended
  // check comes first, so an ended builder reports that it has ended even while it is flagged in a
  // box.
  Builder& get(const char* what) const {
    if (!b_)
      throw Error(std::string(what) +
                  ": the builder has ended (a builder is valid only while its circuit "
                  "function or box body runs)");
    if (in_box_)
      throw Error(std::string(what) +
                  ": this builder is waiting for a box body to end; inside the body use "
                  "the builder the body is given");
    return *b_;
  }
  // While a box body runs, its gates go to the body's own builder: this one
  // refuses every use (its gates would land in the wrong circuit).
  struct InBox {
    // The guard holds a const reference; in_box_ is mutable so that it can be set through the
    // const builders that every bound method receives.
    const PyBuilder& pb;
    // Sets the flag here and clears it in the destructor, so an exception thrown out of the box
    // body still clears it. Copying is deleted so that only one destructor clears the flag.
    explicit InBox(const PyBuilder& p) : pb(p) { pb.in_box_ = true; }
    ~InBox() { pb.in_box_ = false; }
    InBox(const InBox&) = delete;
    InBox& operator=(const InBox&) = delete;
  };
  // Called by run_python's guard once the Python function has returned or raised.
  void end() { b_ = nullptr; }
  const SessionPtr& session() const { return session_; }

  // Checks the handle's session against this builder's and returns the C++ handle with its wire
  // and generation as they are.
  Qubit qubit(const PyQubit& q, const char* what) const {
    check(q.session, "qubit", q.handle.wire, what);
    return q.handle;
  }
  Bit bit(const PyBit& c, const char* what) const {
    check(c.session, "bit", c.handle.wire, what);
    return c.handle;
  }
  // Converts in order, and the first foreign handle throws, so no partial list is ever returned.
  std::vector<Qubit> qubits(const std::vector<PyQubit>& qs, const char* what) const {
    std::vector<Qubit> out;
    out.reserve(qs.size());
    for (const PyQubit& q : qs) out.push_back(qubit(q, what));
    return out;
  }
  std::vector<Bit> bits(const std::vector<PyBit>& cs, const char* what) const {
    std::vector<Bit> out;
    out.reserve(cs.size());
    for (const PyBit& c : cs) out.push_back(bit(c, what));
    return out;
  }
  // Tags a new C++ handle with this builder's session, so later checks accept it here and refuse
  // it in any other circuit.
  PyQubit wrap(Qubit q) const { return {q, session_}; }
  PyBit wrap(Bit c) const { return {c, session_}; }
  // Calls get first, so data given to an ended or boxed builder raises before it is converted.
  PyData data(const py::handle& x, const char* what) const {
    get(what);
    return data_from_python(x, session_, what);
  }
  // Only converts the data and does not call get.
  py::object python(const PyData& d) const { return data_to_python(d, session_); }

  // Python controls: None, a qubit, a bit, a bool, a controls_equal
  // condition, or a list or tuple of these (all must hold).
  ControlList controls(const py::handle& c, const char* what) const {
    get(what);
    // None means no controls. Otherwise collect flattens the value, and any False bool or
    // inconsistent condition sets holds to false. In that case the result is Inconsistent whatever
    // the other entries are. For example, [q, True] gives one positive control on q's wire, while
    // [q, False] gives Inconsistent.
    if (c.is_none()) return {};
    std::vector<ControlList::Entry> entries;
    bool holds = true;
    collect(c, what, entries, holds, 0);
    if (!holds) return Inconsistent;
    return ControlList::from_entries(std::move(entries));
  }

 private:
  // Calls get first, so an ended builder is reported before a foreign handle is. A null session
  // passes, and so does an equal one. A different session picks its message from its alive flag.
  void check(const SessionPtr& s, const char* kind, Wire w, const char* what) const {
    get(what);
    if (!s || s == session_) return;  // a shape: the builder names the error
    throw Error(std::string(what) + ": the " + kind + " on wire " + std::to_string(w) +
                (s->alive ? " belongs to another circuit"
                          : " belongs to a circuit that has ended"));
  }
  void collect(const py::handle& c, const char* what,
               std::vector<ControlList::Entry>& entries, bool& holds, int depth) const {
    // The top call runs at depth 0 and each list or tuple adds one level. This bounds the
    // recursion, including for a list that contains itself, which would otherwise recurse without
    // end.
    if (depth > max_nesting)
      throw Error(std::string(what) + ": controls nested deeper than " +
                  std::to_string(max_nesting) + " levels");
    if (py::isinstance<PyQubit>(c)) {
      const Qubit q = qubit(c.cast<const PyQubit&>(), what);
      // A qubit adds a positive control on its wire at its generation.
      entries.push_back({q.wire, true, q.generation});
    } else if (py::isinstance<PyBit>(c)) {
      const Bit b = bit(c.cast<const PyBit&>(), what);
      // A bit is a positive control too, on its wire at its generation.
      entries.push_back({b.wire, true, b.generation});
    } else if (py::isinstance<PyControls>(c)) {
      const auto& pc = c.cast<const PyControls&>();
      // The error names the condition's first wire, or wire 0 when the condition has no entries.
      check(pc.session, "condition", pc.list.entries().empty() ? 0 : pc.list.entries()[0].wire,
            what);
      // The entries are still appended when the condition is inconsistent; only the holds flag
      // decides that the result is Inconsistent.
      if (pc.list.is_inconsistent()) holds = false;
      for (const auto& e : pc.list.entries()) entries.push_back(e);
    } else if (py::isinstance<py::bool_>(c)) {
      // True adds nothing to the list, while False makes the whole control list inconsistent.
      if (!c.cast<bool>()) holds = false;
    } else if (py::isinstance<py::list>(c) || py::isinstance<py::tuple>(c)) {
      // Each element is flattened into the same entries at one more level of depth.
      for (const auto& e : py::reinterpret_borrow<py::sequence>(c))
        collect(e, what, entries, holds, depth + 1);
    } else {
      // The message names the Python type of the refused value.
      throw py::type_error(std::string(what) +
                           ": controls are qubits, bits, bools, controls_equal(...) or "
                           "lists of these, not " +
                           std::string(py::str(py::type::of(c).attr("__name__"))));
    }
  }

  // Becomes null when end() is called.
  Builder* b_;
  SessionPtr session_;
  // Mutable because InBox and the bound methods see only a const PyBuilder.
  mutable bool in_box_ = false;
};

// Calls a Python function with a fresh zemble.Builder on `b` and the given
// arguments; the builder ends when the function returns, however it returns.
// The result is the function's output data (None: the empty tuple).
PyData run_python(const py::function& f, Builder& b, const SessionPtr& session,
                  const py::tuple& args, const char* what) {
  // The PyBuilder is owned by the Python object, so Python code may keep the builder past the
  // function. It then raises on use instead of reaching a Builder whose function has returned.
  auto owner = std::make_unique<PyBuilder>(b, session);
  PyBuilder* pb = owner.get();
  // Casting the unique_ptr hands ownership of the PyBuilder to the Python object; pb stays valid
  // while handle lives.
  py::object handle = py::cast(std::move(owner));
  // This guard is declared after handle, so it is destroyed before handle is. pb->end() therefore
  // runs while the PyBuilder is still held, both on return and when f raises.
  struct End {
    PyBuilder* pb;
    ~End() { pb->end(); }
  } end{pb};
  // The builder is passed as the first argument, followed by the given arguments in order.
  py::tuple call_args(args.size() + 1);
  call_args[0] = handle;
  for (std::size_t i = 0; i < args.size(); ++i) call_args[i + 1] = args[i];
  py::object out = f(*call_args);
  // A function that returns None gives empty output data.
  if (out.is_none()) return PyData{};
  // Any other result is converted under this circuit's session, and `what` names it in errors.
  return data_from_python(out, session, what);
}

std::optional<ControllableFlag> controllable_of(const py::object& o) {
  // None leaves the flag unset for the box to decide.
  if (o.is_none()) return std::nullopt;
  // The text must equal the string form of one of the three flags exactly; otherwise Error is
  // thrown.
  const auto text = o.cast<std::string>();
  for (ControllableFlag f :
       {ControllableFlag::AllCtl, ControllableFlag::OnlyClassicalCtl, ControllableFlag::NoCtl})
    if (text == string_of_controllable(f)) return f;
  throw Error("box: controllable is AllCtl, OnlyClassicalCtl or NoCtl, not \"" + text + "\"");
}

using Gate1 = Qubit (Builder::*)(Qubit, const ControlList&);
using Rot1 = Qubit (Builder::*)(Qubit, double, const ControlList&);

// The one default, None, shared by every gate's controls keyword.
const auto controls_arg = py::arg("controls") = py::none();

}  // namespace

BCircuit circuit_of_function(const py::function& f, const py::args& shapes) {
  // Shapes are converted with no session, so they carry none and are accepted only as shapes.
  const PyData shape = data_from_python(shapes, nullptr, "circuit");
  // The session is shared by every handle of this circuit and by its box bodies.
  auto session = std::make_shared<Session>();
  // Marks the session as ended when this function leaves, normally or by exception. Handles that
  // Python kept then report "belongs to a circuit that has ended".
  struct End {
    Session& s;
    ~End() { s.alive = false; }
  } end{*session};
  // Captures f and session by value. It is called with fresh inputs of the shape, and each
  // top-level input item becomes its own positional argument after the builder.
  auto run = [f, session](Builder& b, const PyData& inputs) {
    py::tuple args(inputs.items.size());
    for (std::size_t i = 0; i < inputs.items.size(); ++i)
      args[i] = data_to_python(inputs.items[i], session);
    return run_python(f, b, session, args, "the circuit function's output");
  };
  // The second member of the pair is the circuit. Its result is erased, and its errors are
  // prefixed with "circuit: " when it is made into a boxed circuit.
  auto dynamic = encapsulate_dynamic(run, shape);
  return bcircuit_of_static_dbcircuit(errmsg_prefix("circuit: "),
                                      erase_result(std::move(dynamic.second)));
}

void init_build(py::module_& m) {
  py::class_<PyQubit>(m, "Qubit", "A qubit of a circuit under construction (or a shape).")
      .def_property_readonly("wire", [](const PyQubit& q) { return q.handle.wire; })
      .def("__repr__", [](const PyQubit& q) {
        // A handle with no session is one of the module's shape constants, so its repr is its
        // module name.
        return q.session ? "<zemble.Qubit on wire " + std::to_string(q.handle.wire) + ">"
                         : std::string("zemble.qubit");
      });
  py::class_<PyBit>(m, "Bit", "A bit of a circuit under construction (or a shape).")
      .def_property_readonly("wire", [](const PyBit& c) { return c.handle.wire; })
      .def("__repr__", [](const PyBit& c) {
        return c.session ? "<zemble.Bit on wire " + std::to_string(c.handle.wire) + ">"
                         : std::string("zemble.bit");
      });
  // These constants have no session, so they are shapes to circuit() and accepted as shapes by any
  // builder.
  m.attr("qubit") = PyQubit{};
  m.attr("bit") = PyBit{};

  py::class_<PyControls>(m, "Controls", "A condition on wires, from controls_equal.");
  m.def(
      "controls_equal",
      [](const py::handle& data, const py::handle& value) {
        // The session of the data's first handle; data_from_python then
        // holds every other handle to it.
        SessionPtr session;
        // Searches breadth-first through lists and tuples and stops at the first handle that has a
        // session. Shapes leave the session null, so the search goes on past them, and other
        // objects are skipped.
        std::vector<py::handle> todo{data};
        for (std::size_t i = 0; i < todo.size() && !session; ++i) {
          if (py::isinstance<PyQubit>(todo[i])) session = todo[i].cast<const PyQubit&>().session;
          else if (py::isinstance<PyBit>(todo[i])) session = todo[i].cast<const PyBit&>().session;
          else if (py::isinstance<py::list>(todo[i]) || py::isinstance<py::tuple>(todo[i]))
            for (const auto& e : py::reinterpret_borrow<py::sequence>(todo[i])) todo.push_back(e);
        }
        // A condition built from the handles of an ended circuit is refused here, before any
        // conversion.
        if (session && !session->alive)
          throw Error("controls_equal: the data belongs to a circuit that has ended");
        const PyData d = data_from_python(data, session, "controls_equal");
        const PyData v = data_from_python(value, session, "controls_equal");
        // The condition keeps the session, so only builders of that circuit accept it.
        return PyControls{controls_equal(d, v), session};
      },
      py::arg("data"), py::arg("value"),
      "The condition that every wire of the data equals the bool at its place in the "
      "value: a positive control for True, a negative one for False.");

  py::class_<PyBuilder> cls(m, "Builder", "Emits the gates of a circuit function.");

  // Wires.
  cls.def("qinit", [](const PyBuilder& pb, const py::handle& value, bool no_control) {
       // get comes before the conversion, so an ended builder raises first.
       Builder& b = pb.get("qinit");
       const PyData v = pb.data(value, "qinit");
       // Maps each leaf: a bool leaf becomes a new qubit initialised to it, and any other leaf
       // throws. For example, qinit([True, False]) gives a list of two qubits in the same
       // structure.
       return pb.python(qcdata_map(v, [&](const auto& leaf) -> PyData {
         if constexpr (std::is_same_v<std::decay_t<decltype(leaf)>, bool>)
           return PyData::leaf(b.qinit(leaf, NoControl(no_control)));
         else
           throw Error("qinit takes a classical value: every leaf a bool");
       }));
     }, py::arg("value") = false, py::arg("no_control") = false)
      .def("cinit", [](const PyBuilder& pb, const py::handle& value, bool no_control) {
        Builder& b = pb.get("cinit");
        const PyData v = pb.data(value, "cinit");
        // The same mapping as for qinit, but each bool leaf becomes a new bit.
        return pb.python(qcdata_map(v, [&](const auto& leaf) -> PyData {
          if constexpr (std::is_same_v<std::decay_t<decltype(leaf)>, bool>)
            return PyData::leaf(b.cinit(leaf, NoControl(no_control)));
          else
            throw Error("cinit takes a classical value: every leaf a bool");
        }));
      }, py::arg("value") = false, py::arg("no_control") = false)
      .def("qterm", [](const PyBuilder& pb, bool v, const PyQubit& q, bool nc) {
        // Terminates the qubit, with `value` as its stated value.
        pb.get("qterm").qterm(v, pb.qubit(q, "qterm"), NoControl(nc));
      }, py::arg("value"), py::arg("q"), py::arg("no_control") = false)
      .def("cterm", [](const PyBuilder& pb, bool v, const PyBit& c, bool nc) {
        pb.get("cterm").cterm(v, pb.bit(c, "cterm"), NoControl(nc));
      }, py::arg("value"), py::arg("c"), py::arg("no_control") = false)
      .def("qdiscard", [](const PyBuilder& pb, const PyQubit& q) {
        pb.get("qdiscard").qdiscard(pb.qubit(q, "qdiscard"));
      })
      .def("cdiscard", [](const PyBuilder& pb, const PyBit& c) {
        pb.get("cdiscard").cdiscard(pb.bit(c, "cdiscard"));
      })
      .def("dterm", [](const PyBuilder& pb, bool v, const PyBit& c) {
        pb.get("dterm").dterm(v, pb.bit(c, "dterm"));
      })
      .def("discard", [](const PyBuilder& pb, const py::handle& data) {
        // The whole data is converted and checked before discarding; a foreign handle anywhere in
        // it raises.
        pb.get("discard").discard(pb.data(data, "discard"));
      })
      .def("measure", [](const PyBuilder& pb, const py::handle& data) {
        // The measured data comes back with the same structure; its new bit handles are tagged
        // with this circuit.
        return pb.python(pb.get("measure").measure(pb.data(data, "measure")));
      }, "Measures every qubit of the data; bits and bools stay.")
      .def("prepare", [](const PyBuilder& pb, const PyBit& c, bool nc) {
        // Returns the new qubit handle that replaces the bit.
        return pb.wrap(pb.get("prepare").prepare(pb.bit(c, "prepare"), NoControl(nc)));
      }, py::arg("c"), py::arg("no_control") = false)
      .def("unprepare", [](const PyBuilder& pb, const PyQubit& q, bool nc) {
        return pb.wrap(pb.get("unprepare").unprepare(pb.qubit(q, "unprepare"), NoControl(nc)));
      }, py::arg("q"), py::arg("no_control") = false)
      .def_property_readonly("wire_count", [](const PyBuilder& pb) {
        return pb.get("wire_count").wire_count();
      });

  // Quantum gates.
  static const std::pair<const char*, Gate1> gates1[] = {
      {"hadamard", &Builder::hadamard}, {"qnot", &Builder::qnot},
      {"gate_X", &Builder::gate_X},     {"gate_Y", &Builder::gate_Y},
      {"gate_Z", &Builder::gate_Z},     {"gate_S", &Builder::gate_S},
      {"gate_S_inv", &Builder::gate_S_inv}, {"gate_T", &Builder::gate_T},
      {"gate_T_inv", &Builder::gate_T_inv}, {"gate_V", &Builder::gate_V},
      {"gate_V_inv", &Builder::gate_V_inv}};
  // name and fn are copied by init-capture because C++17 cannot capture structured bindings. The
  // names point into a static array, so the pointers stay valid for every registered lambda.
  for (const auto& [name, fn] : gates1)
    cls.def(name, [name = name, fn = fn](const PyBuilder& pb, const PyQubit& q,
                                         const py::handle& c) {
      Builder& b = pb.get(name);
      // Returns the handle the gate gives back, tagged with this circuit.
      return pb.wrap((b.*fn)(pb.qubit(q, name), pb.controls(c, name)));
    }, py::arg("q"), controls_arg);
  static const std::pair<const char*, Rot1> rotations1[] = {
      {"rotation_x", &Builder::rotation_x}, {"rotation_y", &Builder::rotation_y},
      {"rotation_z", &Builder::rotation_z}, {"phase_shift", &Builder::phase_shift},
      {"phase_2pi_over", &Builder::phase_2pi_over}};
  for (const auto& [name, fn] : rotations1)
    cls.def(name, [name = name, fn = fn](const PyBuilder& pb, const PyQubit& q, double t,
                                         const py::handle& c) {
      Builder& b = pb.get(name);
      // t is the angle passed straight to the builder's rotation.
      return pb.wrap((b.*fn)(pb.qubit(q, name), t, pb.controls(c, name)));
    }, py::arg("q"), py::arg("t"), controls_arg);
  cls.def("qnot_at", [](const PyBuilder& pb, const PyQubit& q, const py::handle& c) {
       // Acts on q in place and returns nothing.
       pb.get("qnot_at").qnot_at(pb.qubit(q, "qnot_at"), pb.controls(c, "qnot_at"));
     }, py::arg("q"), controls_arg)
      .def("gate_W", [](const PyBuilder& pb, const PyQubit& a, const PyQubit& b,
                        const py::handle& c) {
        pb.get("gate_W").gate_W(pb.qubit(a, "gate_W"), pb.qubit(b, "gate_W"),
                                pb.controls(c, "gate_W"));
      }, py::arg("a"), py::arg("b"), controls_arg)
      .def("swap", [](const PyBuilder& pb, const PyQubit& a, const PyQubit& b,
                      const py::handle& c) {
        pb.get("swap").swap(pb.qubit(a, "swap"), pb.qubit(b, "swap"), pb.controls(c, "swap"));
      }, py::arg("a"), py::arg("b"), controls_arg)
      .def("multinot", [](const PyBuilder& pb, const std::vector<PyQubit>& ts,
                          const py::handle& c) {
        pb.get("multinot").multinot(pb.qubits(ts, "multinot"), pb.controls(c, "multinot"));
      }, py::arg("targets"), controls_arg)
      .def("named_gate", [](const PyBuilder& pb, const std::string& name,
                            const std::vector<PyQubit>& ts, const py::handle& c, bool inverse,
                            const std::vector<PyQubit>& gen, bool nc) {
        Builder& b = pb.get("named_gate");
        // The generalized controls are checked like the targets, then passed in GateFlags with
        // inverse and no_control.
        b.named_gate(name, pb.qubits(ts, "named_gate"), pb.controls(c, "named_gate"),
                     GateFlags{inverse, pb.qubits(gen, "named_gate"), nc});
      }, py::arg("name"), py::arg("targets"), controls_arg, py::arg("inverse") = false,
         py::arg("generalized_controls") = std::vector<PyQubit>{},
         py::arg("no_control") = false)
      .def("rotation", [](const PyBuilder& pb, const std::string& name, double t,
                          const std::vector<PyQubit>& ts, const py::handle& c, bool inverse,
                          const std::vector<PyQubit>& gen, bool nc) {
        Builder& b = pb.get("rotation");
        b.rotation(name, t, pb.qubits(ts, "rotation"), pb.controls(c, "rotation"),
                   GateFlags{inverse, pb.qubits(gen, "rotation"), nc});
      }, py::arg("name"), py::arg("t"), py::arg("targets"), controls_arg,
         py::arg("inverse") = false, py::arg("generalized_controls") = std::vector<PyQubit>{},
         py::arg("no_control") = false)
      .def("global_phase", [](const PyBuilder& pb, double t, const py::handle& c, bool nc,
                              const py::handle& anchors) {
        Builder& b = pb.get("global_phase");
        // Controls are converted before the branch, so they are checked in both cases.
        const ControlList cl = pb.controls(c, "global_phase");
        // With no anchors the phase is emitted unanchored; otherwise it is anchored to the wires
        // of the anchors' data.
        if (anchors.is_none())
          b.global_phase(t, cl, NoControl(nc));
        else
          b.global_phase_anchored(t, pb.data(anchors, "global_phase"), cl, NoControl(nc));
      }, py::arg("t"), controls_arg, py::arg("no_control") = false,
         py::arg("anchors") = py::none());

  // Classical gates.
  cls.def("cnot", [](const PyBuilder& pb, const PyBit& t, const py::handle& c, bool nc) {
       // Returns the target bit's handle after the gate.
       return pb.wrap(pb.get("cnot").cnot(pb.bit(t, "cnot"), pb.controls(c, "cnot"),
                                          NoControl(nc)));
     }, py::arg("target"), controls_arg, py::arg("no_control") = false)
      .def("cgate", [](const PyBuilder& pb, const std::string& name,
                       const std::vector<PyBit>& in, bool nc) {
        // Returns the new output bit computed from the inputs.
        return pb.wrap(pb.get("cgate").cgate(name, pb.bits(in, "cgate"), NoControl(nc)));
      }, py::arg("name"), py::arg("inputs"), py::arg("no_control") = false)
      .def("cgate_inv", [](const PyBuilder& pb, const std::string& name, const PyBit& out,
                           const std::vector<PyBit>& in, bool nc) {
        pb.get("cgate_inv").cgate_inv(name, pb.bit(out, "cgate_inv"), pb.bits(in, "cgate_inv"),
                                      NoControl(nc));
      }, py::arg("name"), py::arg("output"), py::arg("inputs"), py::arg("no_control") = false)
      .def("cswap", [](const PyBuilder& pb, const PyBit& a, const PyBit& b,
                       const py::handle& c, bool nc) {
        pb.get("cswap").cswap(pb.bit(a, "cswap"), pb.bit(b, "cswap"), pb.controls(c, "cswap"),
                              NoControl(nc));
      }, py::arg("a"), py::arg("b"), controls_arg, py::arg("no_control") = false)
      .def("dynamic_lift", [](const PyBuilder& pb, const PyBit& c) {
        // The builder's result is returned as it is, not wrapped as a handle.
        return pb.get("dynamic_lift").dynamic_lift(pb.bit(c, "dynamic_lift"));
      });

  // Comments and labels.
  cls.def("comment", [](const PyBuilder& pb, std::string text) {
       pb.get("comment").comment(std::move(text));
     })
      .def("label", [](const PyBuilder& pb, const py::handle& data, const py::handle& names) {
        Builder& b = pb.get("label");
        // names_from_python converts the names, which label the wires of the data.
        label(b, pb.data(data, "label"), names_from_python(names));
      }, py::arg("data"), py::arg("names"))
      .def("comment_with_label", [](const PyBuilder& pb, std::string text,
                                    const py::handle& data, const py::handle& names) {
        Builder& b = pb.get("comment_with_label");
        comment_with_label(b, std::move(text), pb.data(data, "comment_with_label"),
                           names_from_python(names));
      }, py::arg("text"), py::arg("data"), py::arg("names"));

  // Controls, ancillas and boxes.
  cls.def("controlled", [](const PyBuilder& pb, const py::handle& c, const py::function& body) {
       Builder& b = pb.get("controlled");
       // The body is called with no arguments and works through this same Python builder, whose
       // gates get the controls added. Its Python result is returned.
       return b.controlled(pb.controls(c, "controlled"), [&]() -> py::object { return body(); });
     }, py::arg("controls"), py::arg("body"),
     "Calls body() with the controls added to every gate it emits; returns its result.")
      .def("with_ancilla", [](const PyBuilder& pb, const py::function& body) {
        Builder& b = pb.get("with_ancilla");
        // The body receives the ancilla as a handle tagged with this circuit.
        return b.with_ancilla([&](Qubit a) -> py::object { return body(pb.wrap(a)); });
      }, py::arg("body"),
      "Calls body(a) with a new qubit a in state 0, terminated afterwards asserting 0; "
      "both without controls, so that the body stays controllable.")
      .def("box", [](const PyBuilder& pb, std::string name, const py::function& f,
                     const py::handle& x, bool inverse, const py::object& repetitions,
                     const py::object& controllable, bool no_control) {
        Builder& b = pb.get("box");
        const PyData in = pb.data(x, "box");
        BoxCall call;
        call.inverse = inverse;
        // A whole number; True is an int to Python, never a count.
        if (!py::isinstance<py::int_>(repetitions) || py::isinstance<py::bool_>(repetitions))
          throw py::type_error("box: repetitions is a whole number, not " +
                               std::string(py::repr(repetitions)));
        // Passed through its decimal text so that a count of any size stays exact.
        call.repetitions = mpz_class(py::str(repetitions).cast<std::string>());
        call.controllable = controllable_of(controllable);
        call.no_control = no_control;
        const SessionPtr session = pb.session();
        // Captures f and session by reference, which is valid because b.box is called within this
        // scope. Each body call gets a fresh PyBuilder on the sub-builder and the box input as its
        // single argument.
        auto body = [&f, &session](Builder& sub, const PyData& d) {
          return run_python(f, sub, session, py::make_tuple(data_to_python(d, session)),
                            "the box body's output");
        };
        PyData out;
        {
          // While the box and its body run, this builder refuses every use. The scope ends, and
          // the flag is cleared, before the result is converted, even when the body raises.
          const PyBuilder::InBox guard(pb);
          out = b.box(std::move(name), body, in, call);
        }
        return pb.python(out);
      }, py::arg("name"), py::arg("f"), py::arg("x"), py::kw_only(),
         py::arg("inverse") = false, py::arg("repetitions") = 1,
         py::arg("controllable") = py::none(), py::arg("no_control") = false,
         "Calls f(builder, x) as the boxed subroutine `name`: defined by its first call "
         "for x's shape, then called by name.");
}

}  // namespace zemble::python
