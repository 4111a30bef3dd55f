// CompactList<T>: the list type of the gate records (targets, controls,
// anchors, inputs, the wires of a call, comment labels). Gates are held by
// the million, so the list is one pointer (8 bytes, against 24 for a
// std::vector): an empty list holds nothing, and a non-empty one keeps its
// size and capacity in front of its elements, in one heap block. A list built
// from a known range (braces, iterators, a std::vector, a copy) allocates
// exactly its size; push_back grows the block geometrically.
//
// It offers the part of the std::vector interface that circuit code uses
// (construction from braces, iterators, a count or a std::vector; size,
// indexing, iteration, front/back, data, push_back/emplace_back, insert,
// erase, reserve, resize, clear; == and <=>) and converts to a std::vector
// where one is needed. Iterators are plain pointers; like a std::vector's,
// they are invalidated by any change of the size beyond the capacity.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zemble {

template <class T>
class CompactList {
  static_assert(alignof(T) <= 8, "CompactList keeps its elements 8-byte aligned");

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  CompactList() noexcept = default;
  CompactList(std::initializer_list<T> items) { append_copies(items.begin(), items.end()); }
  template <std::input_iterator It>
  CompactList(It first, It last) {
    append_copies(first, last);
  }
  explicit CompactList(size_type n) { resize(n); }
  CompactList(size_type n, const T& value) { resize(n, value); }
  CompactList(const std::vector<T>& items) {  // NOLINT: implicit, as the vector it replaces
    append_copies(items.begin(), items.end());
  }
  CompactList(const CompactList& other) { append_copies(other.begin(), other.end()); }
  CompactList(CompactList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  CompactList& operator=(const CompactList& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  CompactList& operator=(CompactList&& other) noexcept {
    CompactList taken(std::move(other));
    swap(taken);
    return *this;
  }
  CompactList& operator=(std::initializer_list<T> items) {
    assign(items.begin(), items.end());
    return *this;
  }
  ~CompactList() { release(); }

  // A copy as a std::vector.
  operator std::vector<T>() const { return std::vector<T>(begin(), end()); }  // NOLINT
  std::vector<T> vector() const { return *this; }

  void swap(CompactList& other) noexcept { std::swap(block_, other.block_); }
  friend void swap(CompactList& a, CompactList& b) noexcept { a.swap(b); }

  // As for a std::vector, the new elements must not come from this list. A
  // list refilled within its capacity keeps its block (the builder refills
  // the same records gate after gate).
  template <std::input_iterator It>
  void assign(It first, It last) {
    if constexpr (std::forward_iterator<It>) {
      if (static_cast<size_type>(std::distance(first, last)) <= capacity()) {
        clear();
        append_copies(first, last);
        return;
      }
    }
    CompactList copy(first, last);
    swap(copy);
  }
  void assign(size_type n, const T& value) {
    if (n <= capacity()) {
      const T copy = value;
      clear();
      resize(n, copy);
      return;
    }
    CompactList copy(n, value);
    swap(copy);
  }
  void assign(std::initializer_list<T> items) { assign(items.begin(), items.end()); }

  T* data() noexcept { return block_ ? elements(block_) : nullptr; }
  const T* data() const noexcept { return block_ ? elements(block_) : nullptr; }
  size_type size() const noexcept { return block_ ? block_->size : 0; }
  bool empty() const noexcept { return size() == 0; }
  size_type capacity() const noexcept { return block_ ? block_->capacity : 0; }
  size_type max_size() const noexcept { return UINT32_MAX; }

  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size(); }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  T& operator[](size_type i) noexcept { return data()[i]; }
  const T& operator[](size_type i) const noexcept { return data()[i]; }
  T& at(size_type i) {
    if (i >= size()) throw std::out_of_range("CompactList::at");
    return data()[i];
  }
  const T& at(size_type i) const {
    if (i >= size()) throw std::out_of_range("CompactList::at");
    return data()[i];
  }
  T& front() noexcept { return data()[0]; }
  const T& front() const noexcept { return data()[0]; }
  T& back() noexcept { return data()[size() - 1]; }
  const T& back() const noexcept { return data()[size() - 1]; }

  void reserve(size_type n) {
    if (n <= capacity()) return;
    if (n > max_size()) throw std::length_error("CompactList: too many elements");
    Block* fresh = allocate(n);
    const size_type count = size();
    if (count > 0) {
      std::uninitialized_move(begin(), end(), elements(fresh));
      fresh->size = static_cast<std::uint32_t>(count);
    }
    release();
    block_ = fresh;
  }
  void shrink_to_fit() {
    if (capacity() == size()) return;
    CompactList copy(std::make_move_iterator(begin()), std::make_move_iterator(end()));
    swap(copy);
  }

  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size() == capacity()) {
      // The new element may refer into this list: build it before growing.
      T item(std::forward<Args>(args)...);
      grow_for(size() + 1);
      ::new (static_cast<void*>(end())) T(std::move(item));
    } else {
      ::new (static_cast<void*>(end())) T(std::forward<Args>(args)...);
    }
    ++block_->size;
    return back();
  }
  void pop_back() noexcept {
    std::destroy_at(&back());
    --block_->size;
  }
  void clear() noexcept {
    if (block_ == nullptr) return;
    std::destroy(begin(), end());
    block_->size = 0;
  }
  void resize(size_type n) { resize_with(n, [](T* p) { ::new (static_cast<void*>(p)) T(); }); }
  void resize(size_type n, const T& value) {
    const T copy = value;
    resize_with(n, [&copy](T* p) { ::new (static_cast<void*>(p)) T(copy); });
  }

  iterator insert(const_iterator pos, const T& value) { return insert(pos, &value, &value + 1); }
  iterator insert(const_iterator pos, T&& value) {
    return emplace(pos, std::move(value));
  }
  iterator insert(const_iterator pos, size_type n, const T& value) {
    const std::vector<T> items(n, value);
    return insert(pos, items.begin(), items.end());
  }
  iterator insert(const_iterator pos, std::initializer_list<T> items) {
    return insert(pos, items.begin(), items.end());
  }
  // Appends the new elements (copied first, so that they may come from this
  // list) and rotates them into place.
  template <std::input_iterator It>
  iterator insert(const_iterator pos, It first, It last) {
    const auto at = pos - cbegin();
    std::vector<T> items(first, last);
    const auto old_size = static_cast<difference_type>(size());
    reserve(size() + items.size());
    for (T& item : items) emplace_back(std::move(item));
    std::rotate(begin() + at, begin() + old_size, end());
    return begin() + at;
  }
  template <class... Args>
  iterator emplace(const_iterator pos, Args&&... args) {
    const auto at = pos - cbegin();
    emplace_back(std::forward<Args>(args)...);
    std::rotate(begin() + at, end() - 1, end());
    return begin() + at;
  }

  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const auto at = first - cbegin();
    const auto count = last - first;
    if (count > 0) {
      iterator tail = std::move(begin() + at + count, end(), begin() + at);
      std::destroy(tail, end());
      block_->size -= static_cast<std::uint32_t>(count);
    }
    return begin() + at;
  }

  friend bool operator==(const CompactList& a, const CompactList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend auto operator<=>(const CompactList& a, const CompactList& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const CompactList& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // The heap block: its header, then `capacity` slots of T.
  struct Block {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  static constexpr std::size_t header = 8;
  static_assert(sizeof(Block) <= header);

  static T* elements(Block* b) noexcept {
    return std::launder(reinterpret_cast<T*>(reinterpret_cast<char*>(b) + header));
  }
  static const T* elements(const Block* b) noexcept {
    return std::launder(reinterpret_cast<const T*>(reinterpret_cast<const char*>(b) + header));
  }
  static Block* allocate(size_type n) {
    void* raw = ::operator new(header + n * sizeof(T));
    return ::new (raw) Block{0, static_cast<std::uint32_t>(n)};
  }
  void release() noexcept {
    if (block_ == nullptr) return;
    std::destroy(begin(), end());
    ::operator delete(block_);
    block_ = nullptr;
  }
  void grow_for(size_type n) {
    const size_type doubled = 2 * capacity();
    reserve(std::max<size_type>({n, doubled, 1}));
  }
  template <std::input_iterator It>
  void append_copies(It first, It last) {
    if constexpr (std::forward_iterator<It>) {
      const auto n = static_cast<size_type>(std::distance(first, last));
      if (n == 0) return;
      reserve(size() + n);
      std::uninitialized_copy(first, last, end());
      block_->size += static_cast<std::uint32_t>(n);
    } else {
      for (; first != last; ++first) emplace_back(*first);
    }
  }
  template <class Make>
  void resize_with(size_type n, Make make) {
    if (n <= size()) {
      erase(begin() + n, end());
      return;
    }
    reserve(n);
    while (size() < n) {
      make(end());
      ++block_->size;
    }
  }

  Block* block_ = nullptr;
};

}  // namespace zemble
