// The gate count report. Each section is rendered into a string and written
// and flushed before the next one is computed, so that when a later
// computation fails everything before it is already out.
#include <algorithm>
#include <ios>

#include "report_output.hpp"
#include "zemble/printing/gatecount.hpp"
#include "zemble/services.hpp"
#include "zemble/text.hpp"

namespace zemble {

namespace {

void emit(std::ostream& out, const std::string& text) {
  emit_section(out, text, "gate count report");
}

// The count lines of a map: counts right-aligned in a field as wide as the
// largest count has digits, at least 5; a longer text (a negative count)
// is never cut.
std::string count_lines(const Gatecount& counts) {
  std::vector<std::string> digits;
  digits.reserve(counts.size());
  const mpz_class* largest = nullptr;
  for (const auto& [key, c] : counts) {
    digits.push_back(int_text(c));
    if (!largest || c > *largest) largest = &c;
  }
  std::size_t width = 5;
  if (largest) {
    const std::string text = int_text(abs(*largest));
    width = std::max(width, text.size());
  }
  std::string out;
  auto d = digits.begin();
  for (const auto& [key, c] : counts) {
    out.append(width - std::min(width, d->size()), ' ');
    out += *d++;
    out += ": ";
    out += utf8_sanitize(string_of_gatetype(key));
    out += '\n';
  }
  return out;
}

mpz_class total(const Gatecount& counts) {
  mpz_class sum = 0;
  for (const auto& [key, c] : counts) sum += c;
  return sum;
}

// The "Total gates", "Inputs" and "Outputs" lines.
std::string totals(const Gatecount& counts, const Circuit& c) {
  return "Total gates: " + int_text(total(counts)) +
         "\nInputs: " + int_text(static_cast<std::int64_t>(c.inputs.size())) +
         "\nOutputs: " + int_text(static_cast<std::int64_t>(c.outputs.size())) + "\n";
}

std::string qubits_line(const std::string& n) { return "Qubits in circuit: " + n + "\n"; }

std::string circuit_section(const Circuit& c) {
  const Gatecount counts = gatecount_of_circuit(c);
  return count_lines(counts) + totals(counts, c) + qubits_line(int_text(c.wire_count));
}

std::string subroutine_section(const BoxId& id, const TypedSubroutine& def) {
  return "Subroutine: " + str_text(id.name) + "\nShape: " + str_text(id.shape) + "\n" +
         circuit_section(def.body.circuit);
}

}  // namespace

void print_gatecount(const Gatecount& counts, std::ostream& out) {
  emit(out, count_lines(counts));
}

void print_gatecounts_circuit(const Circuit& circuit, std::ostream& out) {
  emit(out, circuit_section(circuit));
}

void print_gatecounts_subroutine(const BoxId& id, const TypedSubroutine& def,
                                 std::ostream& out) {
  emit(out, subroutine_section(id, def));
}

void print_gatecounts_bcircuit(const BCircuit& circuit, std::ostream& out) {
  emit(out, circuit_section(circuit.circuit));
  if (circuit.subroutines.empty()) return;
  for (const auto& [id, def] : circuit.subroutines)
    emit(out, "\n" + subroutine_section(id, *def));
  emit(out, "\nAggregated gate count:\n");
  const Gatecount counts = aggregate_gatecounts_of_bcircuit(circuit);
  emit(out, count_lines(counts) + totals(counts, circuit.circuit));
  emit(out, qubits_line(int_text(aggregate_maxwires_of_bcircuit(circuit))));
}

void print_gatecounts_dbcircuit(const ErrMsgFn& e, const DBCircuit<Unit>& circuit,
                                std::ostream& out) {
  print_gatecounts_bcircuit(
      bcircuit_of_static_dbcircuit(
          errmsg_prefix("operation not permitted during gate count: ", e), circuit),
      out);
}

}  // namespace zemble
