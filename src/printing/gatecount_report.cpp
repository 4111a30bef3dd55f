// The gate count report. Each section is rendered into a string and written
// and flushed before the next one is computed, so that when a later
// computation fails everything before it is already out.
#include <algorithm>
#include <ios>
#include <utility>
#include <vector>

#include "zemble/core/output.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/printing/gatecount.hpp"

namespace zemble {

namespace {

void emit(std::ostream& out, const std::string& text) {
  write_output(out, text, "gate count report");
}

// The count lines of a list: counts right-aligned in a field as wide as the
// largest count has digits, at least 5. Given to `sink` a piece of about
// 64 KiB at a time, so that a count of millions of keys is never held as
// text all at once.
template <class Sink>
void count_lines(const GatecountList& counts, Sink&& sink) {
  const GateTally* largest = nullptr;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (!largest || counts.count(i) > *largest) largest = &counts.count(i);
  // The digits of the largest count, without a sign; a longer text (a
  // negative count) is never cut.
  std::size_t width = 5;
  if (largest) {
    const std::string text = largest->text();
    width = std::max(width, text.size() - (text[0] == '-' ? 1 : 0));
  }
  std::string out;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const std::string digits = counts.count(i).text();
    out.append(width - std::min(width, digits.size()), ' ');
    out += digits;
    out += ": ";
    out += utf8_sanitize(string_of_gatetype(counts.key(i)));
    out += '\n';
    if (out.size() >= 65536) {
      sink(out);
      out.clear();
    }
  }
  if (!out.empty()) sink(out);
}

void write_count_lines(std::ostream& out, const GatecountList& counts) {
  count_lines(counts, [&](const std::string& piece) { emit(out, piece); });
}

// The "Total gates", "Inputs" and "Outputs" lines.
std::string totals(const GatecountList& counts, std::size_t inputs, std::size_t outputs) {
  GateTally sum;
  for (std::size_t i = 0; i < counts.size(); ++i) sum += counts.count(i);
  return "Total gates: " + sum.text() +
         "\nInputs: " + int_text(static_cast<std::int64_t>(inputs)) +
         "\nOutputs: " + int_text(static_cast<std::int64_t>(outputs)) + "\n";
}

std::string qubits_line(const std::string& n) { return "Qubits in circuit: " + n + "\n"; }

// The counts of a program read from OpenQASM, its statements apart from the
// reader's bookkeeping gates.
std::pair<GatecountList, GatecountList> split_program(const GatecountList& counts) {
  std::pair<GatecountList, GatecountList> out;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const Gatetype key = counts.key(i);
    (qasm_bookkeeping_key(key) ? out.second : out.first).push_back(key, counts.count(i));
  }
  return out;
}

// The count lines and totals of a circuit; of a program read from OpenQASM
// (`program`), those of its statements: the bookkeeping gates are given back,
// to be written after the section.
GatecountList write_counts(std::ostream& out, const GatecountList& counts,
                           std::size_t inputs, std::size_t outputs, bool program) {
  if (!program) {
    write_count_lines(out, counts);
    emit(out, totals(counts, inputs, outputs));
    return {};
  }
  auto [statements, bookkeeping] = split_program(counts);
  write_count_lines(out, statements);
  emit(out, totals(statements, inputs, outputs));
  return std::move(bookkeeping);
}

void write_bookkeeping(std::ostream& out, const GatecountList& bookkeeping) {
  if (bookkeeping.empty()) return;
  emit(out, "Bookkeeping gates of the OpenQASM reader (not in the total):\n");
  write_count_lines(out, bookkeeping);
}

void write_circuit_section(std::ostream& out, const GatecountList& counts,
                           std::size_t inputs, std::size_t outputs, const mpz_class& qubits,
                           bool program) {
  const GatecountList bookkeeping = write_counts(out, counts, inputs, outputs, program);
  emit(out, qubits_line(int_text(qubits)));
  write_bookkeeping(out, bookkeeping);
}

void write_circuit_section(std::ostream& out, const Circuit& c, bool program) {
  write_circuit_section(out, GatecountList(gatecount_of_circuit(c)), c.inputs.size(),
                        c.outputs.size(), c.wire_count, program);
}

void write_subroutine_section(std::ostream& out, const BoxId& id,
                              const TypedSubroutine& def) {
  emit(out, "Subroutine: " + str_text(id.name) + "\nShape: " + str_text(id.shape) + "\n");
  write_circuit_section(out, def.body.circuit, false);
}

// The whole report, given the writer of the main circuit's section and its
// numbers of inputs and outputs, the namespace, and the aggregated count and
// peak (computed only when the namespace is not empty, after the sections
// before them are written).
template <class Main, class Aggregated, class Peak>
void write_report(std::ostream& out, Main&& main_section, std::size_t inputs,
                  std::size_t outputs, bool program, const Namespace& subroutines,
                  Aggregated&& aggregated, Peak&& peak) {
  main_section();
  if (subroutines.empty()) return;
  for (const auto& [id, def] : subroutines) {
    emit(out, "\n");
    write_subroutine_section(out, id, *def);
  }
  emit(out, "\nAggregated gate count:\n");
  const GatecountList bookkeeping =
      write_counts(out, GatecountList(aggregated()), inputs, outputs, program);
  emit(out, qubits_line(int_text(peak())));
  write_bookkeeping(out, bookkeeping);
}

}  // namespace

void print_gatecount(const Gatecount& counts, std::ostream& out) {
  write_count_lines(out, GatecountList(counts));
}

void print_gatecounts_circuit(const Circuit& circuit, std::ostream& out) {
  write_circuit_section(out, circuit, declares_qasm_registers(circuit));
}

void print_gatecounts_subroutine(const BoxId& id, const TypedSubroutine& def,
                                 std::ostream& out) {
  write_subroutine_section(out, id, def);
}

void print_gatecounts_bcircuit(const BCircuit& circuit, std::ostream& out) {
  const Circuit& c = circuit.circuit;
  const bool program = declares_qasm_registers(c);
  write_report(
      out, [&] { write_circuit_section(out, c, program); }, c.inputs.size(),
      c.outputs.size(), program, circuit.subroutines,
      [&] { return aggregate_gatecounts_of_bcircuit(circuit); },
      [&] { return aggregate_maxwires_of_bcircuit(circuit); });
}

void print_gatecounts_dbcircuit(const ErrMsgFn& e, const DBCircuit<Unit>& circuit,
                                std::ostream& out) {
  GatecountRun run(errmsg_prefix("operation not permitted during gate count: ", e),
                   circuit.inputs);
  print_gatecounts_run(run, circuit.inputs.size(), circuit.stream(run), out);
}

void print_gatecounts_run(const GatecountRun& run, std::size_t inputs,
                          const DBResult<Unit>& result, std::ostream& out) {
  const std::size_t outputs = result.outputs.size();
  write_report(
      out,
      [&] {
        write_circuit_section(out, run.flat_count_list(), inputs, outputs,
                              mpz_class(result.wire_count), run.declares_qasm_registers());
      },
      inputs, outputs, run.declares_qasm_registers(), run.subroutines(), [&] { return run.aggregated_count(); },
      [&] { return run.aggregated_peak(); });
}

}  // namespace zemble
