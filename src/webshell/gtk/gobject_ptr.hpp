// Owning pointers for GLib and GObject values.
#pragma once

#include <glib-object.h>

#include <memory>

namespace webshell::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns.
template <class T>
GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}
// Adds a reference of its own.
template <class T>
GObjectPtr<T> retain(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GObjectPtr<T>(object);
}

struct GErrorFree {
    void operator()(GError* error) const {
        if (error != nullptr) g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer data) const { g_free(data); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const {
        if (bytes != nullptr) g_bytes_unref(bytes);
    }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

}  // namespace webshell::gtk
