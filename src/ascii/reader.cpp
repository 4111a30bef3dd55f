/*
 * Reads a complete ASCII circuit text into an AsciiDocument held in memory: the main circuit
 * first, then each following section as a subroutine definition, with every circuit checked before
 * the document is built. read_ascii_document and bcircuit_of_ascii each run one AsciiParser over
 * the whole text.
 */
#include "zemble/ascii/reader.hpp"

#include <utility>

#include "parser.hpp"

namespace zemble {

namespace ascii_detail {

AsciiDocument AsciiParser::read() {
  check_utf8();
  circuits_.emplace_back();
  if (!next_content_line(false)) fail_at_end("\"Inputs: \"");
  read_circuit(circuits_.back());
  while (next_content_line(false)) read_section();
  return resolve();
}

AsciiDocument AsciiParser::resolve() {
  for (auto& c : circuits_) check_circuit(c);
  AsciiDocument doc;
  // Entry 0 is the main circuit that read() pushed first; every later entry is a section.
  doc.circuit.circuit = finish(circuits_[0]);
  for (std::size_t i = 1; i < circuits_.size(); ++i) {
    PendingCircuit& c = circuits_[i];
    doc.section_order.push_back(c.id);
    TypedSubroutine def = make_definition(c);
    doc.circuit.subroutines.emplace(std::move(c.id), std::move(def));
  }
  return doc;
}

}  // namespace ascii_detail

AsciiDocument read_ascii_document(std::string_view text, const ErrMsgFn& errmsg) {
  return ascii_detail::AsciiParser(text, errmsg).read();
}

BCircuit bcircuit_of_ascii(std::string_view text, const ErrMsgFn& errmsg) {
  return read_ascii_document(text, errmsg).circuit;
}

}  // namespace zemble
