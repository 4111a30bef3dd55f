// zemble.Circuit: a boxed circuit held by Python, and the functions that
// read, write, count and draw it.
#include <gmpxx.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "module.hpp"
#include "tool_input.hpp"
#include "zemble/analysis/depth.hpp"
#include "zemble/analysis/gatecount.hpp"
#include "zemble/analysis/summary.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/ascii/stream_reader.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/drawing/fold.hpp"
#include "zemble/drawing/sizes.hpp"
#include "zemble/printing/depth.hpp"
#include "zemble/printing/formats.hpp"
#include "zemble/printing/gatecount.hpp"
#include "zemble/printing/summary.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/reader3.hpp"
#include "zemble/qasm/writer.hpp"
#include "zemble/terminal/diagram.hpp"

namespace zemble::python {

namespace {

// A circuit held by Python objects; never changed once made. A circuit read
// from text keeps the text and streams it again for what a stream serves
// (counts, depth, drawings), as zemble-print does, so that the gates of its
// main circuit are held only when a record is needed (ASCII and OpenQASM
// output, comparison).
struct Held {
  // hold_text takes a string_view on this member, and its stream and read lambdas hold that view,
  // so the text is never reassigned once set.
  std::string text;
  // A stream that can be replayed; every stream() call on it runs it again from the start.
  DBCircuit<Unit> stream;
  // Set only by hold_text. hold sets the record directly, so circuit() never calls read for
  // circuits that hold made.
  std::function<BCircuit()> read;  // the record of a circuit read from text
  std::shared_ptr<const BCircuit> record;
  // Filled by count. For OpenQASM text it is filled already in hold_text.
  std::unique_ptr<GatecountRun> counts;  // after the first count
  // The result of the run that filled counts, passed on to the report.
  DBResult<Unit> counted;                // how the stream that was counted ended
  std::shared_ptr<const CircuitSummary> summary;  // after the first summary
};

// Copies share one Held, so a cache filled through one copy serves them all. The const methods
// fill the caches through the shared pointer.
struct PyCircuit {
  std::shared_ptr<Held> held;

  const BCircuit& circuit() const {
    // The first call reads the whole text into a record. If reading throws, record stays null and
    // the next call reads again.
    if (!held->record) held->record = std::make_shared<const BCircuit>(held->read());
    return *held->record;
  }
  const DBCircuit<Unit>& stream() const { return held->stream; }
  // The summary, made once: one more run of the stream.
  const CircuitSummary& summary() const {
    // Made by one more run of the stream, then kept.
    if (!held->summary)
      held->summary = std::make_shared<const CircuitSummary>(
          summary_dbcircuit(errmsg_identity(), stream()));
    return *held->summary;
  }
  GatecountRun& counts() const {
    // The first call streams the circuit once to count it.
    if (!held->counts) count(*held);
    return *held->counts;
  }
  // The gate count report, from the counts.
  void gatecount_report(std::ostream& out) const {
    // The number of inputs comes from the stream, which needs no record.
    print_gatecounts_run(counts(), stream().inputs.size(), held->counted, out);
  }
  // counts is set only after the stream has run, so a throwing run leaves counts unset and a later
  // call counts again.
  static void count(Held& held) {
    auto run = std::make_unique<GatecountRun>(
        errmsg_prefix("operation not permitted during gate count: "), held.stream.inputs);
    held.counted = held.stream.stream(*run);
    held.counts = std::move(run);
  }
};

// The record is made first, and the stream is built over that same shared record.
PyCircuit hold(BCircuit c) {
  auto held = std::make_shared<Held>();
  held->record = std::make_shared<const BCircuit>(std::move(c));
  held->stream = dbcircuit_of_bcircuit(held->record);
  return {std::move(held)};
}

// Checks the whole text (the errors of reading it come here), then keeps it.
PyCircuit hold_text(std::string text, const std::string& name, bool qasm) {
  auto held = std::make_shared<Held>();
  held->text = std::move(text);
  // The view is taken after the move, so it points into Held's own text and lives as long as Held
  // does.
  const std::string_view t = held->text;
  if (qasm) {
    // Read once, as counts read it: the whole program is checked as its
    // gates are counted, so that its counts need no second reading.
    held->stream = qasm_dbcircuit_one_pass(t, name);
    // Counting now makes reading errors throw here, from the read functions.
    PyCircuit::count(*held);
    // Reads the text again only when a record is first needed.
    held->read = [t, name] { return read_qasm(t, name); };
  } else {
    // Errors are prefixed with the name and a colon, both in the stream and in the later read.
    const ErrMsgFn e = errmsg_prefix(name + ":");
    held->stream = ascii_dbcircuit(t, e);
    held->read = [t, e] { return bcircuit_of_ascii(t, e); };
  }
  return {std::move(held)};
}

// A path as text. A NUL would end the path where the system reads it, so
// that another file than the one named would be read or written: refused,
// as Python's own open() refuses it.
std::string path_text(const py::object& path) {
  // os.fspath turns str and path-like objects into the path's text.
  std::string p = py::str(py::module_::import("os").attr("fspath")(path));
  if (p.find('\0') != std::string::npos)
    throw py::value_error("the path " + std::string(py::repr(path)) +
                          " holds a NUL character");
  return p;
}

// The whole file, read as the command-line programs read it: a device that
// never ends or a file beyond the input limit is refused, never cut short.
std::string read_text(const std::string& path) {
  tool::Input in = tool::read_all(path);
  // An error text that is not empty refuses the file.
  if (!in.error.empty()) throw Error(in.error);
  return std::move(in.text);
}

void write_bytes(const std::string& path, const std::string& bytes) {
  // An existing file is truncated and replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // errno is reported from the failed open.
  if (!out) throw Error("cannot write " + path + ": " + std::strerror(errno));
  out << bytes;
  // The flush comes before the final check so that a failed write is reported; that message
  // carries no errno text.
  out.flush();
  if (!out) throw Error("cannot write " + path);
}

PyCircuit read_in_format(std::string text, const std::string& name,
                         const std::string& format) {
  // Unknown formats are refused before the text is looked at.
  if (format != "ascii" && format != "qasm" && format != "qasm3" && format != "auto")
    throw Error("unknown input format \"" + format + "\" (ascii, qasm, qasm3 or auto)");
  // The version line chooses the reader; qasm3 reads a program without one.
  if (format == "qasm3" || (format != "ascii" && qasm_version_of(text) == 3))
    return hold(read_qasm3(text, name));
  // Otherwise the text is OpenQASM 2 for "qasm", or for "auto" when looks_like_qasm accepts it;
  // the ASCII reader takes everything else.
  const bool qasm = format == "qasm" || (format == "auto" && looks_like_qasm(text));
  return hold_text(std::move(text), name, qasm);
}

Fold fold_of(const py::object& fold) {
  // None means no folding, "auto" folds to fit the paper, and an int of 1 or more folds to that
  // many columns.
  if (fold.is_none()) return NoFold{};
  if (py::isinstance<py::str>(fold)) {
    if (fold.cast<std::string>() == "auto") return FoldToPaper{};
  } else if (py::isinstance<py::int_>(fold) && !py::isinstance<py::bool_>(fold)) {
    const auto k = fold.cast<long long>();
    if (k >= 1) return FoldColumns{k};
  }
  throw Error("fold is a number of columns (1 or more), \"auto\" or None, not " +
              std::string(py::repr(fold)));
}

// The drawing formats by name, as zemble-print knows them.
Format drawing_format(const std::string& name) {
  // svg alone is given as a style, its default SVG style.
  if (name == "svg") return CustomStyle{defaultStyle(Format_SVG{})};
  // The first keyword in format_enum that matches and is a drawing format wins. Listing, count and
  // summary formats are skipped, so their keywords are unknown here.
  for (const auto& [keyword, format] : format_enum())
    if (keyword == name && !std::holds_alternative<ASCII>(format) &&
        !std::holds_alternative<GateCount>(format) &&
        !std::holds_alternative<Preview>(format) && !std::holds_alternative<Depth>(format) &&
        !std::holds_alternative<Summary>(format) && !std::holds_alternative<SummaryJSON>(format))
      return format;
  throw Error("unknown drawing format \"" + name + "\" (pdf, ps, eps or svg)");
}

// The sizes a drawing is asked for: a style by name ("default" or "paper")
// and the sizes that replace the style's; svg takes `scale` as its display
// scale, as zemble-print does.
struct PySizes {
  // When given() is false, the drawing takes the plain print path with the format's own sizes.
  std::string style = "default";
  std::optional<double> scale, font_size, gate_width;
  bool given() const { return style != "default" || scale || font_size || gate_width; }
};

std::string drawing(const PyCircuit& c, const std::string& format,
                    const py::object& fold, const PySizes& sizes = {}) {
  std::ostringstream out;
  const Format f = drawing_format(format);
  if (!sizes.given()) {
    print_dbcircuit(f, fold_of(fold), errmsg_identity(), c.stream(), out);
    return std::move(out).str();
  }
  const bool svg = format == "svg";
  // For svg, scale becomes the display scale (default Format_SVG{}.scale) and is not passed again
  // as a size. The other formats take their style from the variant of f, and PS is the case that
  // remains.
  const FormatStyle style =
      svg ? defaultStyle(Format_SVG{sizes.scale.value_or(Format_SVG{}.scale)})
      : std::holds_alternative<PDF>(f) ? pdf()
      : std::holds_alternative<EPS>(f) ? eps()
                                       : ps();
  print_dbcircuit_format(style, fold_of(fold),
                         requested_sizes(sizes.style, svg ? std::nullopt : sizes.scale,
                                         sizes.font_size, sizes.gate_width),
                         errmsg_identity(), c.stream(), out);
  return std::move(out).str();
}


// The key text of the gate count report without the quotes around a gate's
// name: "H, arity 1", "not, arity 1, controls 1", "Subroutine: f, shape Q".
std::string plain_key_text(const Gatetype& key) {
  // For a named gate, string_of_gatetype begins with the name in two quote characters. Dropping
  // name.size()+2 characters and prefixing the bare name turns a quoted H with ", arity 1" into
  // "H, arity 1".
  std::string text = string_of_gatetype(key);
  if (const auto* g = std::get_if<GatetypeGate>(&key))
    text = g->name + text.substr(g->name.size() + 2);
  // Sanitized so that the text is valid UTF-8 for py::str.
  return utf8_sanitize(text);
}

py::dict counts_dict(const Gatecount& counts) {
  py::dict out;
  for (const auto& [key, n] : counts) out[py::str(plain_key_text(key))] = python_int(n);
  return out;
}

py::dict families_dict(const CircuitSummary& s) {
  py::dict out;
  // The dict keeps the order of s.families, since Python dicts keep insertion order.
  for (const GateFamilyCount& f : s.families)
    out[py::str(utf8_sanitize(f.family))] = python_int(f.count);
  return out;
}

// The summary as a dict with the keys of the summary's JSON object.
py::dict summary_dict(const CircuitSummary& s) {
  py::dict out;
  out["gates"] = families_dict(s);
  out["total_gates"] = python_int(s.total_gates);
  out["t_count"] = python_int(s.t_count);
  out["clifford"] = python_int(s.clifford);
  out["non_clifford"] = python_int(s.non_clifford);
  out["outside_clifford_t"] = python_int(s.outside_clifford_t);
  out["one_qubit"] = python_int(s.one_qubit);
  out["two_qubit"] = python_int(s.two_qubit);
  out["multi_qubit"] = python_int(s.multi_qubit);
  out["measurements"] = python_int(s.measurements);
  // A program read from OpenQASM reports qubits and reprepared wires. Any other circuit reports
  // the same count under "wires".
  if (s.program) {
    out["qubits"] = python_int(s.qubits);
    out["reprepared_wires"] = python_int(s.reprepared_wires);
  } else {
    out["wires"] = python_int(s.qubits);
  }
  out["depth"] = python_int(s.depth);
  out["t_depth"] = python_int(s.t_depth);
  out["openqasm"] = s.program;
  return out;
}

template <class F>
std::string to_text(F&& write) {
  std::ostringstream out;
  write(out);
  return std::move(out).str();
}

DepthKind depth_kind(const py::object& gate) {
  // None counts every gate; a name counts only gates of that name.
  if (gate.is_none()) return AnyGate{};
  return GateName{gate.cast<std::string>()};
}

py::int_ depth_in(const PyCircuit& c, DepthKind kind) {
  // One kind is counted, so depths() holds one entry, the one read by at(0).
  DepthCounter counter(
      {std::move(kind)}, errmsg_prefix("depth_of_bcircuit: "),
      errmsg_prefix("operation not permitted during depth computation: "));
  // Each call streams the circuit again; depths are not cached.
  c.stream().stream(counter);
  return python_int(counter.depths().at(0));
}

}  // namespace

py::int_ python_int(const mpz_class& n) {
  // Goes through base-10 text so that a Python int of any size is exact. The new reference is
  // stolen, so it is not leaked.
  const std::string digits = n.get_str(10);
  return py::reinterpret_steal<py::int_>(PyLong_FromString(digits.c_str(), nullptr, 10));
}

void init_circuit(py::module_& m) {
  // The keyword arguments of a drawing's sizes (see PySizes).
  const py::arg_v style_arg = py::arg("style") = "default";
  const py::arg_v font_size_arg = py::arg("font_size") = py::none();
  const py::arg_v gate_width_arg = py::arg("gate_width") = py::none();
  const py::arg_v scale_arg = py::arg("scale") = py::none();
  py::class_<PyCircuit> cls(m, "Circuit",
                            "A circuit with its boxed subroutines. Made by read_ascii, "
                            "read_qasm, read_file or circuit.");
  cls.def("ascii", [](const PyCircuit& c) { return ascii_of_bcircuit(c.circuit()); },
          "The circuit in the ASCII format.")
      .def("qasm", [](const PyCircuit& c) { return qasm_of_bcircuit(c.circuit()); },
           "The circuit as an OpenQASM 2.0 program.")
      .def("qasm3", [](const PyCircuit& c) { return qasm3_of_bcircuit(c.circuit()); },
           "The circuit as an OpenQASM 3 program: subroutines as gate definitions, "
           "repeated, inverted and controlled calls as modifiers.")
      .def("write_qasm3", [](const PyCircuit& c, const py::object& path) {
        // circuit() makes the record first when the circuit was read from text.
        write_bytes(path_text(path), qasm3_of_bcircuit(c.circuit()));
      }, py::arg("path"))
      .def("write_ascii", [](const PyCircuit& c, const py::object& path) {
        write_bytes(path_text(path), ascii_of_bcircuit(c.circuit()));
      }, py::arg("path"))
      .def("write_qasm", [](const PyCircuit& c, const py::object& path) {
        write_bytes(path_text(path), qasm_of_bcircuit(c.circuit()));
      }, py::arg("path"))
      .def("gate_counts", [](const PyCircuit& c, bool aggregated) {
        // Aggregated counts go through every call; flat counts give each call of the main circuit
        // once under its own key.
        return counts_dict(aggregated ? c.counts().aggregated_count()
                                      : c.counts().flat_count());
      }, py::arg("aggregated") = true,
      "The gates by key (the key texts of the gate count report) with exact counts: "
      "through every subroutine call, or, with aggregated=False, those of the main "
      "circuit with each call counted once under its own key.")
      .def("count_ops", [](const PyCircuit& c) { return families_dict(c.summary()); },
           "The gates by family through every subroutine call, the largest count first: "
           "{'cx': 12, 'h': 4, ...}. Angles and parameters fall together; a family is "
           "the OpenQASM name for a program read from OpenQASM, else the gate's name "
           "('not, controls 2' for a not with two controls).")
      .def("t_count", [](const PyCircuit& c) { return python_int(c.summary().t_count); },
           "The T and T-dagger gates through every call, 7 per Toffoli.")
      .def("summary", [](const PyCircuit& c) { return summary_dict(c.summary()); },
           "The summary of zemble-print --format summary-json as a dict.")
      .def("summary_text", [](const PyCircuit& c) { return summary_text(c.summary()); },
           "The summary as zemble-print --format summary writes it.")
      .def("total_gates", [](const PyCircuit& c) {
        // A program read from OpenQASM counts its statements, as the report's total does.
        const bool program = c.counts().declares_qasm_registers();
        mpz_class sum = 0;
        for (const auto& [key, n] : c.counts().aggregated_count())
          if (!program || !qasm_bookkeeping_key(key)) sum += n;
        return python_int(sum);
      }, "The number of gates through every subroutine call; of a program read from "
         "OpenQASM, its statements (the reader's bookkeeping gates are in gate_counts only).")
      .def("peak_wires", [](const PyCircuit& c) {
        // The peak is taken from the same cached counts run.
        return python_int(c.counts().aggregated_peak());
      }, "The largest number of wires alive at once, through every call.")
      .def("depth", [](const PyCircuit& c, const py::object& gate) {
        // Streams the circuit again on each call.
        return depth_in(c, depth_kind(gate));
      }, py::arg("gate") = py::none(),
      "The depth with every call expanded; with a gate name, the most gates of that "
      "name on one path (depth('T') is the T-depth).")
      .def("t_depth", [](const PyCircuit& c) {
        return depth_in(c, GateName{"T"});
      })
      .def("gatecount_report", [](const PyCircuit& c) {
        return to_text([&](std::ostream& out) { c.gatecount_report(out); });
      }, "The gate count report, as zemble-print --format gatecount writes it.")
      .def("depth_report", [](const PyCircuit& c) {
        return to_text([&](std::ostream& out) { print_depth_dbcircuit(errmsg_identity(), c.stream(), out); });
      })
      .def("diagram", [](const PyCircuit& c, std::size_t width, bool ascii_art) {
        DiagramOptions options;
        options.width = width;
        options.ascii_art = ascii_art;
        // Streams the circuit to the diagram printer with the chosen width and character set.
        return to_text([&](std::ostream& out) { print_diagram_dbcircuit(errmsg_identity(), c.stream(), options, out); });
      }, py::arg("width") = 80, py::arg("ascii_art") = false,
      "The diagram for the terminal, folded to `width` columns.")
      .def("pdf", [](const PyCircuit& c, const py::object& fold, std::string style,
                     std::optional<double> font_size, std::optional<double> gate_width,
                     std::optional<double> scale) {
        // The sizes go into PySizes in its field order: style, scale, font size, gate width.
        return py::bytes(drawing(c, "pdf", fold, {std::move(style), scale, font_size, gate_width}));
      }, py::arg("fold") = py::none(), style_arg, font_size_arg, gate_width_arg, scale_arg,
      "The PDF drawing; style=\"paper\" sizes it for a paper, font_size (gate labels, "
      "in points), gate_width (the widest unshrunk gate label, in points) and scale "
      "(the whole drawing enlarged) size it as zemble-print's options do.")
      .def("ps", [](const PyCircuit& c, const py::object& fold, std::string style,
                    std::optional<double> font_size, std::optional<double> gate_width,
                    std::optional<double> scale) {
        return py::bytes(drawing(c, "ps", fold, {std::move(style), scale, font_size, gate_width}));
      }, py::arg("fold") = py::none(), style_arg, font_size_arg, gate_width_arg, scale_arg)
      .def("eps", [](const PyCircuit& c, std::string style, std::optional<double> font_size,
                     std::optional<double> gate_width, std::optional<double> scale) {
        // EPS is never folded.
        return py::bytes(drawing(c, "eps", py::none(), {std::move(style), scale, font_size, gate_width}));
      }, style_arg, font_size_arg, gate_width_arg, scale_arg)
      .def("svg", [](const PyCircuit& c, const py::object& fold, std::string style,
                     std::optional<double> font_size, std::optional<double> gate_width,
                     std::optional<double> scale) {
        return py::bytes(drawing(c, "svg", fold, {std::move(style), scale, font_size, gate_width}));
      }, py::arg("fold") = py::none(), style_arg, font_size_arg, gate_width_arg, scale_arg,
      "The SVG drawing; scale is its display scale in pixels per point (default 3).")
      .def("draw", [](const PyCircuit& c, const py::object& path, const py::object& format,
                      const py::object& fold, std::string style,
                      std::optional<double> font_size, std::optional<double> gate_width,
                      std::optional<double> scale) {
        const std::string p = path_text(path);
        std::string f;
        if (format.is_none()) {
          // The last dot gives the suffix, so "a.b.svg" draws SVG. The suffix is compared exactly,
          // so "x.PDF" is an unknown format.
          const auto dot = p.rfind('.');
          if (dot == std::string::npos)
            throw Error("draw: " + p + " has no suffix; give format=\"pdf\", \"ps\", "
                        "\"eps\" or \"svg\"");
          f = p.substr(dot + 1);
        } else {
          f = format.cast<std::string>();
        }
        // The drawing is made before the file is opened, so an unknown format or a drawing error
        // leaves the file untouched.
        write_bytes(p, drawing(c, f, fold, {std::move(style), scale, font_size, gate_width}));
      }, py::arg("path"), py::arg("format") = py::none(), py::arg("fold") = py::none(),
      style_arg, font_size_arg, gate_width_arg, scale_arg,
      "Writes the drawing to a file; the format is the file's suffix unless given. "
      "The sizes are those of pdf().")
      .def("probabilities", [](const PyCircuit& c, const std::vector<bool>& inputs,
                               std::uint64_t seed, std::string method, int max_qubits) {
        // The seed, method and qubit limit go in as one options value.
        return probabilities_of(c.circuit(), inputs, {seed, std::move(method), max_qubits});
      }, py::arg("inputs") = std::vector<bool>{}, py::arg("seed") = 0,
      py::arg("method") = "auto", py::arg("max_qubits") = default_max_qubits,
      "The outcomes of the output bits, or of the output qubits when no output is a bit "
      "(one character per wire, the highest wire first, as zemble-sim writes them), with their probabilities, from the basis state "
      "of the inputs (all 0 by default). A measurement during the run is followed down "
      "both outcomes, weighted by their probabilities, so the result is exact and does "
      "not depend on the seed. method: \"auto\" (the default: the basis-state simulator "
      "when every gate maps basis states to basis states, else the stabilizer simulator "
      "when every gate is Clifford, else the state vector), \"basis\", \"stabilizer\" "
      "or \"statevector\"; max_qubits: the most qubits alive at once in the state vector.")
      .def("marginal_probabilities", [](const PyCircuit& c, const std::vector<Wire>& wires,
                                        const std::vector<bool>& inputs, std::uint64_t seed,
                                        std::string method, int max_qubits) {
        return marginal_probabilities_of(c.circuit(), wires, inputs,
                                         {seed, std::move(method), max_qubits});
      }, py::arg("wires"), py::arg("inputs") = std::vector<bool>{}, py::arg("seed") = 0,
      py::arg("method") = "auto", py::arg("max_qubits") = default_max_qubits,
      "The probabilities of the outcomes of the chosen output wires alone (one character "
      "per wire, the highest first); the keywords as for probabilities().")
      .def("counts", [](const PyCircuit& c, std::int64_t shots, const std::vector<bool>& inputs,
                        std::uint64_t seed, std::string method, int max_qubits) {
        return counts_of(c.circuit(), shots, inputs, {seed, std::move(method), max_qubits});
      }, py::arg("shots"), py::arg("inputs") = std::vector<bool>{}, py::arg("seed") = 0,
      py::arg("method") = "auto", py::arg("max_qubits") = default_max_qubits,
      "`shots` outcomes of the output bits (or qubits, as for probabilities()) drawn with the seed from their probabilities, "
      "with their counts; the same seed gives the same counts.")
      .def("state_vector", [](const PyCircuit& c, const std::vector<bool>& inputs,
                              std::uint64_t seed, std::string method, int max_qubits) {
        return state_vector_of(c.circuit(), inputs, {seed, std::move(method), max_qubits});
      }, py::arg("inputs") = std::vector<bool>{}, py::arg("seed") = 0,
      py::arg("method") = "auto", py::arg("max_qubits") = default_max_qubits,
      "The amplitudes of the output qubits at the end of one run, as a numpy array of "
      "complex numbers: entry i is the basis state in which the k-th output qubit (in "
      "ascending wire order) holds bit k of i, so wire 0 of outputs 0, 1, 2 is the least "
      "significant bit. Measurements during the run are drawn with the seed. An error "
      "when other qubits still alive are entangled with the outputs.")
      .def("_repr_svg_", [](const PyCircuit& c) { return drawing(c, "svg", py::none()); })
      .def_property_readonly("inputs",
                             [](const PyCircuit& c) {
                               std::vector<std::pair<Wire, std::string>> out;
                               // Inputs come from the stream, so reading them needs no record.
                               for (const auto& [w, k] : c.stream().inputs)
                                 out.emplace_back(w, string_of_wiretype(k));
                               return out;
                             })
      .def_property_readonly("outputs",
                             [](const PyCircuit& c) {
                               std::vector<std::pair<Wire, std::string>> out;
                               // Outputs come from the record, which circuit() reads from the text
                               // the first time.
                               for (const auto& [w, k] : c.circuit().circuit.outputs)
                                 out.emplace_back(w, string_of_wiretype(k));
                               return out;
                             })
      .def_property_readonly("subroutines",
                             [](const PyCircuit& c) {
                               std::vector<std::pair<std::string, std::string>> out;
                               // Gives each subroutine's name and shape.
                               for (const auto& [id, def] : c.circuit().subroutines)
                                 out.emplace_back(id.name, id.shape);
                               return out;
                             })
      .def("__eq__", [](const PyCircuit& a,
                        const PyCircuit& b) { return a.circuit() == b.circuit(); })
      .def("__repr__", [](const PyCircuit& c) {
        return "<zemble.Circuit with " + std::to_string(c.stream().inputs.size()) +
               " inputs>";
      });
  // Equality goes by content, so instances are made unhashable.
  cls.attr("__hash__") = py::none();

  m.def(
      "read_ascii",
      [](const std::string& text, const std::string& name) {
        // The ascii format never takes the OpenQASM 3 path, whatever the text says.
        return read_in_format(text, name, "ascii");
      },
      py::arg("text"), py::arg("name") = "<string>",
      "Reads a circuit in the ASCII format; `name` names it in error messages.");
  m.def(
      "read_qasm",
      [](const std::string& text, const std::string& name) {
        // A program whose version line says 3 goes to the OpenQASM 3 reader.
        return read_in_format(text, name, "qasm");
      },
      py::arg("text"), py::arg("name") = "<string>",
      "Reads an OpenQASM 2.0 program, or an OpenQASM 3 program when its first line says "
      "OPENQASM 3; includes are read relative to the working directory.");
  m.def(
      "read_qasm3",
      [](const std::string& text, const std::string& name) {
        return read_in_format(text, name, "qasm3");
      },
      py::arg("text"), py::arg("name") = "<string>",
      "Reads an OpenQASM 3 program, its loops, definitions and modifiers kept as "
      "repeated, "
      "inverted and controlled calls; includes are read relative to the working "
      "directory.");
  m.def(
      "read_file",
      [](const py::object& path, const std::string& format) {
        const std::string p = path_text(path);
        // The path names the circuit in error messages.
        return read_in_format(read_text(p), p, format);
      },
      py::arg("path"), py::arg("format") = "auto",
      "Reads a circuit file: OpenQASM of the version its first statement names when that "
      "is "
      "OPENQASM (or format=\"qasm\", or \"qasm3\" for OpenQASM 3 without that line), "
      "else the "
      "ASCII format.");
  m.def(
      "circuit",
      [](const py::function& f, const py::args& shapes) {
        // The built circuit is held as a record that also serves as the stream's source.
        return hold(circuit_of_function(f, shapes));
      },
      py::arg("f"),
      "The circuit of f(builder, *inputs) on fresh inputs of the shapes (zemble.qubit, "
      "zemble.bit, bools, and lists and tuples of them); f returns its output data.");
}

}  // namespace zemble::python
