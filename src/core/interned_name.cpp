// The process-wide table of gate names behind InternedName. Names are stored in
// chunks that never move (chunk k holds 16 << k names), so a name is read by
// its number without a lock while other threads add names; adding one takes
// the table's lock.
#include "zemble/core/interned_name.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace zemble {

namespace {

constexpr std::size_t first_chunk = 16;
constexpr std::size_t chunk_total = 28;  // room for 16 * (2^28 - 1) names

struct NameTable {
  std::mutex lock;
  std::unordered_map<std::string_view, std::uint32_t> ids;  // views into the chunks
  std::array<std::atomic<std::string*>, chunk_total> chunks{};
  std::uint32_t count = 0;

  // The chunk and the slot of name number `id`.
  static std::pair<std::size_t, std::size_t> place(std::uint32_t id) noexcept {
    const std::size_t j = id / first_chunk + 1;
    const auto k = static_cast<std::size_t>(std::bit_width(j) - 1);
    return {k, id - first_chunk * ((std::size_t{1} << k) - 1)};
  }

  const std::string& at(std::uint32_t id) const noexcept {
    const auto [k, slot] = place(id);
    return chunks[k].load(std::memory_order_acquire)[slot];
  }

  std::uint32_t add(std::string_view name) {
    const std::lock_guard hold(lock);
    if (const auto found = ids.find(name); found != ids.end()) return found->second;
    const std::uint32_t id = count;
    const auto [k, slot] = place(id);
    if (k >= chunk_total) throw std::length_error("InternedName: too many distinct gate names");
    std::string* chunk = chunks[k].load(std::memory_order_relaxed);
    if (chunk == nullptr) {
      chunk = new std::string[first_chunk << k];
      chunks[k].store(chunk, std::memory_order_release);
    }
    chunk[slot] = std::string(name);
    ids.emplace(chunk[slot], id);
    ++count;
    return id;
  }

  NameTable() { add(""); }  // number 0, the default name
};

// Never destroyed: names stay readable while other statics are torn down.
NameTable& table() {
  static NameTable* const t = new NameTable();
  return *t;
}

}  // namespace

std::uint32_t InternedName::intern(std::string_view name) {
  if (name.empty()) return 0;
  // Each thread remembers the names it interned last, by hash, so that
  // naming gate after gate from a few names takes no lock.
  struct Seen {
    std::string name;
    std::uint32_t id = 0;
  };
  thread_local std::array<Seen, 64> seen;
  Seen& slot = seen[std::hash<std::string_view>{}(name) % seen.size()];
  if (slot.id != 0 && slot.name == name) return slot.id;
  const std::uint32_t id = table().add(name);
  slot.name.assign(name);
  slot.id = id;
  return id;
}

const std::string& InternedName::lookup(std::uint32_t id) noexcept { return table().at(id); }

std::ostream& operator<<(std::ostream& out, InternedName name) { return out << name.str(); }

}  // namespace zemble
