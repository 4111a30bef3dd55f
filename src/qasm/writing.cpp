// The writer's entry points: a held circuit, written whole, and a stream,
// written as its gates come.
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "program_writer.hpp"
#include "zemble/core/output.hpp"
#include "zemble/core/services.hpp"
#include "zemble/qasm/program.hpp"
#include "zemble/qasm/writer.hpp"

namespace zemble {

namespace {

using qasm::Writer;

constexpr std::string_view writer_name = "write_qasm";

// A consumer of a stream's main circuit that hands its gates to a writer
// through a window of four: the writer looks at most three gates ahead (the
// label after a measurement, the copy of a bit into a qubit).
class Window : public ReadWriteConsumer {
 public:
  // The text of the gates goes to *body, which is emptied after each gate
  // (when `out` is null: nothing is kept) or written to *out each time it
  // passes 64 KiB.
  Window(Writer& writer, std::string* body, std::ostream* out)
      : writer_(writer), body_(body), out_(out) {}
  void write(const Gate& gate) override {
    window_.push_back(gate);
    if (window_.size() == 4) take();
  }
  bool read(Wire) override {
    throw Error(
        "write_qasm: a circuit that reads its bits as it runs has no OpenQASM 2 form");
  }
  void subroutine(const BoxId&, const SharedSubroutine&) override {}
  // Writes the gates still in the window.
  void finish() {
    while (!window_.empty()) take();
  }

 private:
  void take() {
    std::size_t i = 0;
    writer_.main_gate(window_, i, taken_);
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(i + 1));
    taken_ += i + 1;
    if (!out_) {
      body_->clear();
    } else if (body_->size() >= OutputSink::chunk) {
      send_output(*out_, *body_, writer_name, false);
    }
  }
  Writer& writer_;
  std::string* body_;
  std::ostream* out_;
  std::vector<Gate> window_;
  std::size_t taken_ = 0;
};

// What a stream holds besides its main circuit's gates: its subroutines,
// its register declarations and its number of wires.
class Survey : public ReadWriteConsumer {
 public:
  void write(const Gate& gate) override {
    if (const auto* c = std::get_if<Comment>(&gate); c && register_declaration(*c))
      declarations.push_back(*c);
  }
  bool read(Wire) override {
    throw Error(
        "write_qasm: a circuit that reads its bits as it runs has no OpenQASM 2 form");
  }
  void subroutine(const BoxId& id, const SharedSubroutine& def) override {
    subroutines.insert_or_assign(id, def);
  }
  Namespace subroutines;
  std::vector<Comment> declarations;
};

// The first run over a stream, in one: it finds the stream's subroutines and
// register declarations (into a Survey), and writes the program as they come,
// keeping no text, which checks that everything has a form and finds the
// program's head. The writer knows only what has come so far; where that
// can differ from knowing the whole stream (a register declared after other
// gates, a subroutine that comes after the writing of its name was decided
// or that comes twice, a wire outside the count the stream ends with, an
// error), the head is not trusted and the run is made again.
class FirstRun : public ReadWriteConsumer {
 public:
  FirstRun(const Arity& inputs, Survey& survey)
      : survey_(survey),
        writer_(inputs, Writer::unknown_wires, survey.subroutines),
        window_(writer_, &body_, nullptr) {}
  void write(const Gate& gate) override {
    const auto* c = std::get_if<Comment>(&gate);
    if (c && register_declaration(*c)) {
      survey_.declarations.push_back(*c);
      if (started_) trusted_ = false;
      writer_.declare_register(*c);
    } else if (!started_) {
      writer_.start(&body_);
      started_ = true;
    }
    window_.write(gate);
  }
  bool read(Wire w) override { return survey_.read(w); }
  void subroutine(const BoxId& id, const SharedSubroutine& def) override {
    if (writer_.decided(id.name) || survey_.subroutines.count(id)) trusted_ = false;
    survey_.subroutine(id, def);
  }
  // The program's head, once the stream has ended with `wire_count` wires;
  // nothing when it cannot be trusted.
  std::optional<std::string> head(std::int64_t wire_count) {
    if (!started_) writer_.start(&body_);
    window_.finish();
    const auto [lowest, highest] = writer_.wire_range();
    if (!trusted_ || writer_.again() || wire_count <= 0 || lowest < 0 ||
        highest >= wire_count)
      return std::nullopt;
    writer_.set_wire_count(wire_count);
    return writer_.head();
  }
  // The measured lists found to be written bit by bit.
  const std::set<std::size_t>& lone_lists() const { return writer_.lone_lists(); }

 private:
  Survey& survey_;
  std::string body_;
  Writer writer_;
  Window window_;
  bool started_ = false;
  bool trusted_ = true;
};

}  // namespace

namespace {

std::string program_of(const BCircuit& circuit, bool v3) {
  const Circuit& main = circuit.circuit;
  // A second pass when the first found measured lists that must be
  // written bit by bit (Writer::again); it finds no more.
  std::set<std::size_t> lone;
  for (;;) {
    Writer writer(main.inputs, main.wire_count, circuit.subroutines, v3);
    writer.set_lone_lists(lone);
    if (v3) writer.find_dropped_results(main.gates, main.outputs);
    for (const Gate& g : main.gates) {
      if (const auto* c = std::get_if<Comment>(&g)) writer.declare_register(*c);
    }
    std::string body;
    writer.start(&body);
    for (std::size_t i = 0; i < main.gates.size(); ++i)
      writer.main_gate(main.gates, i, i);
    if (!writer.again()) return writer.head() + body;
    lone = writer.lone_lists();
  }
}

}  // namespace

std::string qasm_of_bcircuit(const BCircuit& circuit) {
  return program_of(circuit, false);
}

std::string qasm3_of_bcircuit(const BCircuit& circuit) {
  return program_of(circuit, true);
}

void write_qasm3(std::ostream& out, const BCircuit& circuit) {
  write_output(out, qasm3_of_bcircuit(circuit), "write_qasm3");
}

void write_qasm3_dbcircuit(std::ostream& out, const DBCircuit<Unit>& circuit) {
  write_qasm3(out, bcircuit_of_static_dbcircuit(errmsg_prefix("write_qasm3: "), circuit));
}

void write_qasm(std::ostream& out, const BCircuit& circuit) {
  write_output(out, qasm_of_bcircuit(circuit), writer_name);
}

void write_qasm_dbcircuit(std::ostream& out, const DBCircuit<Unit>& circuit) {
  // The stream is run to find the program's head and to check that
  // everything has an OpenQASM 2 form, writing nothing, and then to write:
  // the head first, then the gates as they come. The first run takes two
  // when it cannot trust what it found (FirstRun).
  Survey survey;
  std::int64_t wire_count = 0;
  std::optional<std::string> head;
  std::set<std::size_t> lone;  // measured lists written bit by bit (Writer::again)
  bool again = false;
  try {
    FirstRun first(circuit.inputs, survey);
    wire_count = circuit.stream(first).wire_count;
    head = first.head(wire_count);
    lone = first.lone_lists();
  } catch (const Error&) {
    // Found again below, knowing the whole stream, or not at all.
  }
  const auto pass = [&](std::ostream* to) {
    Writer writer(circuit.inputs, wire_count, survey.subroutines);
    writer.set_lone_lists(lone);
    for (const Comment& c : survey.declarations) writer.declare_register(c);
    std::string body;
    writer.start(&body);
    Window window(writer, &body, to);
    circuit.stream(window);
    window.finish();
    // The rest of the body, and the stream flushed: the program is out.
    if (to) send_output(*to, body, writer_name, true);
    again = writer.again();
    lone = writer.lone_lists();
    return writer.head();
  };
  if (!head) {
    survey = Survey();
    wire_count = circuit.stream(survey).wire_count;
    head = pass(nullptr);
    if (again) head = pass(nullptr);
  }
  send_output(out, *head, writer_name, false);
  pass(&out);
}

}  // namespace zemble
