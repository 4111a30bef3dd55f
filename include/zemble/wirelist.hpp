// WireList: a short list of wires in a gate record (the generalized
// controls of QGate and QRot). Gates are held by the million and such a list
// is nearly always empty or one wire long, so it keeps one wire inline and
// goes to the heap only from the second on; it is 16 bytes, against 24 for a
// std::vector, and a one-wire list costs no allocation.
//
// It offers the part of the std::vector interface that circuit code uses
// (construction from braces, iterators or a std::vector; size, indexing,
// iteration, push_back, reserve, resize, clear; comparisons) and converts
// to a std::vector where one is needed.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace zemble {

using Wire = std::int64_t;

class WireList {
 public:
  using value_type = Wire;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = Wire&;
  using const_reference = const Wire&;
  using pointer = Wire*;
  using const_pointer = const Wire*;
  using iterator = Wire*;
  using const_iterator = const Wire*;

  WireList() noexcept : one_(0) {}
  WireList(std::initializer_list<Wire> wires) : WireList() {
    assign(wires.begin(), wires.end());
  }
  template <std::input_iterator It>
  WireList(It first, It last) : WireList() {
    assign(first, last);
  }
  explicit WireList(size_type n, Wire value = 0) : WireList() { resize(n, value); }
  WireList(const std::vector<Wire>& wires) : WireList() {  // NOLINT: implicit
    assign(wires.begin(), wires.end());
  }
  WireList(const WireList& other) : WireList() { assign(other.begin(), other.end()); }
  WireList(WireList&& other) noexcept
      : one_(other.one_), size_(other.size_), cap_(other.cap_) {
    other.one_ = 0;
    other.size_ = 0;
    other.cap_ = 1;
  }
  WireList& operator=(const WireList& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  WireList& operator=(WireList&& other) noexcept {
    if (this != &other) {
      release();
      one_ = other.one_;
      size_ = other.size_;
      cap_ = other.cap_;
      other.one_ = 0;
      other.size_ = 0;
      other.cap_ = 1;
    }
    return *this;
  }
  WireList& operator=(std::initializer_list<Wire> wires) {
    assign(wires.begin(), wires.end());
    return *this;
  }
  ~WireList() { release(); }

  // A copy as a std::vector.
  operator std::vector<Wire>() const { return std::vector<Wire>(begin(), end()); }
  std::vector<Wire> vector() const { return *this; }

  template <std::input_iterator It>
  void assign(It first, It last) {
    clear();
    if constexpr (std::forward_iterator<It>)
      reserve(static_cast<size_type>(std::distance(first, last)));
    for (; first != last; ++first) push_back(*first);
  }

  void assign(size_type n, Wire value) {
    clear();
    resize(n, value);
  }

  Wire* data() noexcept { return inline_() ? &one_ : heap_; }
  const Wire* data() const noexcept { return inline_() ? &one_ : heap_; }
  size_type size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_type capacity() const noexcept { return cap_; }

  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size_; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size_; }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  std::reverse_iterator<iterator> rbegin() noexcept {
    return std::reverse_iterator(end());
  }
  std::reverse_iterator<iterator> rend() noexcept {
    return std::reverse_iterator(begin());
  }
  std::reverse_iterator<const_iterator> rbegin() const noexcept {
    return std::reverse_iterator(end());
  }
  std::reverse_iterator<const_iterator> rend() const noexcept {
    return std::reverse_iterator(begin());
  }

  Wire& operator[](size_type i) noexcept { return data()[i]; }
  const Wire& operator[](size_type i) const noexcept { return data()[i]; }
  Wire& at(size_type i) {
    if (i >= size_) throw std::out_of_range("WireList::at");
    return data()[i];
  }
  const Wire& at(size_type i) const {
    if (i >= size_) throw std::out_of_range("WireList::at");
    return data()[i];
  }
  Wire& front() noexcept { return data()[0]; }
  const Wire& front() const noexcept { return data()[0]; }
  Wire& back() noexcept { return data()[size_ - 1]; }
  const Wire& back() const noexcept { return data()[size_ - 1]; }

  void reserve(size_type n) {
    if (n <= cap_) return;
    if (n > UINT32_MAX) throw std::length_error("WireList: too many wires");
    Wire* p = new Wire[n];
    std::memcpy(p, data(), size_ * sizeof(Wire));
    release();
    heap_ = p;
    cap_ = static_cast<std::uint32_t>(n);
  }
  void push_back(Wire w) {
    if (size_ == cap_) reserve(cap_ < 4 ? 4 : 2 * static_cast<size_type>(cap_));
    data()[size_++] = w;
  }
  Wire& emplace_back(Wire w) {
    push_back(w);
    return back();
  }
  void pop_back() noexcept { --size_; }
  void clear() noexcept { size_ = 0; }
  void resize(size_type n, Wire value = 0) {
    reserve(n);
    for (size_type i = size_; i < n; ++i) data()[i] = value;
    size_ = static_cast<std::uint32_t>(n);
  }
  template <std::input_iterator It>
  iterator insert(const_iterator pos, It first, It last) {
    std::vector<Wire> copy(begin(), end());
    const auto at = pos - begin();
    copy.insert(copy.begin() + at, first, last);
    assign(copy.begin(), copy.end());
    return begin() + at;
  }

  friend bool operator==(const WireList& a, const WireList& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend std::strong_ordering operator<=>(const WireList& a, const WireList& b) noexcept {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const WireList& a, const std::vector<Wire>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  bool inline_() const noexcept { return cap_ == 1; }
  void release() noexcept {
    if (!inline_()) delete[] heap_;
    one_ = 0;
    cap_ = 1;
  }

  union {
    Wire one_;    // the one wire kept inline (capacity 1)
    Wire* heap_;  // the wires on the heap (capacity above 1)
  };
  std::uint32_t size_ = 0;
  std::uint32_t cap_ = 1;
};

static_assert(sizeof(WireList) == 16);

}  // namespace zemble
