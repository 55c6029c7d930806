// ComRef<T>: holds one reference to a card API object and releases it exactly once when
// the holder goes. Move-only, so a reference is never released twice or forgotten.
#pragma once

#include <utility>

template <typename T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over `object`'s reference (the one its creator or a query handed out).
  explicit ComRef(T* object) : object_(object) {}
  ~ComRef() { reset(); }

  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // The address to pass as an out-parameter; drops what was held first.
  T** put() {
    reset();
    return &object_;
  }

  // Hands the reference over to the caller, who releases it from now on.
  T* release() { return std::exchange(object_, nullptr); }

  void reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }

 private:
  T* object_ = nullptr;
};
