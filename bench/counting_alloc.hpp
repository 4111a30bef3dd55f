// Heap accounting for benchmarks that report memory: this header replaces the
// program's global operator new/delete so that every block is counted, live
// and at its peak. A block counts as the allocator's usable size plus one
// word of its header, so the figures approximate what the process really
// holds. Include it in exactly one source file of a benchmark program.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace zemble::bench::heap {

inline std::atomic<long long> live_bytes{0};
inline std::atomic<long long> peak_bytes{0};

inline long long block_bytes(void* p) {
  return static_cast<long long>(malloc_usable_size(p) + sizeof(std::size_t));
}

inline void* counted_alloc(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const long long now = live_bytes += block_bytes(p);
  long long peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

inline void counted_free(void* p) {
  if (p == nullptr) return;
  live_bytes -= block_bytes(p);
  std::free(p);
}

// Bytes live now.
inline long long live() { return live_bytes.load(); }

// Measures one piece of work: the heap it still holds when done and the
// peak it reached, both above what was live when the measure began.
class Measure {
 public:
  Measure() : before_(live_bytes.load()) { peak_bytes = before_; }
  long long held() const { return live_bytes.load() - before_; }
  long long peak() const { return peak_bytes.load() - before_; }

 private:
  long long before_;
};

}  // namespace zemble::bench::heap

void* operator new(std::size_t n) { return zemble::bench::heap::counted_alloc(n); }
void* operator new[](std::size_t n) { return zemble::bench::heap::counted_alloc(n); }
void operator delete(void* p) noexcept { zemble::bench::heap::counted_free(p); }
void operator delete[](void* p) noexcept { zemble::bench::heap::counted_free(p); }
void operator delete(void* p, std::size_t) noexcept {
  zemble::bench::heap::counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  zemble::bench::heap::counted_free(p);
}
