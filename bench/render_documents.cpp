// Speed of the document writers: a page of 10^6 drawing steps (lines, boxes
// and texts, as a circuit drawing has them) written as PDF and as PostScript
// to a stream that counts and discards the bytes, and as a string in memory.
// Counters: output size, bytes per step, steps per second, and the peak
// resident memory of the process (the document itself is about 100 MB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <ostream>

#include "counting_buf.hpp"
#include "zemble/render/pdf.hpp"
#include "zemble/render/ps.hpp"

using namespace zemble::render;

namespace {

constexpr std::size_t step_total = 1'000'000;

// Six steps per round: a stroked line, a filled and outlined box, a text.
const Document& document() {
  static const Document doc = [] {
    Drawing d{Scale{10, 10}, Translate{2.5, 1}, SetLineWidth{0.02}};
    for (std::size_t i = 0; d.size() < step_total; ++i) {
      double x = static_cast<double>(i % 10000) * 1.5;
      double y = static_cast<double>(i / 10000 % 64);
      d.push_back(Moveto{x - 0.75, y});
      d.push_back(Lineto{x + 0.75, y});
      d.push_back(Stroke{});
      d.push_back(Rectangle{x - 0.4, y - 0.4, 0.8, 0.8});
      d.push_back(FillStroke{white});
      d.push_back(TextBox{Alignment::Center,
                          {BaseFont::TimesRoman, 0.5},
                          black,
                          x - 0.4,
                          y,
                          x + 0.4,
                          y,
                          0.25,
                          i % 2 ? "H" : "R(0.25)"});
    }
    d.resize(step_total);
    return newpage(15000 * 10.0, 660, std::move(d));
  }();
  return doc;
}

double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void report(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bytes/step"] = static_cast<double>(bytes) / step_total;
  state.counters["steps/s"] = benchmark::Counter(
      static_cast<double>(step_total) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

template <void (*Write)(std::ostream&, const Custom&, const Document&)>
void BM_Stream(benchmark::State& state) {
  const Document& doc = document();
  std::size_t bytes = 0;
  for (auto _ : state) {
    zemble::bench::CountingBuf buf;
    std::ostream out(&buf);
    Write(out, custom(), doc);
    bytes = buf.received;
  }
  report(state, bytes);
}

template <std::string (*Make)(const Custom&, const Document&)>
void BM_String(benchmark::State& state) {
  const Document& doc = document();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string s = Make(custom(), doc);
    bytes = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  report(state, bytes);
}

}  // namespace

BENCHMARK(BM_Stream<write_pdf>)->Name("WritePdf")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream<write_ps>)->Name("WritePs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_String<document_to_pdf>)
    ->Name("DocumentToPdf")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_String<document_to_ps>)->Name("DocumentToPs")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
