// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ownership helpers for GMime and GLib objects. Private to extract/mime: no
// header outside this folder includes it, so no core interface names a
// GMime type.

#include <memory>
#include <utility>

#include <glib.h>
#include <gmime/gmime.h>

namespace pw::extract::mime {

/// Initialises GMime once for the whole process; every later call does
/// nothing. Safe from any thread. GMime is never shut down: it lives as long
/// as the process.
void InitGMime();

/// Owns one reference to a GObject (any GMime object) and drops it with
/// g_object_unref. There is no constructor from a bare pointer: the caller
/// says whether the reference is handed over (`Adopt`, "transfer full") or
/// only lent (`Borrow`, "transfer none"), so a borrowed object is never
/// unreferenced by mistake.
template <class T>
class GObjectPtr {
public:
  GObjectPtr() = default;

  /// Takes over the reference the caller holds (a GMime `_new` or
  /// `_construct` result). A null pointer gives an empty GObjectPtr.
  static GObjectPtr Adopt(T* object) { return GObjectPtr(object); }

  /// Adds a reference of its own to an object owned elsewhere (a GMime
  /// getter result). A null pointer gives an empty GObjectPtr.
  static GObjectPtr Borrow(T* object) {
    if (object != nullptr) {
      g_object_ref(object);
    }
    return GObjectPtr(object);
  }

  GObjectPtr(const GObjectPtr& other) : GObjectPtr(Borrow(other.m_object)) {}
  GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~GObjectPtr() {
    if (m_object != nullptr) {
      g_object_unref(m_object);
    }
  }

  /// The object, still owned by this pointer; null when empty.
  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

private:
  explicit GObjectPtr(T* object) : m_object(object) {}

  T* m_object = nullptr;
};

/// Deleter for memory GLib hands over with "free with g_free".
struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};

/// A GLib string owned by the caller.
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

} // namespace pw::extract::mime
