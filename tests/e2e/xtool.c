// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

/* xtool: the X11 requests the end-to-end tests and the benchmarks need that no
 * packaged command line tool makes without a window manager.
 *
 *   xtool close WINDOW_ID      ask a top-level window to close, as a window
 *                              manager's close button does: a WM_PROTOCOLS
 *                              client message carrying WM_DELETE_WINDOW
 *                              (xdotool windowclose destroys the window
 *                              instead, and wmctrl -c relies on a manager)
 *   xtool owner SELECTION      print the window that owns SELECTION in hex,
 *                              0x0 when nobody owns it
 *   xtool bind TEXT            give every character of TEXT outside ASCII a
 *                              key of its own (a keycode that had no symbol),
 *                              so that xdotool key Uxxxx presses it without
 *                              remapping a key while the program reads it
 *   xtool sync WINDOW_ID       wait (5 s at most) until the client that owns
 *                              the window has handled every event sent to it
 *                              before: two _NET_WM_PING round trips, so that
 *                              typed keys are in before the test goes on
 *   xtool await map|unmap TITLE MS
 *                              wait (MS milliseconds at most) until a
 *                              top-level window titled exactly TITLE is
 *                              mapped (or unmapped); prints "ready" once it
 *                              listens, then "WINDOW_ID T_EVENT T_SYNCED":
 *                              the wall-clock times in microseconds since
 *                              the epoch of the event and, after a map, of
 *                              the owner's answer to two pings, by when it
 *                              has handled the expose that follows the map
 *                              (0 after an unmap). For the benchmarks.
 *   xtool time [AFTER]         print the X server's time in milliseconds (the
 *                              clock of its input events); with AFTER, first
 *                              wait (10 s at most) until that time has reached
 *                              AFTER. Input sent before this command ended has
 *                              an earlier time; input sent after it a later one.
 *   xtool row WINDOW_ID X Y WIDTH
 *                              print "X GREY" for each pixel of WIDTH pixels
 *                              of the window's row Y from X on, one a line:
 *                              its grey level 0-255 (Rec. 601 luma, as
 *                              ImageMagick's -colorspace gray)
 *   xtool pixels WINDOW_ID     write what the window shows, its pixels as
 *                              the server keeps them, to the standard output
 *                              (to compare two moments by a digest)
 *   xtool colours WINDOW_ID    print the number of distinct colours the
 *                              window shows
 *   xtool png WINDOW_ID|root FILE
 *                              save what the window (or the whole screen)
 *                              shows as a PNG picture in FILE
 *
 *   xtool find PID TITLE MS    wait (MS milliseconds at most, 0 for one look)
 *                              until the process PID (_NET_WM_PID) shows a
 *                              viewable window titled exactly TITLE, not an
 *                              override-redirect one (a tray icon); print
 *                              its id in decimal, as xdotool does. Fails at
 *                              once when PID has ended.
 *   xtool find-box PID TITLE EXCEPT MS
 *                              the same for a dialog: titled TITLE in any
 *                              case, not the window EXCEPT (0 for none), and
 *                              not of the normal window type first
 *
 *   xtool icon PID EXCEPT CLASS MS
 *                              wait (MS milliseconds at most) until a
 *                              viewable window of PID is embedded (its parent
 *                              is not the root) and placed (not at 0,0 on the
 *                              screen); print its id in decimal and the
 *                              panel's (the child of the root that holds it)
 *                              in hex. CLASS: the panel's WM_CLASS class
 *                              (trayer), or - for any host, where the icon
 *                              is at least 8x8 and neither is nor holds the
 *                              window EXCEPT (0 for none). Fails at once when
 *                              PID has ended.
 *
 * The pixel commands read a window as the screen shows it (the parts of
 * other windows above it included), as ImageMagick's import does, at a
 * fraction of its cost (a process that starts in milliseconds, no codecs).
 *
 * The display comes from $DISPLAY. Exit status 0 on success, 1 when the X
 * server refused or did not answer, 2 on bad arguments. lib.sh compiles it with cc, xcb and zlib.
 */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <xcb/xcb.h>
#include <zlib.h>

static xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

static xcb_window_t parseWindow(const char *id)
{
    char *end = NULL;
    const unsigned long window = strtoul(id, &end, 0);
    if (!end || *end || window == 0 || window > 0xffffffffUL) {
        fprintf(stderr, "xtool: bad window id '%s'\n", id);
        return XCB_WINDOW_NONE;
    }
    return (xcb_window_t)window;
}

static long long nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static long long wallUs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

static int sendProtocolMessage(xcb_connection_t *c, xcb_window_t window, xcb_atom_t protocols,
                               xcb_atom_t protocol, uint32_t stamp)
{
    /* xcb_send_event always copies 32 bytes. */
    union {
        xcb_client_message_event_t event;
        char bytes[32];
    } message;
    memset(&message, 0, sizeof message);
    message.event.response_type = XCB_CLIENT_MESSAGE;
    message.event.format = 32;
    message.event.window = window;
    message.event.type = protocols;
    message.event.data.data32[0] = protocol;
    message.event.data.data32[1] = stamp;
    message.event.data.data32[2] = window;

    xcb_generic_error_t *error
        = xcb_request_check(c, xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT, message.bytes));
    if (error) {
        fprintf(stderr, "xtool: sending to window 0x%x failed (X error %d)\n", (unsigned)window,
                error->error_code);
        free(error);
        return 1;
    }
    return 0;
}

static int pingWindow(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_atom_t protocols = intern(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = intern(c, "_NET_WM_PING");
    if (protocols == XCB_ATOM_NONE || ping == XCB_ATOM_NONE) {
        fprintf(stderr, "xtool: cannot intern the atoms\n");
        return 1;
    }
    /* The client answers a ping by sending it back to the root window, with
     * the structure mask (Qt) or the substructure mask (most others). */
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);

    const long long deadline = nowMs() + 5000;
    for (uint32_t round = 1; round <= 2; ++round) {
        const uint32_t stamp = 0x5a000000u + round;
        if (sendProtocolMessage(c, window, protocols, ping, stamp) != 0)
            return 1;
        for (;;) {
            xcb_generic_event_t *event;
            int answered = 0;
            while ((event = xcb_poll_for_event(c)) != NULL) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const xcb_client_message_event_t *m = (const xcb_client_message_event_t *)event;
                    answered |= m->type == protocols && m->data.data32[0] == ping
                        && m->data.data32[1] == stamp && m->data.data32[2] == window;
                }
                free(event);
            }
            if (answered)
                break;
            if (xcb_connection_has_error(c)) {
                fprintf(stderr, "xtool: lost the display\n");
                return 1;
            }
            const long long left = deadline - nowMs();
            if (left <= 0) {
                fprintf(stderr, "xtool: window 0x%x did not answer a ping within 5 s\n", (unsigned)window);
                return 1;
            }
            struct pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&fd, 1, (int)left);
        }
    }
    return 0;
}

static int closeWindow(xcb_connection_t *c, const char *id)
{
    const xcb_window_t window = parseWindow(id);
    if (window == XCB_WINDOW_NONE)
        return 2;
    const xcb_atom_t protocols = intern(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = intern(c, "WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE) {
        fprintf(stderr, "xtool: cannot intern the atoms\n");
        return 1;
    }

    return sendProtocolMessage(c, window, protocols, deleteWindow, XCB_CURRENT_TIME);
}

static int syncWindow(xcb_connection_t *c, const char *id)
{
    const xcb_window_t window = parseWindow(id);
    if (window == XCB_WINDOW_NONE)
        return 2;
    return pingWindow(c, window);
}

/* The window's title: _NET_WM_NAME, else WM_NAME; NULL when it has none. */
static char *windowTitle(xcb_connection_t *c, xcb_window_t window, xcb_atom_t netName, xcb_atom_t utf8)
{
    const xcb_atom_t names[2] = {netName, XCB_ATOM_WM_NAME};
    const xcb_atom_t types[2] = {utf8, XCB_ATOM_STRING};
    for (int i = 0; i < 2; ++i) {
        xcb_get_property_reply_t *reply
            = xcb_get_property_reply(c, xcb_get_property(c, 0, window, names[i], types[i], 0, 1024), NULL);
        if (reply && reply->format == 8 && xcb_get_property_value_length(reply) > 0) {
            const int length = xcb_get_property_value_length(reply);
            char *title = malloc((size_t)length + 1);
            memcpy(title, xcb_get_property_value(reply), (size_t)length);
            title[length] = 0;
            free(reply);
            return title;
        }
        free(reply);
    }
    return NULL;
}

static int awaitWindow(xcb_connection_t *c, const char *what, const char *title, const char *ms)
{
    const int wantMap = strcmp(what, "map") == 0;
    if (!wantMap && strcmp(what, "unmap") != 0) {
        fprintf(stderr, "xtool: await map or unmap, not '%s'\n", what);
        return 2;
    }
    char *end = NULL;
    const long timeout = strtol(ms, &end, 10);
    if (!end || *end || timeout <= 0) {
        fprintf(stderr, "xtool: bad time-out '%s'\n", ms);
        return 2;
    }
    const xcb_atom_t netName = intern(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    /* Without a window manager, maps and unmaps of top-level windows are
     * reported to whoever watches the root's substructure. */
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t *error
        = xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        fprintf(stderr, "xtool: cannot watch the root window (X error %d)\n", error->error_code);
        free(error);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    const long long deadline = nowMs() + timeout;
    for (;;) {
        xcb_generic_event_t *event;
        while ((event = xcb_poll_for_event(c)) != NULL) {
            const int type = event->response_type & 0x7f;
            xcb_window_t window = XCB_WINDOW_NONE;
            if (wantMap && type == XCB_MAP_NOTIFY)
                window = ((xcb_map_notify_event_t *)event)->window;
            else if (!wantMap && type == XCB_UNMAP_NOTIFY)
                window = ((xcb_unmap_notify_event_t *)event)->window;
            free(event);
            if (window == XCB_WINDOW_NONE)
                continue;
            const long long seen = wallUs();
            char *name = windowTitle(c, window, netName, utf8);
            const int match = name && strcmp(name, title) == 0;
            free(name);
            if (!match)
                continue;
            long long synced = 0;
            if (wantMap) {
                if (pingWindow(c, window) != 0)
                    return 1;
                synced = wallUs();
            }
            printf("0x%x %lld %lld\n", (unsigned)window, seen, synced);
            return 0;
        }
        if (xcb_connection_has_error(c)) {
            fprintf(stderr, "xtool: lost the display\n");
            return 1;
        }
        const long long left = deadline - nowMs();
        if (left <= 0) {
            fprintf(stderr, "xtool: no %s of a window titled '%s' within %ld ms\n", what, title, timeout);
            return 1;
        }
        struct pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, (int)left);
    }
}

/* True while the process runs (a zombie counts as ended). */
static int processAlive(long pid)
{
    char path[64], line[512];
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE *file = fopen(path, "r");
    if (!file)
        return 0;
    const size_t length = fread(line, 1, sizeof line - 1, file);
    fclose(file);
    line[length] = 0;
    const char *state = strrchr(line, ')');
    return state && state[1] == ' ' && state[2] != 'Z';
}

/* A process id or a time-out in milliseconds from the command line; 0 and a
 * message when it is not one. */
static int parsePid(const char *text, long *pid)
{
    char *end = NULL;
    *pid = strtol(text, &end, 10);
    if (!end || *end || *pid <= 0) {
        fprintf(stderr, "xtool: bad process id '%s'\n", text);
        return 0;
    }
    return 1;
}

static int parseTimeout(const char *text, long *ms)
{
    char *end = NULL;
    *ms = strtol(text, &end, 10);
    if (!end || *end || *ms < 0) {
        fprintf(stderr, "xtool: bad time-out '%s'\n", text);
        return 0;
    }
    return 1;
}

/* Polls found(c, query) every 50 ms for up to timeout ms while process pid
 * lives: 0 once it answers yes, 1 on time-out, when the process has ended or
 * the display is lost. */
static int pollFor(xcb_connection_t *c, long pid, long timeout, int (*found)(xcb_connection_t *, void *),
                   void *query)
{
    const long long deadline = nowMs() + timeout;
    for (;;) {
        if (!processAlive(pid))
            return 1;
        if (found(c, query))
            return 0;
        if (xcb_connection_has_error(c)) {
            fprintf(stderr, "xtool: lost the display\n");
            return 1;
        }
        if (nowMs() >= deadline)
            return 1;
        const struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
}

typedef struct
{
    long pid;
    const char *title;
    int dialog; /* find-box: any case, not EXCEPT, not a normal window */
    xcb_window_t except, root;
    xcb_atom_t netPid, netName, utf8, windowType, normalType;
    xcb_window_t found;
} WindowQuery;

static int windowMatches(xcb_connection_t *c, const WindowQuery *q, xcb_window_t window)
{
    if (window == q->except)
        return 0;
    xcb_get_property_reply_t *pid
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, q->netPid, XCB_ATOM_CARDINAL, 0, 1), NULL);
    const int ours = pid && pid->format == 32 && xcb_get_property_value_length(pid) == 4
        && *(uint32_t *)xcb_get_property_value(pid) == (uint32_t)q->pid;
    free(pid);
    if (!ours)
        return 0;
    char *name = windowTitle(c, window, q->netName, q->utf8);
    const int titled = name && (q->dialog ? strcasecmp(name, q->title) : strcmp(name, q->title)) == 0;
    free(name);
    if (!titled)
        return 0;
    xcb_get_window_attributes_reply_t *attributes
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), NULL);
    /* Override-redirect windows (the tray icon, menus, tool tips) are
     * neither main windows nor dialogs. */
    const int viewable
        = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect;
    free(attributes);
    if (!viewable || !q->dialog)
        return viewable;
    xcb_get_property_reply_t *type
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, q->windowType, XCB_ATOM_ATOM, 0, 1), NULL);
    const int normal = type && type->format == 32 && xcb_get_property_value_length(type) >= 4
        && *(xcb_atom_t *)xcb_get_property_value(type) == q->normalType;
    free(type);
    return !normal;
}

/* The first match in the tree below WINDOW (parents before children). */
static xcb_window_t findBelow(xcb_connection_t *c, const WindowQuery *q, xcb_window_t window)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), NULL);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    xcb_window_t found = XCB_WINDOW_NONE;
    for (int i = 0; i < count && found == XCB_WINDOW_NONE; ++i) {
        if (windowMatches(c, q, children[i]))
            found = children[i];
        else
            found = findBelow(c, q, children[i]);
    }
    free(tree);
    return found;
}

static int windowFound(xcb_connection_t *c, void *query)
{
    WindowQuery *q = query;
    q->found = findBelow(c, q, q->root);
    return q->found != XCB_WINDOW_NONE;
}

static int findWindow(xcb_connection_t *c, int argc, char **argv)
{
    WindowQuery q;
    memset(&q, 0, sizeof q);
    q.dialog = strcmp(argv[1], "find-box") == 0;
    long timeout = 0;
    if (!parsePid(argv[2], &q.pid))
        return 2;
    q.title = argv[3];
    if (q.dialog && strcmp(argv[4], "0") != 0 && (q.except = parseWindow(argv[4])) == XCB_WINDOW_NONE)
        return 2;
    if (!parseTimeout(argv[argc - 1], &timeout))
        return 2;
    q.netPid = intern(c, "_NET_WM_PID");
    q.netName = intern(c, "_NET_WM_NAME");
    q.utf8 = intern(c, "UTF8_STRING");
    q.windowType = intern(c, "_NET_WM_WINDOW_TYPE");
    q.normalType = intern(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    q.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (pollFor(c, q.pid, timeout, windowFound, &q) != 0)
        return 1;
    printf("%u\n", (unsigned)q.found);
    return 0;
}

typedef struct
{
    long pid;
    xcb_window_t except, root;
    const char *panelClass; /* NULL: any host */
    xcb_atom_t netPid;
    xcb_window_t icon, panel;
} IconQuery;

static int holdsWindow(xcb_connection_t *c, xcb_window_t window, xcb_window_t wanted)
{
    if (window == wanted)
        return 1;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), NULL);
    if (!tree)
        return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    int found = 0;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = holdsWindow(c, children[i], wanted);
    free(tree);
    return found;
}

static int panelOfClass(xcb_connection_t *c, xcb_window_t panel, const char *wanted)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, panel, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), NULL);
    int match = 0;
    if (reply && reply->format == 8) {
        /* "instance\0class\0" */
        const char *value = xcb_get_property_value(reply);
        const int length = xcb_get_property_value_length(reply);
        const char *end = memchr(value, 0, (size_t)length);
        if (end && end + 1 < value + length) {
            const int rest = (int)(value + length - (end + 1));
            const int classLength = (int)strnlen(end + 1, (size_t)rest);
            match = classLength == (int)strlen(wanted) && memcmp(end + 1, wanted, (size_t)classLength) == 0;
        }
    }
    free(reply);
    return match;
}

static int iconMatches(xcb_connection_t *c, const IconQuery *q, xcb_window_t window, xcb_window_t parent,
                       xcb_window_t panel)
{
    if (parent == q->root || window == q->except)
        return 0;
    xcb_get_property_reply_t *pid
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, q->netPid, XCB_ATOM_CARDINAL, 0, 1), NULL);
    const int ours = pid && pid->format == 32 && xcb_get_property_value_length(pid) == 4
        && *(uint32_t *)xcb_get_property_value(pid) == (uint32_t)q->pid;
    free(pid);
    if (!ours)
        return 0;
    xcb_get_window_attributes_reply_t *attributes
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), NULL);
    const int viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    if (!viewable)
        return 0;
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), NULL);
    xcb_translate_coordinates_reply_t *place
        = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, q->root, 0, 0), NULL);
    int placed = geometry && place && (place->dst_x != 0 || place->dst_y != 0);
    if (placed && !q->panelClass)
        placed = geometry->width >= 8 && geometry->height >= 8;
    free(geometry);
    free(place);
    if (!placed)
        return 0;
    if (q->panelClass)
        return panelOfClass(c, panel, q->panelClass);
    return q->except == XCB_WINDOW_NONE || !holdsWindow(c, window, q->except);
}

/* Looks below WINDOW (whose parent is PARENT, inside the root's child PANEL). */
static int findIcon(xcb_connection_t *c, IconQuery *q, xcb_window_t window, xcb_window_t parent,
                    xcb_window_t panel)
{
    if (window != q->root && iconMatches(c, q, window, parent, panel)) {
        q->icon = window;
        q->panel = panel;
        return 1;
    }
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), NULL);
    if (!tree)
        return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    int found = 0;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = findIcon(c, q, children[i], window, window == q->root ? children[i] : panel);
    free(tree);
    return found;
}

static int iconFound(xcb_connection_t *c, void *query)
{
    IconQuery *q = query;
    return findIcon(c, q, q->root, XCB_WINDOW_NONE, XCB_WINDOW_NONE);
}

static int waitIcon(xcb_connection_t *c, char **argv)
{
    IconQuery q;
    memset(&q, 0, sizeof q);
    long timeout = 0;
    if (!parsePid(argv[2], &q.pid))
        return 2;
    if (strcmp(argv[3], "0") != 0 && (q.except = parseWindow(argv[3])) == XCB_WINDOW_NONE)
        return 2;
    q.panelClass = strcmp(argv[4], "-") == 0 ? NULL : argv[4];
    if (!parseTimeout(argv[5], &timeout))
        return 2;
    q.netPid = intern(c, "_NET_WM_PID");
    q.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (pollFor(c, q.pid, timeout, iconFound, &q) != 0)
        return 1;
    printf("%u 0x%x\n", (unsigned)q.icon, (unsigned)q.panel);
    return 0;
}

/* Next code point of UTF-8 text; 0 at the end or on a bad sequence. */
static uint32_t nextCodePoint(const unsigned char **text)
{
    const unsigned char *p = *text;
    uint32_t cp;
    int more;
    if (*p == 0)
        return 0;
    if (*p < 0x80) {
        cp = *p;
        more = 0;
    } else if ((*p & 0xe0) == 0xc0) {
        cp = *p & 0x1f;
        more = 1;
    } else if ((*p & 0xf0) == 0xe0) {
        cp = *p & 0x0f;
        more = 2;
    } else if ((*p & 0xf8) == 0xf0) {
        cp = *p & 0x07;
        more = 3;
    } else {
        return 0;
    }
    ++p;
    for (; more > 0; --more, ++p) {
        if ((*p & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (*p & 0x3f);
    }
    *text = p;
    return cp;
}

static int bindText(xcb_connection_t *c, const char *text)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_keycode_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map
        = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, (uint8_t)count), NULL);
    if (!map) {
        fprintf(stderr, "xtool: cannot read the keyboard mapping\n");
        return 1;
    }
    const int perKey = map->keysyms_per_keycode;
    xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    int nextFree = 0;
    const unsigned char *p = (const unsigned char *)text;
    uint32_t cp;
    while ((cp = nextCodePoint(&p)) != 0) {
        if (cp < 0x80)
            continue;
        /* Latin-1 keysyms equal their code points; the rest are Unicode keysyms. */
        const xcb_keysym_t wanted = cp < 0x100 ? cp : 0x01000000u | cp;
        int found = 0;
        for (int i = 0; i < count * perKey && !found; ++i)
            found = syms[i] == wanted;
        if (found)
            continue;
        for (; nextFree < count; ++nextFree) {
            int empty = 1;
            for (int j = 0; j < perKey; ++j)
                empty &= syms[nextFree * perKey + j] == 0;
            if (empty)
                break;
        }
        if (nextFree == count) {
            fprintf(stderr, "xtool: no free key left for U+%04X\n", (unsigned)cp);
            free(map);
            return 1;
        }
        for (int j = 0; j < perKey; ++j)
            syms[nextFree * perKey + j] = wanted;
        xcb_generic_error_t *error = xcb_request_check(
            c,
            xcb_change_keyboard_mapping_checked(c, 1, (xcb_keycode_t)(first + nextFree), (uint8_t)perKey,
                                                &syms[nextFree * perKey]));
        if (error) {
            fprintf(stderr, "xtool: binding U+%04X failed (X error %d)\n", (unsigned)cp, error->error_code);
            free(error);
            free(map);
            return 1;
        }
    }
    free(map);
    if (*p != 0) {
        fprintf(stderr, "xtool: the text is not valid UTF-8\n");
        return 2;
    }
    return 0;
}

/* The server's current time: the time stamp of a property change on a window
 * of our own. */
static int serverTime(xcb_connection_t *c, xcb_window_t window, xcb_atom_t atom, uint32_t *time)
{
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, atom, XCB_ATOM_INTEGER, 32, 0, NULL);
    xcb_flush(c);
    const long long deadline = nowMs() + 5000;
    for (;;) {
        xcb_generic_event_t *event;
        while ((event = xcb_poll_for_event(c)) != NULL) {
            const int found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && ((xcb_property_notify_event_t *)event)->window == window;
            if (found)
                *time = ((xcb_property_notify_event_t *)event)->time;
            free(event);
            if (found)
                return 0;
        }
        if (xcb_connection_has_error(c)) {
            fprintf(stderr, "xtool: lost the display\n");
            return 1;
        }
        const long long left = deadline - nowMs();
        if (left <= 0) {
            fprintf(stderr, "xtool: no answer to a property change within 5 s\n");
            return 1;
        }
        struct pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, (int)left);
    }
}

static int printTime(xcb_connection_t *c, const char *after)
{
    unsigned long long wanted = 0;
    if (after) {
        char *end = NULL;
        wanted = strtoull(after, &end, 10);
        if (!end || *end || !*after) {
            fprintf(stderr, "xtool: bad time '%s'\n", after);
            return 2;
        }
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t atom = intern(c, "_XTOOL_TIME");
    if (atom == XCB_ATOM_NONE) {
        fprintf(stderr, "xtool: cannot intern the atom\n");
        return 1;
    }
    const long long deadline = nowMs() + 10000;
    uint32_t now = 0;
    for (;;) {
        if (serverTime(c, window, atom, &now) != 0)
            return 1;
        /* The server's clock wraps after 49 days: compare the difference. */
        const int32_t behind = (int32_t)((uint32_t)wanted - now);
        if (!after || behind <= 0)
            break;
        if (nowMs() >= deadline) {
            fprintf(stderr, "xtool: the server time %u did not reach %s within 10 s\n", (unsigned)now, after);
            return 1;
        }
        poll(NULL, 0, behind < 50 ? behind : 50);
    }
    printf("%u\n", (unsigned)now);
    return 0;
}

static int printOwner(xcb_connection_t *c, const char *selection)
{
    const xcb_atom_t atom = intern(c, selection);
    if (atom == XCB_ATOM_NONE) {
        fprintf(stderr, "xtool: cannot intern '%s'\n", selection);
        return 1;
    }
    xcb_get_selection_owner_reply_t *reply
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), NULL);
    if (!reply) {
        fprintf(stderr, "xtool: cannot ask for the owner of '%s'\n", selection);
        return 1;
    }
    printf("0x%x\n", (unsigned)reply->owner);
    free(reply);
    return 0;
}

/* The image of a window: its size and its pixels as 32-bit values (the only
 * pixel size of the depths 24 and 32 on Xvfb and the Xwayland we test on). */
typedef struct
{
    int width, height, depth;
    uint32_t *pixels;
} Image;

static int grabImage(xcb_connection_t *c, const char *id, Image *image)
{
    xcb_window_t window;
    if (strcmp(id, "root") == 0)
        window = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    else if ((window = parseWindow(id)) == XCB_WINDOW_NONE)
        return 2;
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), NULL);
    if (!geometry) {
        fprintf(stderr, "xtool: no window 0x%x\n", (unsigned)window);
        return 1;
    }
    image->width = geometry->width;
    image->height = geometry->height;
    free(geometry);
    xcb_get_image_reply_t *reply
        = xcb_get_image_reply(c,
                              xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                            (uint16_t)image->width, (uint16_t)image->height, ~0u),
                              NULL);
    if (!reply) {
        fprintf(stderr, "xtool: cannot read the pixels of window 0x%x (not viewable?)\n", (unsigned)window);
        return 1;
    }
    image->depth = reply->depth;
    const size_t count = (size_t)image->width * (size_t)image->height;
    if ((size_t)xcb_get_image_data_length(reply) != count * 4) {
        fprintf(stderr, "xtool: window 0x%x: %d bytes for %zu pixels of depth %d, not 32 bits each\n",
                (unsigned)window, xcb_get_image_data_length(reply), count, reply->depth);
        free(reply);
        return 1;
    }
    image->pixels = malloc(count * 4 + 1);
    memcpy(image->pixels, xcb_get_image_data(reply), count * 4);
    free(reply);
    return 0;
}

/* What a pixel shows: its colour, with the alpha of a depth-32 window. */
static uint32_t shown(const Image *image, uint32_t pixel)
{
    return image->depth == 32 ? pixel : (pixel & 0xffffffu);
}

static int printRow(xcb_connection_t *c, char **argv)
{
    Image image;
    const int result = grabImage(c, argv[2], &image);
    if (result != 0)
        return result;
    const int x0 = atoi(argv[3]), y = atoi(argv[4]), width = atoi(argv[5]);
    if (y < 0 || y >= image.height || x0 < 0 || width < 0) {
        fprintf(stderr, "xtool: row %d from %d is outside the window (%dx%d)\n", y, x0, image.width,
                image.height);
        free(image.pixels);
        return 2;
    }
    for (int x = x0; x < x0 + width && x < image.width; ++x) {
        const uint32_t pixel = image.pixels[(size_t)y * (size_t)image.width + (size_t)x];
        const double r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        printf("%d %d\n", x, (int)(0.298839 * r + 0.586811 * g + 0.114350 * b + 0.5));
    }
    free(image.pixels);
    return 0;
}

static int writePixels(xcb_connection_t *c, const char *id)
{
    Image image;
    const int result = grabImage(c, id, &image);
    if (result != 0)
        return result;
    const size_t count = (size_t)image.width * (size_t)image.height;
    for (size_t i = 0; i < count; ++i)
        image.pixels[i] = shown(&image, image.pixels[i]);
    printf("%d %d\n", image.width, image.height);
    const int ok = fwrite(image.pixels, 4, count, stdout) == count;
    free(image.pixels);
    return ok ? 0 : 1;
}

static int comparePixels(const void *a, const void *b)
{
    const uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
    return (x > y) - (x < y);
}

static int printColours(xcb_connection_t *c, const char *id)
{
    Image image;
    const int result = grabImage(c, id, &image);
    if (result != 0)
        return result;
    const size_t count = (size_t)image.width * (size_t)image.height;
    for (size_t i = 0; i < count; ++i)
        image.pixels[i] = shown(&image, image.pixels[i]);
    qsort(image.pixels, count, 4, comparePixels);
    size_t colours = 0;
    for (size_t i = 0; i < count; ++i)
        colours += i == 0 || image.pixels[i] != image.pixels[i - 1];
    printf("%zu\n", colours);
    free(image.pixels);
    return 0;
}

static void pngChunk(FILE *file, const char *type, const unsigned char *data, uint32_t length)
{
    const unsigned char head[8]
        = {length >> 24, length >> 16 & 0xff, length >> 8 & 0xff, length & 0xff, type[0], type[1], type[2],
           type[3]};
    uLong crc = crc32(0, head + 4, 4);
    if (length > 0) /* crc32 with no data gives the start value, not the sum so far */
        crc = crc32(crc, data, length);
    const unsigned char tail[4] = {crc >> 24 & 0xff, crc >> 16 & 0xff, crc >> 8 & 0xff, crc & 0xff};
    fwrite(head, 1, 8, file);
    fwrite(data, 1, length, file);
    fwrite(tail, 1, 4, file);
}

/* An 8-bit RGB PNG (the alpha of a depth-32 window left out). */
static int savePng(xcb_connection_t *c, const char *id, const char *path)
{
    Image image;
    const int result = grabImage(c, id, &image);
    if (result != 0)
        return result;
    const size_t rowBytes = 1 + (size_t)image.width * 3;
    const size_t rawSize = rowBytes * (size_t)image.height;
    unsigned char *raw = malloc(rawSize);
    for (int y = 0; y < image.height; ++y) {
        unsigned char *row = raw + (size_t)y * rowBytes;
        row[0] = 0; /* no filter */
        for (int x = 0; x < image.width; ++x) {
            const uint32_t pixel = image.pixels[(size_t)y * (size_t)image.width + (size_t)x];
            row[1 + x * 3] = pixel >> 16 & 0xff;
            row[2 + x * 3] = pixel >> 8 & 0xff;
            row[3 + x * 3] = pixel & 0xff;
        }
    }
    free(image.pixels);
    uLongf packedSize = compressBound(rawSize);
    unsigned char *packed = malloc(packedSize);
    if (compress2(packed, &packedSize, raw, rawSize, 1) != Z_OK) {
        fprintf(stderr, "xtool: cannot compress the picture\n");
        free(raw);
        free(packed);
        return 1;
    }
    free(raw);
    FILE *file = fopen(path, "wb");
    if (!file) {
        perror(path);
        free(packed);
        return 1;
    }
    const unsigned char header[13] = {image.width >> 24 & 0xff,
                                      image.width >> 16 & 0xff,
                                      image.width >> 8 & 0xff,
                                      image.width & 0xff,
                                      image.height >> 24 & 0xff,
                                      image.height >> 16 & 0xff,
                                      image.height >> 8 & 0xff,
                                      image.height & 0xff,
                                      8,
                                      2,
                                      0,
                                      0,
                                      0};
    fwrite("\x89PNG\r\n\x1a\n", 1, 8, file);
    pngChunk(file, "IHDR", header, sizeof header);
    pngChunk(file, "IDAT", packed, (uint32_t)packedSize);
    pngChunk(file, "IEND", NULL, 0);
    free(packed);
    if (fclose(file) != 0) {
        perror(path);
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    const int isAwait = argc == 5 && strcmp(argv[1], "await") == 0;
    const int isTime = (argc == 2 || argc == 3) && strcmp(argv[1], "time") == 0;
    const int isRow = argc == 6 && strcmp(argv[1], "row") == 0;
    const int isPng = argc == 4 && strcmp(argv[1], "png") == 0;
    const int isFind
        = (argc == 5 && strcmp(argv[1], "find") == 0) || (argc == 6 && strcmp(argv[1], "find-box") == 0);
    const int isIcon = argc == 6 && strcmp(argv[1], "icon") == 0;
    if (!isAwait && !isTime && !isRow && !isPng && !isFind && !isIcon
        && (argc != 3
            || (strcmp(argv[1], "close") != 0 && strcmp(argv[1], "owner") != 0 && strcmp(argv[1], "sync") != 0
                && strcmp(argv[1], "bind") != 0 && strcmp(argv[1], "pixels") != 0
                && strcmp(argv[1], "colours") != 0))) {
        fprintf(stderr,
                "usage: xtool close WINDOW_ID | owner SELECTION | sync WINDOW_ID | bind TEXT"
                " | await map|unmap TITLE MS | time [AFTER] | row WINDOW_ID X Y WIDTH | pixels WINDOW_ID"
                " | colours WINDOW_ID | png WINDOW_ID|root FILE | find PID TITLE MS | find-box PID TITLE "
                "EXCEPT MS | icon PID EXCEPT CLASS MS\n");
        return 2;
    }
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "xtool: cannot open the display\n");
        xcb_disconnect(c);
        return 1;
    }
    int result;
    if (isAwait)
        result = awaitWindow(c, argv[2], argv[3], argv[4]);
    else if (isTime)
        result = printTime(c, argc == 3 ? argv[2] : NULL);
    else if (isRow)
        result = printRow(c, argv);
    else if (isFind)
        result = findWindow(c, argc, argv);
    else if (isIcon)
        result = waitIcon(c, argv);
    else if (isPng)
        result = savePng(c, argv[2], argv[3]);
    else if (strcmp(argv[1], "pixels") == 0)
        result = writePixels(c, argv[2]);
    else if (strcmp(argv[1], "colours") == 0)
        result = printColours(c, argv[2]);
    else if (strcmp(argv[1], "close") == 0)
        result = closeWindow(c, argv[2]);
    else if (strcmp(argv[1], "sync") == 0)
        result = syncWindow(c, argv[2]);
    else if (strcmp(argv[1], "bind") == 0)
        result = bindText(c, argv[2]);
    else
        result = printOwner(c, argv[2]);
    xcb_disconnect(c);
    return result;
}
