// Fuzz target of the OpenQASM reader: any bytes are read as a program (with
// no include files). A malformed program, or one whose constant expression
// is not a finite number, must be refused with zemble::Error and nothing
// else; the stream that counts read in one pass must meet the
// same error, or give the same circuit; and what the writer makes of a
// program must read back to the same gate counts and to a program that is
// written the same way again, and be written the same way when the writer
// takes the program as it is read.
//
// Gates applied to whole registers run once per element, so a few bytes can
// ask for a register of millions of qubits and then for millions of gates per
// statement: legitimate, but it would make each run take seconds and
// gigabytes. Inputs with a number above `largest_index` in brackets
// (a register size or an index) are therefore skipped.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "finite_parameters.hpp"
#include "zemble/analysis/gatecount.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/core/services.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/writer.hpp"

namespace {

constexpr unsigned largest_index = 64;

// True if some bracket, outside comments, opens on a number above
// `largest_index` (blanks and comments before the number are skipped).
bool has_big_bracket_number(std::string_view text) {
  std::string plain;  // the text with each comment turned into a blank
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      plain += ' ';
    } else if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 1;
      plain += ' ';
    } else {
      plain += text[i];
    }
  }
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] != '[') continue;
    std::size_t j = i + 1;
    while (j < plain.size() && std::isspace(static_cast<unsigned char>(plain[j]))) ++j;
    unsigned long long value = 0;
    for (; j < plain.size() && std::isdigit(static_cast<unsigned char>(plain[j])); ++j) {
      value = value * 10 + static_cast<unsigned>(plain[j] - '0');
      if (value > largest_index) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (has_big_bracket_number(text)) return 0;
  const zemble::QasmIncludeReader no_files = [](const std::string& path,
                                                const std::string&) {
    throw zemble::Error("cannot read included file \"" + path + "\"");
    return std::string();
  };
  zemble::BCircuit circuit;
  std::string error;
  try {
    circuit = zemble::read_qasm(text, "fuzz.qasm", no_files);
  } catch (const zemble::Error& e) {
    error = e.what();
  }
  // A stream expands a definition's bodies at its first call, and a read at
  // the end: a program that asks for too many bodies may be refused naming
  // another definition. Streams are compared with the checked stream's
  // error, and with read_qasm's circuit.
  std::string checked_error;
  try {
    zemble::qasm_dbcircuit(text, "fuzz.qasm", no_files);
  } catch (const zemble::Error& e) {
    checked_error = e.what();
  }
  zemble::BCircuit streamed;
  std::string stream_error;
  try {
    streamed = zemble::bcircuit_of_static_dbcircuit(
        zemble::errmsg_identity(),
        zemble::qasm_dbcircuit_one_pass(text, "fuzz.qasm", no_files));
  } catch (const zemble::Error& e) {
    stream_error = e.what();
  }
  if (stream_error != checked_error || stream_error.empty() != error.empty())
    __builtin_trap();
  if (!error.empty()) return 0;
  if (!fuzz::finite_parameters(circuit)) __builtin_trap();
  if (zemble::ascii_of_bcircuit(streamed) != zemble::ascii_of_bcircuit(circuit))
    __builtin_trap();
  std::string written;
  try {
    written = zemble::qasm_of_bcircuit(circuit);
  } catch (const zemble::Error&) {
    return 0;  // a circuit without an OpenQASM form
  }
  // What is written reads back to the same counts, and is written the same
  // way again.
  const zemble::BCircuit back = zemble::read_qasm(written, "written.qasm", no_files);
  if (zemble::aggregate_gatecounts_of_bcircuit(back) !=
      zemble::aggregate_gatecounts_of_bcircuit(circuit))
    __builtin_trap();
  if (zemble::qasm_of_bcircuit(back) != written) __builtin_trap();
  // Written as it is read again, without holding the circuit: the same text.
  std::ostringstream streamed_text;
  zemble::write_qasm_dbcircuit(streamed_text,
                               zemble::qasm_dbcircuit(text, "fuzz.qasm", no_files));
  if (streamed_text.str() != written) __builtin_trap();
  return 0;
}
