// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "app/Session.h"
#include "app/TaskTray.h"

#include <QWidget>

class QAction;
class QFrame;
class QLabel;
class QKeyEvent;
class QMenu;
class FindBar;
class MemoEdit;
class TabStrip;

namespace Ui {
class MainWindow;
}

// The main window: a strip of named tabs above one edit area, the tab menu and
// the tray menu. It shows the session's notebook (the strip shows its names,
// the edit area the selected tab's text), hides in the tray and shows again,
// and drags tabs; files, settings and the program's end are the session's.
class MainWindow : public QWidget, public Session::Window
{
    Q_OBJECT
public:
    // Whether the program is on the screen or hidden in the tray (or only
    // minimised, where there is no tray).
    enum class Visibility { Shown, Hidden };

    explicit MainWindow(Session &session, QWidget *parent = nullptr);
    ~MainWindow() override;

    TabStrip *tabStrip() const { return m_tabStrip; }
    MemoEdit *editor() const { return m_editor; }
    QMenu *tabMenu() const { return m_tabMenu; }
    // The bar under the tab strip that tells what needs no answer.
    QFrame *noticeBar() const { return m_noticeBar; }
    QMenu *trayMenu() const { return m_trayMenu; }
    QAction *newTabAction() const { return m_newTabAction; }
    QAction *renameTabAction() const { return m_renameTabAction; }
    QAction *deleteTabAction() const { return m_deleteTabAction; }
    QAction *settingsAction() const { return m_settingsAction; }
    QAction *showAction() const { return m_showAction; }
    QAction *pasteAction() const { return m_pasteAction; }
    QAction *exitAction() const { return m_exitAction; }
    // The find bar under the edit area (Ctrl+F).
    FindBar *findBar() const { return m_findBar; }

    // Ctrl+Shift+F: lists the hits of a word in every note; the hit chosen
    // selects its tab and its place in the note.
    void findInAllNotes();

    // The tab menu.
    void newTab();
    void renameTab();
    void deleteTab();
    void moveTab(int fromIndex, int toIndex);
    void openSettings();
    // Enables the items that need a tab; runs before the menu or one of its keys.
    void updateTabMenu();
    // Another tab was selected.
    void onTabChanged();

    // The tray, the hot key and the window's visibility.
    void onTrayClicked(TrayClick click);
    // Show on the tray menu: shows a hidden window, hides a shown one.
    void toggleShown();
    void pasteFromTray();
    void exitProgram();
    // Requests from another copy of the program.
    // activationToken: the desktop's token of the later start, if it had one.
    void showFromAnotherCopy(const QByteArray &activationToken = {});
    void toggleFromAnotherCopy(const QByteArray &activationToken = {});
    void hideFromAnotherCopy();
    Visibility visibility() const { return m_visibility; }
    bool trayIconPresent() const;
    // Whether start-in-tray has taken its one step.
    bool trayStartDone() const { return m_trayStartDone; }

    // The tab being dragged.
    int dragTabIndex() const { return m_dragTabIndex; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // What the session asks (Session::Window).
    QWidget *widget() override { return this; }
    void commitEdit() override;
    int shownTab() const override;
    void showTab() override;
    void showTakenInText(int index) override;
    void addTrayIcon() override;
    void removeTrayIcon() override;
    bool trayPresent() const override { return trayIconPresent(); }
    void addFirstTab() override;
    void installMinimize() override;
    void showNotice(const QString &text) override;

    void createMenus();
    void createNoticeBar();
    void createFindBar();
    void openTabMenu(const QPoint &globalPos);
    // The tab menu's item whose key the event is, or null.
    QAction *tabMenuItemFor(const QKeyEvent *event) const;
    bool dispatchTabShortcut(QKeyEvent *event);
    void onTabChanging(bool *allowChange);
    void onTextEdited();
    void onTabPressed(Qt::MouseButton button, const QPoint &pos);
    void onTabDropped(const QPoint &pos);
    void updateEditLock();
    void nameEditor();

    void toggle();
    void showFromTray();
    void hideToTray();
    // Hides in the tray, or only minimises where there is no tray.
    void minimizeToTray();
    void applicationMinimize();
    void applicationRestore();
    void startInTray();

    Ui::MainWindow *ui;
    Session &m_session;
    TabStrip *m_tabStrip = nullptr;
    MemoEdit *m_editor = nullptr;
    QMenu *m_tabMenu = nullptr;
    QAction *m_newTabAction = nullptr;
    QAction *m_renameTabAction = nullptr;
    QAction *m_deleteTabAction = nullptr;
    QAction *m_settingsAction = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_showAction = nullptr;
    QAction *m_pasteAction = nullptr;
    QAction *m_exitAction = nullptr;
    TaskTray *m_tray = nullptr;
    QFrame *m_noticeBar = nullptr;
    QLabel *m_noticeText = nullptr;
    FindBar *m_findBar = nullptr;

    Visibility m_visibility = Visibility::Shown;
    bool m_trayStartDone = false;
    int m_dragTabIndex = 0;
    bool m_minimizeHookInstalled = false;
    bool m_appMinimized = false;
    // A hide asked for (not a minimise from the title bar) is under way.
    bool m_hideRequested = false;
    bool m_paintStepQueued = false;
    // The edit area changed since its text last went into the notebook.
    bool m_editPending = false;
    bool m_showingTab = false;
    bool m_choosingTab = false;
};
