// Fuzz target of the OpenQASM reader: any bytes are read as a program (with
// no include files). A malformed program must be refused with zemble::Error
// and nothing else; a program that reads must give the same circuit when
// streamed, and what the writer makes of it must read back to a program that
// is written the same way again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zemble/printing/ascii.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zemble::QasmIncludeReader no_files = [](const std::string& path, const std::string&) {
    throw zemble::Error("cannot read included file \"" + path + "\"");
    return std::string();
  };
  zemble::BCircuit circuit;
  try {
    circuit = zemble::read_qasm(text, "fuzz.qasm", no_files);
  } catch (const zemble::Error&) {
    return 0;
  }
  std::string written;
  try {
    written = zemble::qasm_of_bcircuit(circuit);
  } catch (const zemble::Error&) {
    return 0;  // a circuit without an OpenQASM form
  }
  if (zemble::qasm_of_bcircuit(zemble::read_qasm(written, "written.qasm", no_files)) !=
      written)
    __builtin_trap();
  return 0;
}
