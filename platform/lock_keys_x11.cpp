// The lock keys from the X server's own indicator state (XKB), which every X server keeps
// whether or not a keyboard with LEDs is attached (Xvfb, remote desktops).
#include "platform/lock_keys.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
// The protocol header names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace {
// Replies from xcb are allocated with malloc and belong to the caller; this frees them on every
// return path, and free accepts the null of a failed request.
template <typename T> struct Freed {
    T* p;
    ~Freed() { std::free(p); }
};

// The 1 asks for an existing atom only, so an unknown name gives XCB_ATOM_NONE and is not created
// on the server.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    const Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(connection, cookie, nullptr)};
    return reply.p ? reply.p->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}
} // namespace

std::optional<LockKeyState> ReadXServerLockKeys() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return std::nullopt;
    // The extension and the indicators' names, once per connection.
    static xcb_connection_t* known = nullptr;
    static bool usable = false;
    static xcb_atom_t names[3] = {};
    // A failed setup is remembered as well: it is not tried again until the connection pointer
    // changes.
    if (known != connection) {
        known = connection;
        const Freed<xcb_xkb_use_extension_reply_t> use{xcb_xkb_use_extension_reply(
            connection,
            xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
            nullptr)};
        usable = use.p && use.p->supported;
        names[0] = Atom(connection, "Caps Lock");
        names[1] = Atom(connection, "Num Lock");
        names[2] = Atom(connection, "Scroll Lock");
    }
    if (!usable) return std::nullopt;
    xcb_xkb_get_named_indicator_cookie_t cookies[3];
    // All three requests go out before the first reply is awaited, so the calls share one round
    // trip.
    for (int i = 0; i < 3; ++i)
        cookies[i] = xcb_xkb_get_named_indicator(connection, XCB_XKB_ID_USE_CORE_KBD,
                                                 XCB_XKB_LED_CLASS_DFLT_XI_CLASS,
                                                 XCB_XKB_ID_DFLT_XI_ID, names[i]);
    bool on[3] = {};
    bool found = false;
    for (int i = 0; i < 3; ++i) {
        const Freed<xcb_xkb_get_named_indicator_reply_t> reply{
            xcb_xkb_get_named_indicator_reply(connection, cookies[i], nullptr)};
        // An indicator that is missing stays off without spoiling the others: if only Caps Lock is
        // found and lit, the result is {true, false, false}.
        if (!reply.p || !reply.p->found) continue;
        found = true;
        on[i] = reply.p->on != 0;
    }
    // With none found the answer is "unknown" rather than "all off", which lets ReadShownLockKeys
    // turn to the LEDs.
    if (!found) return std::nullopt;
    return LockKeyState{on[0], on[1], on[2]};
}
