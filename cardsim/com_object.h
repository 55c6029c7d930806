// The reference-counting base of every object the simulated driver hands out, and a small
// owning pointer for the references the driver keeps itself.
//
// Promises COM discipline: an object starts with one reference for whoever receives it,
// AddRef adds one, Release returns the count left and deletes the object when it reaches
// zero. The count is atomic, so references may be taken and dropped on any thread.
#pragma once

#include <atomic>
#include <utility>

#include "decklink/decklink_api.h"

namespace cardsim {

template <class Interface>
class ComObject : public Interface {
 public:
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  // Virtual whether or not the interface ends with a destructor of its own, so Release
  // destroys the whole object; for interfaces without one this adds entries after the
  // interface's table, where the bridge never looks.
  virtual ~ComObject() = default;

  // The usual answer of an object that offers IUnknown and one interface of its own.
  HRESULT answerQuery(REFIID iid, const IID& own, void** object) {
    if (!object) return E_INVALIDARG;
    if (iid == IID_IUnknown || iid == own) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  // For objects whose interface has no identifier of its own: only IUnknown.
  HRESULT answerUnknownOnly(REFIID iid, void** object) {
    if (!object) return E_INVALIDARG;
    if (iid == IID_IUnknown) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// Holds one reference to a COM object and drops it on destruction.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes a new reference of its own.
  static ComRef share(T* object) {
    if (object) object->AddRef();
    return ComRef(object);
  }
  // Takes over a reference the caller already holds.
  static ComRef adopt(T* object) { return ComRef(object); }

  ComRef(const ComRef& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComRef() {
    if (object_) object_->Release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit ComRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace cardsim
