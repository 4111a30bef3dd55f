// Shared<T>: an immutable value of type T held behind a shared pointer.
// Copies share one payload and cost a reference count; nobody can change the
// payload through any copy (access is const only), so sharing is invisible:
// a Shared<T> behaves as a plain value of T that is cheap to copy. Equality
// compares the values (pointer identity is only a shortcut). To change a
// field, copy the value out, change the copy, and wrap it again:
//   SubroutineCall c = *call;  c.inverse = !c.inverse;  call = c;
#pragma once

#include <memory>
#include <utility>

namespace zemble {

template <class T>
class Shared {
 public:
  // The default value of T (one payload shared by all defaults).
  Shared() : p_(default_payload()) {}
  // Wraps a value; implicit, so a T is accepted wherever a Shared<T> is.
  Shared(T value) : p_(std::make_shared<T>(std::move(value))) {}  // NOLINT
  // Copies share; a "move" is a copy too, so no Shared<T> is ever empty.
  Shared(const Shared&) = default;
  Shared& operator=(const Shared&) = default;

  const T& operator*() const noexcept { return *p_; }
  const T* operator->() const noexcept { return p_.get(); }
  const T& value() const noexcept { return *p_; }

  friend bool operator==(const Shared& a, const Shared& b) {
    return a.p_ == b.p_ || *a.p_ == *b.p_;
  }

 private:
  static const std::shared_ptr<const T>& default_payload() {
    static const std::shared_ptr<const T> d = std::make_shared<T>();
    return d;
  }
  std::shared_ptr<const T> p_;
};

}  // namespace zemble
