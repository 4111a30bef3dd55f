/// @file
/// The ASCII circuit format: the text line of every gate, the wire-kind lists
/// that frame a circuit, whole documents of boxed circuits, and the
/// interactive run of a dynamic circuit that prints gates as they come and
/// asks the user for the value of every bit the circuit reads.
///
/// Every line ends with "\n". The ascii_ functions return text; the write_
/// functions and the dynamic run write to a std::ostream (the dynamic run,
/// getBit and prompt default to std::cout and std::cin). They build lines in
/// one reused buffer and hand it to the stream in large chunks, flushing it
/// when they are done and, in a dynamic run, before every question. A write
/// that fails (the stream goes bad: a closed pipe, a full disk) raises
/// zemble::Error; output never fails silently.
///
/// Text that is not valid UTF-8 never crashes a printer and never makes it
/// write invalid UTF-8: names, shapes, comments and labels are written in the
/// quoted form str (text.hpp), which writes every byte that does not start a
/// well-formed sequence as the escape \65533 (U+FFFD); the few texts that are
/// written raw (the header of a wire-kind list, the text of a prompt) have
/// such bytes replaced by U+FFFD. Answers read by getBit are decoded the same
/// way: an invalid byte reads as U+FFFD, which is neither a bit nor white space.
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zemble/core/circuit.hpp"

namespace zemble {

// ---------------------------------------------------------------------------
// Gate lines.

/// The line of one gate, without a line end. `kinds` is the current kind of
/// each wire; it decides whether a control is marked "c" (classical). A QGate
/// named "trace" gives the empty line.
std::string ascii_render_gate(const Arity& kinds, const Gate& gate);
/// The same line appended to `out`; the fast form for printers.
void append_ascii_gate(std::string& out, const Arity& kinds, const Gate& gate);

/// The wire kinds after the gate: CGate and CGateInv make their output a bit
/// wire; QPrep, QInit make their wire a qubit, QUnprep, CInit and QMeas a bit;
/// a Subroutine call writes its output arity into the map; every other gate
/// leaves the map unchanged (ended wires keep their last kind). Takes the map
/// by value so that callers move it through a gate list; O(log n) per wire.
Arity track_wiretype(Arity kinds, const Gate& gate);
/// The same update made in place.
void update_wiretype(Arity& kinds, const Gate& gate);

/// Each gate's line followed by "\n", the kinds tracked from gate to gate
/// starting from `kinds`. An empty list gives the empty text.
std::string ascii_render_gatelist(Arity kinds, const std::vector<Gate>& gates);

/// " with controls=[+0, -3c]", or nothing for no controls.
std::string ascii_render_controls(const Arity& kinds, const Controls& controls);
/// "+0" or "-3c": the sign, the wire, "c" when the wire is a bit wire in
/// `kinds` (nothing when it is a qubit or absent).
std::string ascii_render_control(const Arity& kinds, const Signed& control);
/// " with nocontrol", or nothing.
std::string ascii_render_nocontrolflag(bool no_control);
/// "Qbit" or "Cbit".
std::string ascii_render_wiretype(Wiretype kind);
/// The wire, ":", then the kind: "3:Qbit".
std::string ascii_render_typeas(Wire wire, Wiretype kind);

/// The header, ": ", the entries of the arity in ascending wire order
/// separated by ", " (or "none"), then "\n".
std::string ascii_render_arity(std::string_view header, const Arity& arity);
/// The same for an explicit wire list, in list order, each wire's kind looked
/// up in the arity. A listed wire that is not a key of the arity raises Error:
///   ASCII output: wire 7 listed in "Outputs" is not in the arity
std::string ascii_render_oarity(std::string_view header, const std::vector<Wire>& wires,
                                const Arity& arity);

/// str(name), ", shape ", str(shape).
std::string ascii_of_boxid(const BoxId& id);

// ---------------------------------------------------------------------------
// Documents.

/// The "Inputs:" line, one line per gate, the "Outputs:" line; the wires in
/// the order of the circuit's wire lists.
std::string ascii_of_ocircuit(const OCircuit& circuit);
/// The same with the wires of each arity in ascending order.
std::string ascii_of_circuit(const Circuit& circuit);
/// "\n", the "Subroutine:", "Shape:" and "Controllable:" lines, then the body.
std::string ascii_of_subroutine(const BoxId& id, const TypedSubroutine& def);
/// The main circuit, a section per subroutine in ascending BoxId order, then
/// "\n".
std::string ascii_of_bcircuit(const BCircuit& circuit);

/// The same documents written to a stream as they are rendered, without
/// holding the whole text; for big circuits. They flush the stream at the end.
///@{
void write_ascii_circuit(std::ostream& out, const Circuit& circuit);
void write_ascii_bcircuit(std::ostream& out, const BCircuit& circuit);
///@}

// ---------------------------------------------------------------------------
// Dynamic runs.

/// The wire kinds a printer tracks along a gate list: a byte per wire for the
/// wires from 0 up to a bound (where circuits keep their wires), a map for any
/// other wire. A lookup costs O(1) for the first, O(log n) for the others.
class WireKinds {
 public:
  WireKinds() = default;
  /// The kinds of the wires of an arity.
  explicit WireKinds(const Arity& kinds);
  /// Whether the wire is a bit.
  bool is_cbit(Wire w) const {
    if (w >= 0 && static_cast<std::uint64_t>(w) < dense_.size())
      return dense_[static_cast<std::size_t>(w)] == cbit;
    const auto it = sparse_.find(w);
    return it != sparse_.end() && it->second == Wiretype::Cbit;
  }
  /// Records the kind of a wire.
  void set(Wire w, Wiretype t);

 private:
  static constexpr Wire dense_limit = Wire{1} << 24;
  static constexpr unsigned char qbit = 1, cbit = 2;  ///< 0: no entry
  std::vector<unsigned char> dense_;
  Arity sparse_;
};

/// The kinds after a gate, as update_wiretype, kept in a WireKinds.
void update_wiretype(WireKinds& kinds, const Gate& gate);

/// A consumer that prints a dynamic circuit while it runs: each gate's line
/// (tracking wire kinds), a question at each read answered from `in` through
/// getBit, and the subroutine definitions collected with map_provide (nothing
/// is written for them). Lines are buffered and written in large chunks; the
/// buffer is written and the stream flushed before every question, and by
/// finish().
class AsciiRun final : public ReadWriteConsumer {
 public:
  /// A run on a circuit whose inputs have these kinds, with these subroutines
  /// already known, writing to `out` and asking `in`.
  AsciiRun(Arity kinds, Namespace subroutines, std::ostream& out = std::cout,
           std::istream& in = std::cin);
  ~AsciiRun() override;
  AsciiRun(const AsciiRun&) = delete;
  AsciiRun& operator=(const AsciiRun&) = delete;

  void write(const Gate& gate) override;
  bool read(Wire wire) override;
  void subroutine(const BoxId& id, const SharedSubroutine& def) override;

  /// Writes the buffered text and flushes the stream; Error when it fails.
  void finish();
  /// Writes the buffered text without raising; used when a run is abandoned,
  /// so that what the circuit emitted before the failure stays written.
  void salvage() noexcept;

  /// The subroutines the run collected, moved out.
  Namespace take_subroutines() { return std::move(subroutines_); }

 private:
  void drain();  ///< writes the buffer when it has grown large

  WireKinds kinds_;
  Namespace subroutines_;
  std::ostream& out_;
  std::istream& in_;
  std::string buffer_;
  /// Standard output on a terminal is line buffered: each line shows the
  /// moment the circuit emits it. Elsewhere lines go out in large chunks.
  bool line_flush_;
};

/// Runs a stream to its end with an AsciiRun, starting from the wire kinds and
/// namespace given, and returns the stream's result with the namespace
/// collected. When the run fails (end of input at a question, an error of the
/// stream itself), the lines printed so far are written before the error
/// travels on.
template <class R>
std::pair<R, Namespace> run_readwrite_ascii(Arity kinds, const ReadWrite<R>& stream,
                                            Namespace subroutines,
                                            std::ostream& out = std::cout,
                                            std::istream& in = std::cin) {
  AsciiRun run(std::move(kinds), std::move(subroutines), out, in);
  std::optional<R> result;
  try {
    result.emplace(stream(run));
  } catch (...) {
    run.salvage();
    throw;
  }
  run.finish();
  return {std::move(*result), run.take_subroutines()};
}

/// Prints a dynamic circuit: the "Inputs:" line, the run (gates and
/// questions, answers read from `in`), the "Outputs:" line, a section per
/// subroutine the stream defined, then "\n". `errmsg` is accepted for
/// uniformity with the other printers: reads are answered, nothing is refused.
void print_dbcircuit_ascii(const ErrMsgFn& errmsg, const DBCircuit<Unit>& circuit,
                           std::ostream& out = std::cout, std::istream& in = std::cin);

/// Reads one bit from `in`: "1" is true, "0" false, and nothing more of the
/// line is read. White space (every Unicode white-space character, U+00A0
/// included) is skipped; "#" starts a comment that runs to the end of the
/// line; any other character drops the rest of its line and writes
///   # Expecting 0 or 1. Please try again:
/// (with a trailing blank, no line end) to `out` and flushes it. End of input
/// raises Error("getBit: end of input while waiting for a bit (0 or 1)").
bool getBit(std::istream& in = std::cin, std::ostream& out = std::cout);

/// Writes the text (sanitized to valid UTF-8) without a line end and flushes.
void prompt(std::string_view text, std::ostream& out = std::cout);

// ---------------------------------------------------------------------------
// Short numbers for drawn labels.

/// From 0.01 in magnitude up (and for NaN and the infinities, written NaN,
/// Infinity, -Infinity): three decimals, correctly rounded from the binary
/// value, trailing zeros and a trailing point removed (0.5, 2, -1.25).
/// Below: one decimal in scientific form, the exponent as a plain integer
/// (0.0e0, 5.0e-3, -2.5e-4).
std::string dshow(double x);
/// Removes trailing zeros, and then a trailing point, from a number text given
/// reversed; returns it reversed ("005.0" gives "5.0").
std::string dshow_strip(std::string reversed);

}  // namespace zemble
