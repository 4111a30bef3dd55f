#include "zemble/ascii/stream_reader.hpp"

#include <memory>
#include <utility>

#include "parser.hpp"

namespace zemble {

namespace ascii_detail {

// Checks the whole document as read() does, with the same errors, while
// holding only one gate of the main circuit at a time: the main circuit is
// parsed once for its syntax, the sections are read, and the main circuit
// is parsed again to check its gates against them. Then stream() replays
// it, gate by gate.
void AsciiParser::check_streamed() {
  check_utf8();
  circuits_.emplace_back();
  if (!next_content_line(false)) fail_at_end("\"Inputs: \"");
  main_start_ = static_cast<std::size_t>(p_ - text_.data());
  main_start_line_ = line_ - 1;
  main_mode_ = MainMode::Parse;
  read_circuit(circuits_.front());
  while (next_content_line(false)) read_section();
  main_mode_ = MainMode::Check;
  reread_main();
  for (std::size_t i = 1; i < circuits_.size(); ++i) check_circuit(circuits_[i]);
  // The definitions take the sections' gates; their wire lists and
  // arities stay, since every run of the stream resolves calls against
  // them again.
  for (std::size_t i = 1; i < circuits_.size(); ++i) {
    PendingCircuit& c = circuits_[i];
    PendingCircuit body;
    body.id = c.id;
    body.controllable = c.controllable;
    body.input_wires = c.input_wires;
    body.inputs = c.inputs;
    body.output_wires = c.output_wires;
    body.outputs = c.outputs;
    body.max_wire = c.max_wire;
    body.gates = std::move(c.gates);
    std::vector<std::size_t>().swap(c.gate_lines);
    std::vector<bool>().swap(c.marks);
    section_order_.push_back(c.id);
    definitions_.emplace_back(make_definition(body));
  }
}

// After check_streamed: defines every subroutine in the order of the
// sections, then writes the main circuit's gates as they are parsed again.
DBResult<Unit> AsciiParser::stream(ReadWriteConsumer& consumer) {
  for (std::size_t i = 0; i < section_order_.size(); ++i)
    consumer.subroutine(section_order_[i], definitions_[i]);
  main_mode_ = MainMode::Emit;
  consumer_ = &consumer;
  reread_main();
  consumer_ = nullptr;
  const PendingCircuit& c = circuits_.front();
  return DBResult<Unit>{c.outputs, c.max_wire + 1, Unit{}};
}

// ------------------------------------------------------- streamed main

bool AsciiParser::streamed_main(const PendingCircuit& c) const {
  return main_mode_ != MainMode::Held && &c == &circuits_.front();
}

// The gate just parsed in the streamed main circuit: checked in the check
// pass, handed on in the emitting pass, and dropped.
void AsciiParser::pass_main_gate(PendingCircuit& c) {
  Gate& g = c.gates.back();
  if (main_mode_ == MainMode::Check) {
    check_gate(c, *main_check_, main_marks_, g, c.gate_lines.back());
  } else if (main_mode_ == MainMode::Emit) {
    // Checked already: a call only takes its arities from its section.
    if (auto* call = std::get_if<Subroutine>(&g))
      resolve_call(*call, c.gate_lines.back());
    consumer_->write(g);
  }
  c.gates.clear();
  c.gate_lines.clear();
  c.marks.clear();
  main_marks_ = 0;
}

// Parses the main circuit again from its "Inputs:" line.
void AsciiParser::reread_main() {
  pos_ = main_start_;
  line_ = main_start_line_;
  circuits_.front().max_wire = -1;
  next_line();
  read_circuit(circuits_.front());
}

}  // namespace ascii_detail

DBCircuit<Unit> ascii_dbcircuit(std::string_view text, const ErrMsgFn& errmsg) {
  auto reader = std::make_shared<ascii_detail::AsciiParser>(text, errmsg);
  reader->check_streamed();
  Arity inputs = reader->main_inputs();
  return {std::move(inputs),
          [reader](ReadWriteConsumer& consumer) { return reader->stream(consumer); }};
}

DBCircuit<Unit> dbcircuit_of_ascii_document(AsciiDocument document) {
  auto doc = std::make_shared<const AsciiDocument>(std::move(document));
  Arity inputs = doc->circuit.circuit.inputs;
  return {std::move(inputs), [doc](ReadWriteConsumer& consumer) {
            for (const BoxId& id : doc->section_order)
              consumer.subroutine(id, doc->circuit.subroutines.at(id));
            const Circuit& main = doc->circuit.circuit;
            for (const Gate& g : main.gates) consumer.write(g);
            return DBResult<Unit>{main.outputs, main.wire_count, Unit{}};
          }};
}

}  // namespace zemble
