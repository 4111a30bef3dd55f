/// @file
/// Writing circuits in C++.
///
/// A circuit is an ordinary function that takes a Builder and its input data,
/// emits gates through the builder and returns its output data:
///
///   std::pair<Qubit, Qubit> bell(Builder& b, std::pair<Qubit, Qubit> q) {
///     b.hadamard(q.first);
///     b.qnot_at(q.second, q.first);  // controlled by q.first
///     return q;
///   }
///
/// The builder hands every gate to its consumer (circuit.hpp) the moment it is
/// emitted; nothing is buffered. It keeps the state of the circuit under
/// construction: which wires are alive and their kinds, the current control
/// list of `controlled`, and the namespace of the boxed subroutines defined so
/// far (shared with the builders of nested extractions).
///
/// Wire numbering. A new wire (an initialisation, the output of a CGate, a
/// wire produced by a subroutine call) gets the smallest wire number that is
/// not alive at that moment: numbers of ended wires are reused, smallest
/// first. The inputs of an encapsulated circuit are the wires 0, 1, 2, ... in
/// the leaf order of the input shape. The wire count of the circuit is one more
/// than the largest wire number ever used.
///
/// Controls. `controlled(list, body)` adds the list to every gate the body
/// emits that carries controls (QGate, QRot, GPhase, CNot, CSwap, Subroutine),
/// after the gate's own controls, unless the gate has its no-control flag set.
/// Merged lists keep their order of first appearance; a wire that appears
/// twice with the same sign appears once. When the combined list contradicts
/// itself (a wire required to be both 1 and 0) it is Inconsistent, and the
/// gates that would carry it are not emitted: the condition can never hold.
/// Gates without a controls field (initialisations, terminations,
/// measurements, discards, preparations, CGate, CGateInv, Comment) are emitted
/// unchanged in a controlled body, also under an inconsistent list, so that
/// the wires of the circuit stay what the body made of them.
///
/// Errors. The builder never emits a wrong circuit: each of these raises
/// zemble::Error at the call, naming the wire or the subroutine, and nothing
/// is emitted for the refused gate or call:
///   - a handle whose wire has ended, changed kind or never belonged to this
///     circuit, a shape used as a wire (also as a control), and a handle of
///     the enclosing circuit used inside a box body or an extraction;
///   - a wire used twice by one gate (two targets, a target that is also a
///     control or generalized control) or passed twice to one call;
///   - data of mismatched shapes;
///   - a controlled call of a boxed subroutine that cannot be controlled, and
///     a call repeated a negative number of times.
/// Passing a bool where a control list is expected does not compile: a
/// constant condition is written ControlList(true) or ControlList(false).
///
/// Options are named: b.qinit(false, no_control), BoxCall{.inverse = true},
/// GateFlags{.generalized_controls = {q}}.
///
/// This header brings the whole builder: control lists (controls.hpp), the
/// named options (options.hpp), and the Builder itself.
#pragma once

#include <algorithm>
#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "zemble/builder/controls.hpp"
#include "zemble/builder/detail/boxes.hpp"
#include "zemble/builder/options.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/core/qdata.hpp"
#include "zemble/core/services.hpp"

namespace zemble {

/// Writes a circuit: every gate goes to the consumer the moment it is emitted (see the
/// top of this file).
class Builder;

/// A circuit computation: run it with a builder to emit its gates.
template <class T>
using Circ = std::function<T(Builder&)>;

// ---------------------------------------------------------------------------
// The builder.

/// Writes a circuit: every gate goes to the consumer the moment it is emitted (see the
/// top of this file).
class Builder {
 public:
  /// A builder that hands every gate to the consumer.
  explicit Builder(ReadWriteConsumer& consumer);
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  ~Builder();

  // ---- Wires.

  /// One more than the largest wire number used so far.
  std::int64_t wire_count() const { return static_cast<std::int64_t>(slots_.size()); }
  /// The kind of a live wire; nothing for an ended or unused one.
  std::optional<Wiretype> wire_kind(Wire wire) const;

  Qubit qinit(bool value, NoControl nc = {});  ///< QInit
  Bit cinit(bool value, NoControl nc = {});    ///< CInit
  /// A new wire per bool leaf of a classical value, in leaf order.
  ///@{
  template <QCDataType C>
  requires(!std::is_same_v<C, bool>) auto qinit(const C& value, NoControl nc = {});
  template <QCDataType C>
  requires(!std::is_same_v<C, bool>) auto cinit(const C& value, NoControl nc = {});
  ///@}

  void qterm(bool value, Qubit q, NoControl nc = {});  ///< QTerm
  void cterm(bool value, Bit c, NoControl nc = {});    ///< CTerm
  void qdiscard(Qubit q);                              ///< QDiscard
  void cdiscard(Bit c);                                ///< CDiscard
  void dterm(bool value, Bit c);                       ///< DTerm
  /// Ends every wire of the data without assertion.
  template <QCDataType T>
  void discard(const T& data);

  Bit measure(Qubit q);                       ///< QMeas
  Qubit prepare(Bit c, NoControl nc = {});    ///< QPrep
  Bit unprepare(Qubit q, NoControl nc = {});  ///< QUnprep
  /// Measures every qubit of the data; bits and bools stay.
  template <QCDataType T>
  requires(!std::is_same_v<T, Qubit>) auto measure(const T& data);

  // ---- Quantum gates. Each takes the gate's own controls; the gates on one
  // qubit return it, for chaining.

  /// The named gates of one or two qubits, under the gate's own controls:
  /// "H", "not", "X", "Y", "Z", "S", "S" inverted, "T", "T" inverted,
  /// "V", "V" inverted, "W" and "swap". qnot_at is qnot without the result.
  ///@{
  Qubit hadamard(Qubit q, const ControlList& c = {});
  Qubit qnot(Qubit q, const ControlList& c = {});
  void qnot_at(Qubit q, const ControlList& c = {});
  Qubit gate_X(Qubit q, const ControlList& c = {});
  Qubit gate_Y(Qubit q, const ControlList& c = {});
  Qubit gate_Z(Qubit q, const ControlList& c = {});
  Qubit gate_S(Qubit q, const ControlList& c = {});
  Qubit gate_S_inv(Qubit q, const ControlList& c = {});
  Qubit gate_T(Qubit q, const ControlList& c = {});
  Qubit gate_T_inv(Qubit q, const ControlList& c = {});
  Qubit gate_V(Qubit q, const ControlList& c = {});
  Qubit gate_V_inv(Qubit q, const ControlList& c = {});
  void gate_W(Qubit a, Qubit b, const ControlList& c = {});
  void swap(Qubit a, Qubit b, const ControlList& c = {});
  ///@}
  /// One "multinot" gate flipping every target.
  void multinot(const std::vector<Qubit>& targets, const ControlList& c = {});

  /// Any named gate (QGate).
  ///@{
  void named_gate(std::string_view name, std::initializer_list<Qubit> targets,
                  const ControlList& c = {}, const GateFlags& flags = {});
  void named_gate(std::string_view name, const std::vector<Qubit>& targets,
                  const ControlList& c = {}, const GateFlags& flags = {});
  ///@}
  /// A named rotation with a real parameter (QRot).
  ///@{
  void rotation(std::string_view name, double parameter,
                std::initializer_list<Qubit> targets, const ControlList& c = {},
                const GateFlags& flags = {});
  void rotation(std::string_view name, double parameter,
                const std::vector<Qubit>& targets, const ControlList& c = {},
                const GateFlags& flags = {});
  ///@}
  /// The standard rotations of the gate table (gates/vocabulary.hpp),
  /// each one QRot with the parameter as given: rotation_x/y/z(t) emit
  /// "Rx(%)", "Ry(%)", "Rz(%)" (exp(-i t P/2) for P = X, Y, Z), phase_shift(t)
  /// emits "P(%)" (diag(1, e^(i t))) and phase_2pi_over(d) emits "R(2pi/%)"
  /// (diag(1, e^(2 pi i/d)), the rotation of the quantum Fourier transform).
  ///@{
  Qubit rotation_x(Qubit q, double t, const ControlList& c = {});
  Qubit rotation_y(Qubit q, double t, const ControlList& c = {});
  Qubit rotation_z(Qubit q, double t, const ControlList& c = {});
  Qubit phase_shift(Qubit q, double t, const ControlList& c = {});
  Qubit phase_2pi_over(Qubit q, double d, const ControlList& c = {});
  ///@}
  /// A global phase with parameter t (GPhase), drawn next to the wires of the
  /// anchor data.
  ///@{
  void global_phase(double t, const ControlList& c = {}, NoControl nc = {});
  template <QCDataType T>
  void global_phase_anchored(double t, const T& anchors, const ControlList& c = {},
                             NoControl nc = {});
  ///@}

  // ---- Classical gates.

  /// Classical not of a bit (CNot).
  Bit cnot(Bit target, const ControlList& c = {}, NoControl nc = {});
  /// A named classical gate computing a new bit from the inputs (CGate).
  Bit cgate(std::string_view name, const std::vector<Bit>& inputs, NoControl nc = {});
  /// Its inverse, which uncomputes and ends the output (CGateInv).
  void cgate_inv(std::string_view name, Bit output, const std::vector<Bit>& inputs,
                 NoControl nc = {});
  /// Swap of two bits (CSwap).
  void cswap(Bit a, Bit b, const ControlList& c = {}, NoControl nc = {});

  // ---- Comments (Comment).

  /// A comment with no labels.
  void comment(std::string text);
  /// Error when a labelled wire is not a live wire of the circuit.
  void comment_label(std::string text, bool inverse,
                     std::vector<std::pair<Wire, std::string>> labels);
  /// The check every gate makes of a handle it is given: an Error naming the
  /// wire when the handle's wire has ended, even if its number was reused.
  ///@{
  void check_handle(const Qubit& q) const { check(q); }
  void check_handle(const Bit& c) const { check(c); }
  ///@}

  // ---- Controls.

  /// Runs the body with the list added to every gate it emits (see the top of
  /// this file); returns what the body returns. The body is called with no
  /// argument, or with the builder when it takes one (a Circ).
  template <class F>
  decltype(auto) controlled(const ControlList& c, F&& body);
  /// The controls that `controlled` adds at this point.
  const ControlList& current_controls() const { return controls_; }

  // ---- Ancillas.

  /// Runs the body with a new qubit in state 0 and terminates it afterwards,
  /// asserting 0; both with the no-control flag, so that the body stays
  /// controllable: the idiom for scratch qubits of a subroutine that is
  /// called under controls. The body is called with the qubit, or with the
  /// builder and the qubit; it must give the qubit back in state 0. Returns
  /// what the body returns.
  template <class F>
  decltype(auto) with_ancilla(F&& body);
  /// The same with one ancilla per bool leaf of a classical value, started
  /// in and terminated asserting the leaf's value.
  template <QCDataType C, class F>
  decltype(auto) with_ancillas(const C& value, F&& body);

  /// ---- Dynamic lifting: the value of a bit at run time, answered by the
  /// consumer (RW_Read).
  bool dynamic_lift(Bit c);

  // ---- Generic data.

  /// For every pair of corresponding leaves, flips the target when the
  /// control is 1: a not gate for a qubit target, CNot for a bit target; a
  /// bool control is a constant (true flips unconditionally). Returns
  /// (target, control).
  template <QCDataType T, QCDataType C>
  std::pair<T, C> controlled_not(const T& target, const C& control);

  /// Applies f(builder, a_leaf, b_leaf) to corresponding leaves of two
  /// values of one structure and collects the results in that structure.
  template <class F, QCDataType A, QCDataType B>
  auto map2Q(F f, const A& a, const B& b);

  // ---- Boxed subroutines.

  /// Calls f(builder, x) as a boxed subroutine named `name`. The first call
  /// for a name and shape defines the subroutine: f runs once on fresh inputs
  /// of x's shape, and its circuit reaches the consumer as a subroutine
  /// definition. Every call emits one Subroutine gate on x's wires (which
  /// must be distinct) and returns f's output data in the wires after the
  /// call. The body sees only its inputs and the wires it makes: a handle of
  /// this circuit used inside it is an error. A call under `controlled` needs
  /// a controllable subroutine (see BoxCall), unless it has the no-control
  /// option.
  template <class F, QCDataType In>
  auto box(std::string name, F f, const In& x, const BoxCall& call = {});

  // ---- Encapsulation.

  /// Fresh input wires for the leaves of the shape, in leaf order; no gate.
  template <QCDataType In>
  In fresh_inputs(const In& shape);

  /// Ends a run: the kinds of the output data's wires, the wire count and
  /// the data. Wires that are alive but not part of the output stay out of
  /// the output arity.
  template <QCDataType Out>
  DBResult<Out> extract_general(const Out& out);

  /// Runs f on fresh inputs of the shape into a circuit of its own that is
  /// not emitted; subroutines it defines join this builder's namespace (and
  /// reach the consumer). A read of a bit during the extraction fails with
  /// errmsg("reading the value of wire N at run time").
  template <class F, QCDataType In>
  auto extract_in_current_namespace(const ErrMsgFn& errmsg, F f, const In& shape);

  /// Applies an extracted circuit to data of its input structure: the
  /// circuit's gates are emitted on the data's wires (and on new wires for
  /// the wires it creates), under the current controls. Returns the output
  /// data in this circuit's wires.
  template <class In, class Out>
  Out unencapsulate_generic(const Encapsulated<In, Out>& circuit, const In& data);

 private:
  enum class State : std::uint8_t { Free, Qbit, Cbit };
  struct Slot {
    std::uint64_t generation = 0;
    State state = State::Free;
  };

  /// The builder of a box body or an extraction nested in another builder:
  /// it shares the namespace and the generation counter. `context` decorates
  /// the message about a handle of the enclosing circuit; `owner` names what
  /// is being built ("the subroutine", "the extracted circuit").
  Builder(ReadWriteConsumer& consumer, std::shared_ptr<detail::SharedState> shared,
          ErrMsgFn context, const char* owner);

  /// Handle checks; Error naming the wire.
  void check(const Qubit& q) const {
    if (!live(q.wire, q.generation, State::Qbit)) [[unlikely]]
      fail_handle(q.wire, q.generation, State::Qbit);
  }
  void check(const Bit& c) const {
    if (!live(c.wire, c.generation, State::Cbit)) [[unlikely]]
      fail_handle(c.wire, c.generation, State::Cbit);
  }
  void check(bool) const {}
  bool live(Wire w, std::uint64_t generation, State s) const {
    return w >= 0 && w < wire_count() && slots_[w].generation == generation &&
           slots_[w].state == s;
  }
  [[noreturn]] void fail_handle(Wire w, std::uint64_t generation, State expected) const;
  /// The message about a handle of the enclosing circuit, or nothing when the
  /// handle may be one of this circuit's.
  std::optional<std::string> foreign_handle(Wire w, std::uint64_t generation,
                                            bool control) const;

  Wire allocate(State s);
  void release(Wire w);
  void retype(Wire w, State s);
  Qubit qubit_handle(Wire w) const { return {w, slots_[w].generation}; }
  Bit bit_handle(Wire w) const { return {w, slots_[w].generation}; }

  /// Gate emission.
  template <class G>
  G& scratch();
  void send_qgate(std::string_view name, bool inverse, const Qubit* targets,
                  std::size_t n, const ControlList& c, const GateFlags* flags);
  Qubit send_qgate1(std::string_view name, bool inverse, const Qubit& q,
                    const ControlList& c);
  void send_qrot(std::string_view name, double parameter, const Qubit* targets,
                 std::size_t n, const ControlList& c, const GateFlags& flags);
  /// Puts the targets and generalized controls of a named gate or rotation
  /// into the gate; Error when a handle is bad or a wire repeats.
  template <class G>
  void set_gate_wires(G& g, std::string_view name, const Qubit* targets, std::size_t n,
                      const GateFlags* flags);
  bool finish_controls(Controls& out, const ControlList& own, bool no_control,
                       const Wire* targets, std::size_t n);
  bool add_ambient(Controls& out, bool no_control, const Wire* targets, std::size_t n);
  void check_control(const ControlList::Entry& e) const;
  void send_gphase(double t, std::vector<Wire> anchors, const ControlList& c,
                   bool no_control);
  void write(std::size_t index);
  void check_subroutine_controls(const BoxId& id, ControllableFlag controllable,
                                 bool changes_wires) const;
  /// Error when a wire is given twice; `call` names the call for the message.
  void check_distinct_inputs(const std::string& call,
                             const std::vector<std::pair<Wire, Wiretype>>& inputs);

  /// Boxes.
  detail::BoxEntry* find_box(const BoxId& id) const;
  detail::BoxEntry& define_box(const BoxId& id, const std::string& input_type,
                               std::optional<ControllableFlag> controllable,
                               const std::function<detail::BodyResult(Builder&)>& body);
  std::vector<std::pair<Wire, std::uint64_t>> call_box(
      const BoxId& id, const detail::BoxEntry& entry,
      const std::vector<std::pair<Wire, Wiretype>>& inputs, const BoxCall& call);

  /// Extraction into a circuit that is not emitted.
  struct Extracted {
    Circuit circuit;
    Namespace subroutines;
  };
  /// `context` and `owner` describe the nested circuit (see the constructor).
  Extracted extract(
      const ErrMsgFn& errmsg, bool keep_namespace, const ErrMsgFn& context,
      const char* owner,
      const std::function<std::pair<std::vector<std::pair<Wire, Wiretype>>,
                                    std::vector<std::pair<Wire, Wiretype>>>(Builder&)>&
          body);

  /// Applies the gates of a circuit; `binding` maps its wires to this
  /// circuit's wires (-1: unbound) and is updated as wires start and end.
  void apply_circuit(const BCircuit& circuit, std::vector<Wire>& binding);
  void apply_gate(const Gate& gate, std::vector<Wire>& binding);
  void bind_wire(std::vector<Wire>& binding, Wire inner, Wire outer) const;
  Wire bound_wire(const std::vector<Wire>& binding, Wire inner, Wiretype kind) const;

  ReadWriteConsumer* consumer_;
  std::vector<Slot> slots_;
  std::priority_queue<Wire, std::vector<Wire>, std::greater<>> free_;
  ControlList controls_;
  std::shared_ptr<detail::SharedState> shared_;
  detail::BoxTable& boxes_;
  /// Every handle of this circuit has a generation from here on; a smaller
  /// one belongs to the enclosing circuit.
  std::uint64_t first_generation_;
  ErrMsgFn context_;  ///< empty in the outermost builder
  const char* owner_ = "";
  std::vector<Gate> scratch_;  ///< one reused gate per alternative
  Controls merge_;             ///< reused by add_ambient
  std::vector<Wire> acted_;    ///< reused for the distinct-wires checks
};

// ---------------------------------------------------------------------------
// Encapsulation of circuit functions.

/// f(builder, x) as a dynamic circuit on fresh inputs of the shape: the
/// fresh input data and the circuit, whose stream runs f every time it is
/// consumed and ends with extract_general of f's output.
template <class F, QCDataType In>
auto encapsulate_dynamic(F f, const In& shape);

/// f(builder, a1, ..., ak) as a function of the builder and one tuple.
template <class F>
auto quncurry(F f) {
  return [f = std::move(f)](Builder& b, const auto& args) {
    return std::apply([&](const auto&... a) { return f(b, a...); }, args);
  };
}

/// The shapes of k arguments as the shape of the argument tuple.
template <class... S>
std::tuple<std::decay_t<S>...> shape_tuple(S&&... shapes) {
  return std::tuple<std::decay_t<S>...>(std::forward<S>(shapes)...);
}

/// The same circuit run backwards: reverse_bcircuit of the circuit, inputs and
/// outputs exchanged.
template <class In, class Out>
Encapsulated<Out, In> reverse_encapsulated(Encapsulated<In, Out> e);

}  // namespace zemble

#include "zemble/builder/detail/builder.hpp"
