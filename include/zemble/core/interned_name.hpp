// InternedName: the name of a gate in a record (QGate, QRot, CGate, CGateInv).
// A circuit holds millions of gates but only a handful of distinct names, so
// a record keeps a 4-byte number that stands for its name in a process-wide
// table of names, each stored once; the table never shrinks (a name, once
// seen, stays for the life of the process). Equal names have equal numbers.
//
// A InternedName reads as the const std::string it stands for: it converts to
// one, compares with strings (==, and <=> in the order of std::string), and
// offers the read-only string members circuit code uses. It is built
// implicitly from a string, a string_view or a C string, so `q.name = "H"`
// and `QGate{"H", ...}` read as before. Building one takes a lock (when the
// name is new or not); reading one takes none.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace zemble {

class InternedName {
 public:
  InternedName() noexcept = default;  // the empty name
  InternedName(std::string_view name) : id_(intern(name)) {}          // NOLINT: implicit
  InternedName(const std::string& name) : id_(intern(name)) {}        // NOLINT: implicit
  InternedName(const char* name) : id_(intern(std::string_view(name))) {}  // NOLINT

  const std::string& str() const noexcept { return lookup(id_); }
  InternedName& assign(std::string_view name) {
    id_ = intern(name);
    return *this;
  }
  operator const std::string&() const noexcept { return str(); }  // NOLINT
  operator std::string_view() const noexcept { return str(); }    // NOLINT

  const char* c_str() const noexcept { return str().c_str(); }
  const char* data() const noexcept { return str().data(); }
  std::size_t size() const noexcept { return str().size(); }
  std::size_t length() const noexcept { return str().size(); }
  bool empty() const noexcept { return id_ == 0; }
  std::string::const_iterator begin() const noexcept { return str().begin(); }
  std::string::const_iterator end() const noexcept { return str().end(); }
  char front() const noexcept { return str().front(); }
  char back() const noexcept { return str().back(); }
  char operator[](std::size_t i) const noexcept { return str()[i]; }
  std::string substr(std::size_t pos = 0, std::size_t n = std::string::npos) const {
    return str().substr(pos, n);
  }
  std::size_t find(std::string_view s, std::size_t pos = 0) const noexcept {
    return str().find(s, pos);
  }
  std::size_t find(char c, std::size_t pos = 0) const noexcept { return str().find(c, pos); }
  bool starts_with(std::string_view s) const noexcept { return str().starts_with(s); }
  bool ends_with(std::string_view s) const noexcept { return str().ends_with(s); }
  int compare(std::string_view s) const noexcept { return str().compare(s); }

  friend bool operator==(InternedName a, InternedName b) noexcept { return a.id_ == b.id_; }
  friend std::strong_ordering operator<=>(InternedName a, InternedName b) noexcept {
    if (a.id_ == b.id_) return std::strong_ordering::equal;
    return a.str().compare(b.str()) <=> 0;
  }
  friend bool operator==(InternedName a, std::string_view b) noexcept { return a.str() == b; }
  friend bool operator==(InternedName a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(InternedName a, const char* b) noexcept { return a.str() == b; }
  friend std::strong_ordering operator<=>(InternedName a, std::string_view b) noexcept {
    return a.str().compare(b) <=> 0;
  }
  friend std::strong_ordering operator<=>(InternedName a, const std::string& b) noexcept {
    return a.str().compare(b) <=> 0;
  }
  friend std::strong_ordering operator<=>(InternedName a, const char* b) noexcept {
    return a.str().compare(b) <=> 0;
  }

  friend std::string operator+(InternedName a, std::string_view b) {
    std::string s = a.str();
    s += b;
    return s;
  }
  friend std::string operator+(InternedName a, const char* b) { return a + std::string_view(b); }
  friend std::string operator+(InternedName a, const std::string& b) {
    return a + std::string_view(b);
  }
  friend std::string operator+(InternedName a, char b) { return a.str() + b; }
  friend std::string operator+(std::string_view a, InternedName b) {
    std::string s(a);
    s += b.str();
    return s;
  }
  friend std::string operator+(const char* a, InternedName b) { return std::string_view(a) + b; }
  friend std::string operator+(const std::string& a, InternedName b) {
    return std::string_view(a) + b;
  }
  friend std::string operator+(std::string&& a, InternedName b) {
    a += b.str();
    return std::move(a);
  }
  friend std::string operator+(char a, InternedName b) { return a + b.str(); }

  friend std::ostream& operator<<(std::ostream& out, InternedName name);

 private:
  static std::uint32_t intern(std::string_view name);
  static const std::string& lookup(std::uint32_t id) noexcept;

  std::uint32_t id_ = 0;
};

static_assert(sizeof(InternedName) == 4);

}  // namespace zemble

template <>
struct std::hash<zemble::InternedName> {
  std::size_t operator()(zemble::InternedName name) const noexcept {
    return std::hash<std::string_view>{}(name.str());
  }
};
