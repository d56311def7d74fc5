// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QApplication>

// The application object: a failure that escapes any event handler is shown by
// the default error handler and the event loop goes on.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Chooses the language of the texts from the environment (UiLanguage) and
    // installs its translation, with Qt's own for the standard dialogs and
    // edit menus. Japanese needs none of ours: the texts are written in it.
    void loadTranslations();

    // Asks the program to end, as the end of the desktop session does. Nothing
    // may wait for the user after this: every modal dialog, message box and
    // popup menu open now is closed as if cancelled (its exec() returns), the
    // main event loop ends, or is never entered when the request comes during
    // the start, and later messages are only printed (ErrorHandler::report).
    // The caller of the main loop then runs the shut-down order.
    static void requestQuit();
    static bool quitRequested();
    // Closes the open popup menus and modal windows, innermost first; a dialog
    // is rejected, as Esc or its close button would.
    static void closeModalWindows();
};
