// zemble.Circuit: a boxed circuit held by Python, and the functions that
// read, write, count and draw it.
#include <gmpxx.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "module.hpp"
#include "tool_input.hpp"
#include "zemble/analysis/depth.hpp"
#include "zemble/analysis/gatecount.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/ascii/stream_reader.hpp"
#include "zemble/drawing/fold.hpp"
#include "zemble/printing/depth.hpp"
#include "zemble/terminal/diagram.hpp"
#include "zemble/printing/formats.hpp"
#include "zemble/printing/gatecount.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/writer.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"

namespace zemble::python {

namespace {

// A circuit held by Python objects; never changed once made. A circuit read
// from text keeps the text and streams it again for what a stream serves
// (counts, depth, drawings), as zemble-print does, so that the gates of its
// main circuit are held only when a record is needed (ASCII and OpenQASM
// output, comparison).
struct Held {
  std::string text;
  DBCircuit<Unit> stream;
  std::function<BCircuit()> read;  // the record of a circuit read from text
  std::shared_ptr<const BCircuit> record;
  std::unique_ptr<GatecountRun> counts;  // after the first count
  DBResult<Unit> counted;                // how the stream that was counted ended
};

struct PyCircuit {
  std::shared_ptr<Held> held;

  const BCircuit& circuit() const {
    if (!held->record) held->record = std::make_shared<const BCircuit>(held->read());
    return *held->record;
  }
  const DBCircuit<Unit>& stream() const { return held->stream; }
  GatecountRun& counts() const {
    if (!held->counts) count(*held);
    return *held->counts;
  }
  // The gate count report, from the counts.
  void gatecount_report(std::ostream& out) const {
    print_gatecounts_run(counts(), stream().inputs.size(), held->counted, out);
  }
  static void count(Held& held) {
    auto run = std::make_unique<GatecountRun>(
        errmsg_prefix("operation not permitted during gate count: "), held.stream.inputs);
    held.counted = held.stream.stream(*run);
    held.counts = std::move(run);
  }
};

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
  const std::string_view t = held->text;
  if (qasm) {
    // Read once, as counts read it: the whole program is checked as its
    // gates are counted, so that its counts need no second reading.
    held->stream = qasm_dbcircuit_one_pass(t, name);
    PyCircuit::count(*held);
    held->read = [t, name] { return read_qasm(t, name); };
  } else {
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
  if (!in.error.empty()) throw Error(in.error);
  return std::move(in.text);
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw Error("cannot write " + path + ": " + std::strerror(errno));
  out << bytes;
  out.flush();
  if (!out) throw Error("cannot write " + path);
}

PyCircuit read_in_format(std::string text, const std::string& name,
                         const std::string& format) {
  if (format != "ascii" && format != "qasm" && format != "auto")
    throw Error("unknown input format \"" + format + "\" (ascii, qasm or auto)");
  const bool qasm = format == "qasm" || (format == "auto" && looks_like_qasm(text));
  return hold_text(std::move(text), name, qasm);
}

Fold fold_of(const py::object& fold) {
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
  if (name == "svg") return CustomStyle{defaultStyle(Format_SVG{})};
  for (const auto& [keyword, format] : format_enum())
    if (keyword == name && !std::holds_alternative<ASCII>(format) &&
        !std::holds_alternative<GateCount>(format) &&
        !std::holds_alternative<Preview>(format))
      return format;
  throw Error("unknown drawing format \"" + name + "\" (pdf, ps, eps or svg)");
}

std::string drawing(const PyCircuit& c, const std::string& format, const py::object& fold) {
  std::ostringstream out;
  print_dbcircuit(drawing_format(format), fold_of(fold), errmsg_identity(),
                  c.stream(), out);
  return std::move(out).str();
}

py::dict counts_dict(const Gatecount& counts) {
  py::dict out;
  for (const auto& [key, n] : counts)
    out[py::str(utf8_sanitize(string_of_gatetype(key)))] = python_int(n);
  return out;
}

template <class F>
std::string to_text(F&& write) {
  std::ostringstream out;
  write(out);
  return std::move(out).str();
}

DepthKind depth_kind(const py::object& gate) {
  if (gate.is_none()) return AnyGate{};
  return GateName{gate.cast<std::string>()};
}

py::int_ depth_in(const PyCircuit& c, DepthKind kind) {
  DepthCounter counter({std::move(kind)}, errmsg_prefix("depth_of_bcircuit: "),
                       errmsg_prefix("operation not permitted during depth computation: "));
  c.stream().stream(counter);
  return python_int(counter.depths().at(0));
}

}  // namespace

py::int_ python_int(const mpz_class& n) {
  const std::string digits = n.get_str(10);
  return py::reinterpret_steal<py::int_>(PyLong_FromString(digits.c_str(), nullptr, 10));
}

void init_circuit(py::module_& m) {
  py::class_<PyCircuit> cls(m, "Circuit",
                            "A circuit with its boxed subroutines. Made by read_ascii, "
                            "read_qasm, read_file or circuit.");
  cls.def("ascii", [](const PyCircuit& c) { return ascii_of_bcircuit(c.circuit()); },
          "The circuit in the ASCII format.")
      .def("qasm", [](const PyCircuit& c) { return qasm_of_bcircuit(c.circuit()); },
           "The circuit as an OpenQASM 2.0 program.")
      .def("write_ascii", [](const PyCircuit& c, const py::object& path) {
        write_bytes(path_text(path), ascii_of_bcircuit(c.circuit()));
      }, py::arg("path"))
      .def("write_qasm", [](const PyCircuit& c, const py::object& path) {
        write_bytes(path_text(path), qasm_of_bcircuit(c.circuit()));
      }, py::arg("path"))
      .def("gate_counts", [](const PyCircuit& c, bool aggregated) {
        return counts_dict(aggregated ? c.counts().aggregated_count()
                                      : c.counts().flat_count());
      }, py::arg("aggregated") = true,
      "The gates by key (the key texts of the gate count report) with exact counts: "
      "through every subroutine call, or, with aggregated=False, those of the main "
      "circuit with each call counted once under its own key.")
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
        return python_int(c.counts().aggregated_peak());
      }, "The largest number of wires alive at once, through every call.")
      .def("depth", [](const PyCircuit& c, const py::object& gate) {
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
        return to_text([&](std::ostream& out) { print_diagram_dbcircuit(errmsg_identity(), c.stream(), options, out); });
      }, py::arg("width") = 80, py::arg("ascii_art") = false,
      "The diagram for the terminal, folded to `width` columns.")
      .def("pdf", [](const PyCircuit& c, const py::object& fold) {
        return py::bytes(drawing(c, "pdf", fold));
      }, py::arg("fold") = py::none())
      .def("ps", [](const PyCircuit& c, const py::object& fold) {
        return py::bytes(drawing(c, "ps", fold));
      }, py::arg("fold") = py::none())
      .def("eps", [](const PyCircuit& c) { return py::bytes(drawing(c, "eps", py::none())); })
      .def("svg", [](const PyCircuit& c, const py::object& fold) {
        return py::bytes(drawing(c, "svg", fold));
      }, py::arg("fold") = py::none())
      .def("draw", [](const PyCircuit& c, const py::object& path, const py::object& format,
                      const py::object& fold) {
        const std::string p = path_text(path);
        std::string f;
        if (format.is_none()) {
          const auto dot = p.rfind('.');
          if (dot == std::string::npos)
            throw Error("draw: " + p + " has no suffix; give format=\"pdf\", \"ps\", "
                        "\"eps\" or \"svg\"");
          f = p.substr(dot + 1);
        } else {
          f = format.cast<std::string>();
        }
        write_bytes(p, drawing(c, f, fold));
      }, py::arg("path"), py::arg("format") = py::none(), py::arg("fold") = py::none(),
      "Writes the drawing to a file; the format is the file's suffix unless given.")
      .def("probabilities", [](const PyCircuit& c, const std::vector<bool>& inputs,
                               std::uint64_t seed) {
        return probabilities_of(c.circuit(), inputs, seed);
      }, py::arg("inputs") = std::vector<bool>{}, py::arg("seed") = 0,
      "The outcomes of the outputs (one character per output wire, in ascending wire "
      "order) with their probabilities, from the basis state of the inputs (all 0 by "
      "default). A measurement during the run is followed down both outcomes, weighted "
      "by their probabilities, so the result is exact and does not depend on the seed.")
      .def("counts", [](const PyCircuit& c, std::int64_t shots, const std::vector<bool>& inputs,
                        std::uint64_t seed) {
        return counts_of(c.circuit(), shots, inputs, seed);
      }, py::arg("shots"), py::arg("inputs") = std::vector<bool>{}, py::arg("seed") = 0,
      "`shots` outcomes of the outputs drawn with the seed from their probabilities, "
      "with their counts; the same seed gives the same counts.")
      .def("_repr_svg_", [](const PyCircuit& c) { return drawing(c, "svg", py::none()); })
      .def_property_readonly("inputs", [](const PyCircuit& c) {
        std::vector<std::pair<Wire, std::string>> out;
        for (const auto& [w, k] : c.stream().inputs) out.emplace_back(w, string_of_wiretype(k));
        return out;
      })
      .def_property_readonly("outputs", [](const PyCircuit& c) {
        std::vector<std::pair<Wire, std::string>> out;
        for (const auto& [w, k] : c.circuit().circuit.outputs) out.emplace_back(w, string_of_wiretype(k));
        return out;
      })
      .def_property_readonly("subroutines", [](const PyCircuit& c) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [id, def] : c.circuit().subroutines) out.emplace_back(id.name, id.shape);
        return out;
      })
      .def("__eq__", [](const PyCircuit& a, const PyCircuit& b) { return a.circuit() == b.circuit(); })
      .def("__repr__", [](const PyCircuit& c) {
        return "<zemble.Circuit with " + std::to_string(c.stream().inputs.size()) +
               " inputs>";
      });
  cls.attr("__hash__") = py::none();

  m.def("read_ascii", [](const std::string& text, const std::string& name) {
    return read_in_format(text, name, "ascii");
  }, py::arg("text"), py::arg("name") = "<string>",
  "Reads a circuit in the ASCII format; `name` names it in error messages.");
  m.def("read_qasm", [](const std::string& text, const std::string& name) {
    return read_in_format(text, name, "qasm");
  }, py::arg("text"), py::arg("name") = "<string>",
  "Reads an OpenQASM 2.0 program; includes are read relative to the working directory.");
  m.def("read_file", [](const py::object& path, const std::string& format) {
    const std::string p = path_text(path);
    return read_in_format(read_text(p), p, format);
  }, py::arg("path"), py::arg("format") = "auto",
  "Reads a circuit file: OpenQASM when its first statement is OPENQASM (or "
  "format=\"qasm\"), else the ASCII format.");
  m.def("circuit", [](const py::function& f, const py::args& shapes) {
    return hold(circuit_of_function(f, shapes));
  }, py::arg("f"),
  "The circuit of f(builder, *inputs) on fresh inputs of the shapes (zemble.qubit, "
  "zemble.bit, bools, and lists and tuples of them); f returns its output data.");
}

}  // namespace zemble::python
