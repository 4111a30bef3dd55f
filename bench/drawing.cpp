// Drawing big circuits: a random circuit of 10^4, 10^5 and 10^6 gates of
// every kind on 64 wires, laid out and drawn into a document, and the
// document written as PDF and as PostScript; unfolded, and folded to pages
// that fit A4 and US letter landscape. Besides the time, each run reports
// the peak of heap memory it needed per gate (counted by counting_alloc.hpp)
// and the bytes written per gate. Beside them, the same circuit printed as
// ASCII and drawn as PDF one after the other, to compare the two, from the
// held circuit and from its ASCII document as the zemble-print tool reads it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <streambuf>

#include "counting_alloc.hpp"
#include "counting_buf.hpp"
#include "discard_buf.hpp"
#include "random_circuit.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/ascii/stream_reader.hpp"
#include "zemble/drawing/pages.hpp"
#include "zemble/printing/formats.hpp"

using namespace zemble;

namespace {

constexpr Wire wire_total = 64;

const BCircuit& circuit(int gates) {
  static std::map<int, BCircuit> made;
  auto it = made.find(gates);
  if (it == made.end())
    it = made.emplace(gates, bench::random_circuit(gates, wire_total)).first;
  return it->second;
}

// Runs `work` on the circuit of state.range(0) gates and reports the time
// per gate and the peak heap growth per gate over what was live before.
template <class Work>
void measure(benchmark::State& state, Work work) {
  const int gates = static_cast<int>(state.range(0));
  const BCircuit& bc = circuit(gates);
  std::size_t peak = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const bench::heap::Measure heap;
    bytes = work(bc);
    peak = static_cast<std::size_t>(heap.peak());
  }
  state.counters["gates/s"] = benchmark::Counter(
      static_cast<double>(gates) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["peak heap/gate"] = static_cast<double>(peak) / gates;
  if (bytes) state.counters["bytes/gate"] = static_cast<double>(bytes) / gates;
}

// The document alone; "bytes/gate" is the heap the finished document holds.
template <class Folding>
void BM_DrawDocument(benchmark::State& state) {
  measure(state, [](const BCircuit& bc) {
    const bench::heap::Measure heap;
    render::Document doc = render_bcircuit(pdf(), bc, Folding{});
    benchmark::DoNotOptimize(doc.data());
    return static_cast<std::size_t>(heap.held());
  });
}

// Drawing and writing, as print_bcircuit_format does; "bytes/gate" is the
// size of the file.
template <const FormatStyle& (*Style)(), class Folding = NoFold>
void BM_DrawAndWrite(benchmark::State& state) {
  measure(state, [](const BCircuit& bc) {
    bench::CountingBuf buf;
    std::ostream out(&buf);
    print_bcircuit_format(Style(), Folding{}, bc, out);
    return buf.received;
  });
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Runs print_ascii(out) then print_pdf(out) each time, both onto the same
// kind of stream (one that copies into a buffer and discards it, as
// bench/ascii_print does), and reports the processor time of each per run
// and how many times the printing's time the drawing takes ("pdf/ascii").
template <class Ascii, class Pdf>
void pdf_against_ascii(benchmark::State& state, Ascii print_ascii, Pdf print_pdf) {
  bench::DiscardBuf buf;
  std::ostream out(&buf);
  double ascii = 0, drawing = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    print_ascii(out);
    out.flush();
    const double t1 = cpu_seconds();
    print_pdf(out);
    out.flush();
    const double t2 = cpu_seconds();
    ascii += t1 - t0;
    drawing += t2 - t1;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["ascii ms"] = 1e3 * ascii / runs;
  state.counters["pdf ms"] = 1e3 * drawing / runs;
  state.counters["pdf/ascii"] = drawing / ascii;
}

// The held circuit printed as ASCII, then drawn and written as PDF.
void BM_PdfAgainstAscii(benchmark::State& state) {
  const BCircuit& bc = circuit(static_cast<int>(state.range(0)));
  pdf_against_ascii(
      state, [&](std::ostream& out) { write_ascii_bcircuit(out, bc); },
      [&](std::ostream& out) { print_bcircuit_format(pdf(), NoFold{}, bc, out); });
}

// As zemble-print runs them: an ASCII document (made once) read as a checked
// stream and printed as ASCII, then read the same way and drawn as PDF. The
// document holds the gates of the random circuit that a circuit can have,
// about a quarter of them ("gates").
void BM_DocumentToPdfAgainstAscii(benchmark::State& state) {
  const BCircuit bc = bench::possible(
      bench::random_circuit(static_cast<int>(state.range(0)), wire_total));
  std::ostringstream document;
  write_ascii_bcircuit(document, bc);
  const std::string text = std::move(document).str();
  pdf_against_ascii(
      state,
      [&](std::ostream& out) {
        print_dbcircuit(ASCII{}, errmsg_identity(), ascii_dbcircuit(text), out);
      },
      [&](std::ostream& out) {
        print_dbcircuit(PDF{}, errmsg_identity(), ascii_dbcircuit(text), out);
      });
  state.counters["document MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["gates"] = static_cast<double>(bc.circuit.gates.size());
}

}  // namespace

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_DrawDocument<NoFold>)->Name("BM_DrawDocument")->Apply(sizes);
BENCHMARK(BM_DrawDocument<FoldToPaper>)->Name("BM_DrawDocumentFolded")->Apply(sizes);
BENCHMARK(BM_DrawAndWrite<pdf>)->Name("BM_DrawAndWritePdf")->Apply(sizes);
BENCHMARK(BM_DrawAndWrite<pdf, FoldToPaper>)
    ->Name("BM_DrawAndWritePdfFolded")
    ->Apply(sizes);
BENCHMARK(BM_DrawAndWrite<ps>)->Name("BM_DrawAndWritePs")->Apply(sizes);
BENCHMARK(BM_DrawAndWrite<ps, FoldToPaper>)
    ->Name("BM_DrawAndWritePsFolded")
    ->Apply(sizes);

BENCHMARK(BM_PdfAgainstAscii)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentToPdfAgainstAscii)
    ->Arg(400'000)
    ->Arg(4'000'000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
