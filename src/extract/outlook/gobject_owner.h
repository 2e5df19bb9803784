// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ownership of GLib and libgsf objects inside src/extract/outlook. Private
// to this folder: the public header names no GLib type.

#include <memory>
#include <string>

#include <glib-object.h>

namespace pw::extract::outlook {

/// Drops one GObject reference.
struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};

/// Owns one reference to a GObject (a GsfInput, GsfInfile, GsfOutput...).
/// Built only from a pointer the caller owns ("transfer full": every libgsf
/// `_new` and `child_by_*` result); a null pointer gives an empty owner.
template <class T>
using GObjectOwner = std::unique_ptr<T, GObjectUnref>;

/// Frees a GError.
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

/// Owns a GError a libgsf call reported.
using GErrorOwner = std::unique_ptr<GError, GErrorFree>;

/// The text of a reported GError, or `fallback` when there is none.
inline std::string ErrorText(const GErrorOwner& error, const std::string& fallback) {
  return error && error->message != nullptr ? std::string(error->message) : fallback;
}

/// Initialises libgsf once for the whole process; later calls do nothing.
/// Safe from any thread. libgsf is never shut down.
void InitGsf();

} // namespace pw::extract::outlook
