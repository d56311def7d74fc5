// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "app/MainWindow.h"
#include "app/Session.h"

// A session and its main window as the program runs them: started on
// construction, hidden and shut down on destruction, the window gone before
// the session.
struct SessionHolder
{
    explicit SessionHolder(const QString &executablePath) : session(executablePath) { }
    Session session;
};

class RunningProgram : public SessionHolder, public MainWindow
{
public:
    explicit RunningProgram(const QString &executablePath)
        : SessionHolder(executablePath), MainWindow(session)
    {
        session.start(*this);
    }
    ~RunningProgram() override
    {
        hide();
        session.finish();
    }
};
