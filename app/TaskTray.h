// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QIcon>
#include <QObject>
#include <memory>

class QMenu;
class QSystemTrayIcon;
struct TrayIconRecord;

// A desktop's system-wide hot keys, each under an identifier of the caller's
// choosing. One backend per kind of desktop session.
class HotKeyBackend
{
public:
    virtual ~HotKeyBackend() = default;
    // Takes the combination (the settings' modifier bits and virtual-key code)
    // under id, releasing what id held before. False when it cannot be had.
    virtual bool registerHotKey(int id, int modifiers, quint32 vk) = 0;
    // Releases id; false when it held nothing.
    virtual bool unregisterHotKey(int id) = 0;
    // Whether this desktop offers global hot keys at all.
    virtual bool isAvailable() const = 0;
    // True when registerHotKey only asks, and a refusal comes later (hotKeyRefused).
    virtual bool answersLater() const { return false; }
};

// The program's presence outside its window: the tray icon and the global hot
// key. What reaches it from the desktop is handed on as the two messages the
// main window handles: hotKey (the hot key's identifier) and trayMessage (a
// mouse message of the tray callback).
class TaskTray : public QObject
{
    Q_OBJECT
public:
    // Mouse messages of the tray callback.
    static constexpr int MouseMove = 512;
    static constexpr int LeftButtonDown = 513;
    static constexpr int LeftButtonUp = 514;
    static constexpr int LeftButtonDoubleClick = 515;
    static constexpr int RightButtonDown = 516;
    static constexpr int RightButtonUp = 517;
    static constexpr int RightButtonDoubleClick = 518;

    explicit TaskTray(QObject *parent = nullptr);
    ~TaskTray() override;

    // Shows the icon described by the record in the tray, with menu as its
    // tray menu: a StatusNotifierItem host gets the menu over dbusmenu and shows
    // it itself; on an XEmbed tray it opens at the cursor on the right press.
    void AddTrayIcon(const TrayIconRecord &record, QMenu *menu);
    void RemoveTrayIcon();
    // Whether the icon is shown in a tray that is really there: only then can
    // the window hide in it.
    bool iconPresent() const;

    bool RegisterHotKey(int id, int modifiers, quint32 vk);
    void ReleaseHotKey(int id);
    // Whether this desktop offers global hot keys at all.
    bool hotKeysAvailable() const;
    // True when the desktop answers a registration later (the desktop portal of
    // a Wayland session): a refusal then arrives as hotKeyRefused.
    bool hotKeyAnswersLater() const;

Q_SIGNALS:
    void hotKey(int id);
    void trayMessage(int mouseMessage);
    // The desktop did not bind the hot key id; message says why.
    void hotKeyRefused(int id, const QString &message);

private:
    void createIcon();

    QSystemTrayIcon *m_icon = nullptr;
    QIcon m_picture;
    QString m_tip;
    QMenu *m_menu = nullptr;
    bool m_watchingHosts = false;
    std::unique_ptr<HotKeyBackend> m_hotKeys;
};
