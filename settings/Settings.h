// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

class QWidget;

// Extension of the settings file and of the tab list file.
extern const QString IniFileExtension;

// Paths and persisted settings of one run. The paths come from the layout the
// program chose at start (FileLayout::active); without one, or with an explicit
// executable path (tests), from the executable's own location, the settings in
// an INI file named after the executable.
class Settings
{
public:
    // Derives the paths, reads the window geometry from the settings file with the
    // window's present bounds as defaults, and applies it. Throws Failure when the
    // settings file exists but cannot be read.
    explicit Settings(QWidget *mainWindow, const QString &executablePath = QString());
    ~Settings();
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    QString appDir;
    QString iniFileName;
    QString tabsFileName;
    QString memoDir;
    int windowHeight = 0;
    int windowWidth = 0;
    int windowLeft = 0;
    int windowTop = 0;
    int dialogLeft = 0;
    int dialogTop = 0;
    int dialogWidth = 0;
    int dialogHeight = 0;
    bool hotKeyUsed = false;
    int hotKeyModifiers = 0;
    quint32 hotKeyVk = 0;
    bool startInTray = false;
    // No settings file was there at the start.
    bool firstStart = false;

    // Sets the window's height, width, left and top, in this order.
    void applyWindowGeometry();
    // Start-up read of start-in-tray, the dialog geometry and the hot key.
    void load();
    // Shut-down write of every setting into the file, keeping what else it holds.
    void save() const;

    // The window's outer bounds as they are written at shut-down: a window that
    // was neither moved nor resized gives back exactly the values applied. Where the position is
    // not the program's to know (Wayland), its top-left is the stored one.
    QRect mainWindowBounds() const;

private:
    QWidget *m_window;
    QRect m_applied;
    QSize m_appliedClientSize;
    // Where the desktop sizes windows (Wayland): the size it gave the window
    // when it first showed it.
    QSize m_mappedClientSize;
    // False where the platform can neither report nor set a window's position (Wayland): the
    // stored Left and Top are then written back as read.
    bool m_positionKnown = true;
    // Watches the shown window until its frame is known (see Settings.cpp).
    QPointer<QObject> m_frameFit;
};
