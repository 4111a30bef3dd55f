// The writer's entry points: a held circuit, written whole, and a stream,
// written as its gates come.
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "program_writer.hpp"
#include "zemble/qasm/registers.hpp"
#include "zemble/qasm/writer.hpp"
#include "zemble/services.hpp"

namespace zemble {

namespace {

using qasm::Writer;

void write_text(std::ostream& out, const std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw Error("write_qasm: writing the output failed");
}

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
    throw Error("write_qasm: a circuit that reads its bits as it runs has no OpenQASM 2 form");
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
    } else if (body_->size() >= (std::size_t{1} << 16)) {
      write_text(*out_, *body_);
      body_->clear();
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
    throw Error("write_qasm: a circuit that reads its bits as it runs has no OpenQASM 2 form");
  }
  void subroutine(const BoxId& id, const SharedSubroutine& def) override {
    subroutines.insert_or_assign(id, def);
  }
  Namespace subroutines;
  std::vector<Comment> declarations;
};

}  // namespace

std::string qasm_of_bcircuit(const BCircuit& circuit) {
  const Circuit& main = circuit.circuit;
  Writer writer(main.inputs, main.wire_count, circuit.subroutines);
  for (const Gate& g : main.gates) {
    if (const auto* c = std::get_if<Comment>(&g)) writer.declare_register(*c);
  }
  std::string body;
  writer.start(&body);
  for (std::size_t i = 0; i < main.gates.size(); ++i) writer.main_gate(main.gates, i, i);
  return writer.head() + body;
}

void write_qasm(std::ostream& out, const BCircuit& circuit) {
  write_text(out, qasm_of_bcircuit(circuit));
  out.flush();
  if (!out) throw Error("write_qasm: writing the output failed");
}

void write_qasm_dbcircuit(std::ostream& out, const DBCircuit<Unit>& circuit) {
  // The first run finds the subroutines, the registers and the wires; the
  // second writes the program without keeping its text, so that what has no
  // OpenQASM 2 form is refused before anything is written, and finds the
  // program's head; the third writes the head, then the gates as they come.
  Survey survey;
  const std::int64_t wire_count = circuit.stream(survey).wire_count;
  const auto pass = [&](std::ostream* to) {
    Writer writer(circuit.inputs, wire_count, survey.subroutines);
    for (const Comment& c : survey.declarations) writer.declare_register(c);
    std::string body;
    writer.start(&body);
    Window window(writer, &body, to);
    circuit.stream(window);
    window.finish();
    if (to) write_text(*to, body);
    return writer.head();
  };
  const std::string head = pass(nullptr);
  write_text(out, head);
  pass(&out);
  out.flush();
  if (!out) throw Error("write_qasm: writing the output failed");
}

}  // namespace zemble
