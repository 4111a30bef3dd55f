// The parser that the ASCII document reader and the streamed reader share:
// lines, tokens, gate lines, sections, and the checks of control marks,
// calls and wires. The reader holds the whole document (reader.cpp); the
// streamed reader holds the sections and one gate of the main circuit at a
// time (stream_reader.cpp). Not installed: the public entry points are in
// zemble/ascii/reader.hpp and zemble/ascii/stream_reader.hpp.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zemble/ascii/reader.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/core/validate.hpp"

namespace zemble::ascii_detail {

// One circuit of the document while it is read: the main circuit or the body
// of a subroutine section.
struct PendingCircuit {
  std::size_t header_line = 0;  // the "Subroutine:" line of a section
  BoxId id;
  ControllableFlag controllable = ControllableFlag::AllCtl;
  std::vector<Wire> input_wires;
  Arity inputs;
  std::vector<Gate> gates;
  std::vector<std::size_t> gate_lines;  // the line of each gate
  // Whether each control was marked "c", for every control of the gate list
  // in order; checked once the kinds of subroutine outputs are known.
  std::vector<bool> marks;
  std::vector<Wire> output_wires;
  Arity outputs;
  std::size_t outputs_line = 0;
  Wire max_wire = -1;
};

struct BoxIdHash {
  std::size_t operator()(const BoxId& id) const {
    const std::size_t h = std::hash<std::string>()(id.name);
    return h ^ (std::hash<std::string>()(id.shape) + 0x9e3779b97f4a7c15ull + (h << 6) +
                (h >> 2));
  }
};

// Reads one document, either whole (read, in reader.cpp) or as a stream
// (check_streamed, then stream for every run, in stream_reader.cpp).
class AsciiParser {
 public:
  AsciiParser(std::string_view text, const ErrMsgFn& errmsg)
      : text_(text), errmsg_(errmsg) {}

  AsciiDocument read();

  void check_streamed();
  DBResult<Unit> stream(ReadWriteConsumer& consumer);
  const Arity& main_inputs() const { return circuits_.front().inputs; }

 private:
  // ---------------------------------------------------------------- errors
  [[noreturn]] void fail_line(std::size_t line, const std::string& what) const;
  [[noreturn]] void fail(std::string_view expected) const;
  [[noreturn]] void fail_at_end(std::string_view expected) const;
  void check_utf8() const;

  // ---------------------------------------------------------------- lines
  bool next_line();
  std::size_t lines_before_outputs() const;
  bool next_content_line(bool in_gate_list);

  // ---------------------------------------------------------------- tokens
  bool at(std::string_view s) const;
  bool lit(std::string_view s);
  void expect(std::string_view s);
  void expect_end();
  Wire wire();
  bool bit();
  bool digits();
  double num();
  std::string str();
  std::vector<Wire> wires(std::string_view open, std::string_view separator,
                          std::string_view close);
  std::vector<Wire> wirelist();
  Controls controls();
  bool nocontrol();

  // ---------------------------------------------------------------- gates
  template <class G>
  G& fresh();
  template <class G>
  void named_gate_rest(G& g);
  void qgate();
  void qrot();
  void gphase();
  void cnot();
  void cgate();
  void cswap();
  template <class G>
  void wire_gate();
  template <class G>
  void valued_gate();
  void subroutine_call();
  void comment();
  void gate();

  // ---------------------------------------------------------------- circuits
  void arity_line(std::string_view header, std::vector<Wire>& ws, Arity& arity);
  void read_circuit(PendingCircuit& c);
  void read_section();

  // ------------------------------------------- streamed main (stream_reader.cpp)
  bool streamed_main(const PendingCircuit& c) const;
  void pass_main_gate(PendingCircuit& c);
  void reread_main();

  // ---------------------------------------------------------------- checks
  void resolve_call(Subroutine& resolved, std::size_t line) const;
  [[noreturn]] void fail_mark(std::size_t line, const Signed& s, bool marked) const;
  void check_circuit(PendingCircuit& c) const;
  void check_gate(const PendingCircuit& c, WireCheck& check, std::size_t& mark,
                  Gate& gate, std::size_t line) const;
  void check_outputs(const PendingCircuit& c, const WireCheck& check) const;

  // ---------------------------------------------------------------- results
  static Circuit finish(PendingCircuit& c);
  static TypedSubroutine make_definition(PendingCircuit& c);
  AsciiDocument resolve();  // reader.cpp

  std::string_view text_;
  ErrMsgFn errmsg_;
  std::size_t pos_ = 0;   // start of the next line in text_
  std::size_t line_ = 0;  // number of the current line, from 1
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  std::vector<PendingCircuit> circuits_;  // the main circuit, then the sections
  std::unordered_map<BoxId, std::size_t, BoxIdHash> sections_;
  PendingCircuit* current_ = nullptr;

  // How the main circuit is read: held whole (read), or one gate at a time,
  // first for its syntax, then checked, then checked and handed on.
  enum class MainMode { Held, Parse, Check, Emit };
  MainMode main_mode_ = MainMode::Held;
  std::size_t main_start_ = 0;       // offset of its "Inputs:" line
  std::size_t main_start_line_ = 0;  // the number of the line before it
  std::optional<WireCheck> main_check_;
  std::size_t main_marks_ = 0;
  ReadWriteConsumer* consumer_ = nullptr;
  std::vector<BoxId> section_order_;
  std::vector<SharedSubroutine> definitions_;
};

}  // namespace zemble::ascii_detail
