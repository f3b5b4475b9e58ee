// Owning handles for every GLib and GObject value the backend touches, so that each is released
// once, on every path, and signal handlers never outlive the object that receives them.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>
#include <vector>

namespace webshell::gtk {

// A deleter that calls Free on a non-null pointer.
template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* p) const {
        if (p != nullptr) Free(p);
    }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, FreeWith<g_object_unref>>;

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

using GErrorPtr = std::unique_ptr<GError, FreeWith<g_error_free>>;
using GCharPtr = std::unique_ptr<gchar, FreeWith<g_free>>;
using GStrvPtr = std::unique_ptr<gchar*, FreeWith<g_strfreev>>;
using GBytesPtr = std::unique_ptr<GBytes, FreeWith<g_bytes_unref>>;
using GUriPtr = std::unique_ptr<GUri, FreeWith<g_uri_unref>>;
using GVariantPtr = std::unique_ptr<GVariant, FreeWith<g_variant_unref>>;
using GPtrArrayPtr = std::unique_ptr<GPtrArray, FreeWith<g_ptr_array_unref>>;

inline void free_string_and_text(GString* text) {
    g_string_free(text, TRUE);
}
using GStringPtr = std::unique_ptr<GString, FreeWith<free_string_and_text>>;

inline void free_object_list(GList* list) {
    g_list_free_full(list, g_object_unref);
}
// A list that holds a reference to each of its objects.
using GObjectListPtr = std::unique_ptr<GList, FreeWith<free_object_list>>;

// A floating or new variant, owned: floating references are sunk first.
inline GVariantPtr take_variant(GVariant* value) {
    return GVariantPtr(value != nullptr ? g_variant_ref_sink(value) : nullptr);
}

// For GError out parameters: `call(..., into(error))` leaves the error, if any, owned by error.
class ErrorOut {
  public:
    explicit ErrorOut(GErrorPtr& target) : target_(target) {}
    ~ErrorOut() { target_.reset(raw_); }
    ErrorOut(const ErrorOut&) = delete;
    ErrorOut& operator=(const ErrorOut&) = delete;
    operator GError**() { return &raw_; }  // NOLINT(google-explicit-constructor)

  private:
    GErrorPtr& target_;
    GError* raw_ = nullptr;
};
inline ErrorOut into(GErrorPtr& target) {
    return ErrorOut(target);
}

// The message of an error, or fallback when there is none.
inline const char* message_of(const GErrorPtr& error, const char* fallback = "unknown error") {
    return error ? error->message : fallback;
}

// Signal handlers connected to objects, disconnected when this goes (or at disconnect_all).
// Holds a reference to each object, so a handler can always be found again to disconnect it.
class SignalConnections {
  public:
    SignalConnections() = default;
    ~SignalConnections() { disconnect_all(); }
    SignalConnections(const SignalConnections&) = delete;
    SignalConnections& operator=(const SignalConnections&) = delete;

    template <class Callback>
    void connect(gpointer instance, const char* signal, Callback callback, gpointer data) {
        const gulong id = g_signal_connect(instance, signal, G_CALLBACK(callback), data);
        entries_.push_back({retain(G_OBJECT(instance)), id});
    }
    void disconnect_all() {
        for (auto& entry : entries_) g_signal_handler_disconnect(entry.instance.get(), entry.id);
        entries_.clear();
    }

  private:
    struct Entry {
        GObjectPtr<GObject> instance;
        gulong id;
    };
    std::vector<Entry> entries_;
};

}  // namespace webshell::gtk
