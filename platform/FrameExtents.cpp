// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/FrameExtents.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// How long a window manager that claims the request gets to answer it.
constexpr int AnswerWaitMs = 300;

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The CARDINAL or ATOM list in PROPERTY of WINDOW (empty when it is not set).
QList<quint32> listProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                            xcb_atom_t type)
{
    QList<quint32> values;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(data[i]);
    }
    std::free(reply);
    return values;
}

// The managed screen's window manager, when it is an EWMH one that answers
// _NET_REQUEST_FRAME_EXTENTS: its supporting-WM check window is alive.
bool managerAnswersRequest(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t request)
{
    const QList<quint32> check
        = listProperty(connection, root, internAtom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.isEmpty())
        return false;
    // A window manager that ended leaves its properties behind on the root.
    xcb_get_window_attributes_reply_t *alive = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, check.first()), nullptr);
    std::free(alive);
    if (!alive)
        return false;
    return listProperty(connection, root, internAtom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM)
        .contains(request);
}

} // namespace

QMargins requestFrameExtents(qreal devicePixelRatio)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Under the offscreen platform the interface is there but has no connection.
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return {};

    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t request = internAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(connection, "_NET_FRAME_EXTENTS");
    if (!screen || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE
        || !managerAnswersRequest(connection, screen->root, request))
        return {};

    // The question is asked for a stand-in: a plain unmapped top-level window,
    // which a window manager frames like ours. Making the widget's own native
    // window this early would change how Qt places it (by the client, not the
    // frame).
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = probe;
    event.type = request;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);

    // The answer is a property on the stand-in; it is read directly rather
    // than through the event queue, which belongs to Qt.
    QMargins margins;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QList<quint32> values = listProperty(connection, probe, extents, XCB_ATOM_CARDINAL);
        if (values.size() >= 4) {
            // left, right, top, bottom; a broken answer counts as none.
            bool sane = true;
            for (const quint32 value : values.first(4))
                sane = sane && value <= 1000;
            if (sane) {
                const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
                auto logical = [ratio](quint32 value) {
                    return qRound(value / ratio);
                };
                margins = QMargins(logical(values[0]), logical(values[2]), logical(values[1]),
                                   logical(values[3]));
            }
            break;
        }
        if (waited.elapsed() >= AnswerWaitMs)
            break;
        QThread::msleep(10);
    }
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    return margins;
}
