// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QString>

class QWidget;

// Extension of the settings file and of the tab list file.
extern const QString IniFileExtension;

// What the tray icon is added and removed with: the window whose callbacks it
// reaches, its identifier, the callback message, its picture and its tip.
struct TrayIconRecord
{
    QWidget *window = nullptr;
    int id = 0;
    int callbackMessage = 0;
    QIcon icon;
    QString tip;
};

// Paths and persisted settings of one run. The paths come from the layout the
// program chose at start (FileLayout::active); without one, or with an explicit
// executable path (tests), from the executable's own location, the settings in
// an INI file named after the executable.
class TInfo
{
public:
    // Derives the paths, reads the window geometry from the settings file with the
    // window's present bounds as defaults, and applies it. Throws Failure when the
    // settings file exists but cannot be read.
    explicit TInfo(QWidget *mainWindow, const QString &executablePath = QString());
    ~TInfo();
    TInfo(const TInfo &) = delete;
    TInfo &operator=(const TInfo &) = delete;

    QString AppDir;
    QString IniFileName;
    QString TabsFileName;
    QString MemoDir;
    int WindowHeight = 0;
    int WindowWidth = 0;
    int WindowLeft = 0;
    int WindowTop = 0;
    int ConfigLeft = 0;
    int ConfigTop = 0;
    int ConfigWidth = 0;
    int ConfigHeight = 0;
    bool HotKeyUsed = false;
    int HotKeyModifiers = 0;
    quint32 HotKeyVk = 0;
    TrayIconRecord TrayIconData;
    bool RunTaskTray = false;

    // Sets the window's height, width, left and top, in this order.
    void ApplyWindowGeometry();
    // Start-up read of start-in-tray, the dialog geometry and the hot key.
    void LoadSettings();
    // Shut-down write of every setting into the file, keeping what else it holds.
    void SaveSettings() const;

    // The window's outer bounds as they are written at shut-down: a window that
    // was neither moved nor resized gives back exactly the values applied. Where the position is
    // not the program's to know (Wayland), its top-left is the stored one.
    QRect MainWindowBounds() const;

private:
    QWidget *m_window;
    QRect m_applied;
    QSize m_appliedClientSize;
    // False where the platform can neither report nor set a window's position (Wayland): the
    // stored Left and Top are then left as they are.
    bool m_positionKnown = true;
    // Watches the shown window until its frame is known (see UInfo.cpp).
    QPointer<QObject> m_frameFit;
};
