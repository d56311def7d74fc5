// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QString>
#include <functional>
#include <optional>

// The application's default error handler: a failure that escapes a handler is
// shown in a message box titled with the application title, and the event loop
// goes on.
class ErrorHandler
{
public:
    using Sink = std::function<void(const QString &title, const QString &message)>;

    // The executable's file name up to the first ".", every letter after the first
    // in lower case.
    static QString applicationTitle();
    static QString titleFromExecutable(const QString &path);
    // Appends "." when the message's last character sorts after "." (a multi-byte
    // character by its first byte).
    static QString formatMessage(const QString &message);

    // Shows the message (formatted) in an error box, or hands it to the sink.
    // It is always printed; after setPrintOnly() (the program is asked to end,
    // nobody may be there to close a box) it is only printed.
    static void report(const QString &message);
    static void setPrintOnly();
    // A failure the user can do something about (free some space): shows the
    // message with Retry, Cancel and "end without saving" and returns whether
    // Retry was chosen; none for the last.
    // Where no box can be shown (print only, no widgets, a test's sink) the
    // message goes where report() sends it and the answer is none.
    static std::optional<bool> askRetry(const QString &message);

    // Runs a handler; a Failure or other exception it throws is reported.
    static void guard(const std::function<void()> &handler);

    // Tests route reports here instead of a modal box; an empty sink restores the box.
    static void setSink(Sink sink);

private:
    static Sink &sink();
};
