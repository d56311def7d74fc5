// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "settings/Settings.h"

#include "core/FileLayout.h"
#include "core/IniFile.h"
#include "core/WindowBounds.h"
#include "platform/FrameExtents.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

const QString IniFileExtension = QStringLiteral(".ini");

namespace {

// The path with its extension (from the last "." after the last separator)
// replaced; a name without one gets the extension appended.
QString changeFileExtension(const QString &path, const QString &extension)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return path.left(dot) + extension;
    return path + extension;
}

// The screens' areas that windows may take (without the panels), as they are now.
QList<QRect> screenAreas()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

// The frame around a shown top-level window, as far as Qt knows it.
QMargins frameOf(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// Corrects the client size once the frame of a shown window is known, for a
// window manager that did not say its frame before the window was mapped:
// the outer size then becomes the one applied. A window the user resized
// first is left alone. Removes itself after the first frame it sees.
class FrameFit : public QObject
{
public:
    FrameFit(QWidget *window, QSize outer, QSize *appliedClient)
        : QObject(window), m_window(window), m_outer(outer), m_appliedClient(appliedClient)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || (event->type() != QEvent::Move && event->type() != QEvent::Resize))
            return false;
        const QMargins frame = frameOf(m_window);
        if (!m_window->isVisible() || frame.isNull())
            return false;
        if (m_window->size() == *m_appliedClient && m_window->frameGeometry().size() != m_outer) {
            const QSize client(qMax(m_outer.width() - frame.left() - frame.right(), 1),
                               qMax(m_outer.height() - frame.top() - frame.bottom(), 1));
            *m_appliedClient = client;
            m_window->resize(client);
        }
        deleteLater();
        m_window->removeEventFilter(this);
        return false;
    }

private:
    QWidget *m_window;
    QSize m_outer;
    QSize *m_appliedClient;
};

// Where the desktop places and sizes windows itself (Wayland), the size it
// gives a window right after showing it (a tiling desktop's tile, which
// comes a moment after the first frame) is noted: that size is the desktop's
// choice, not the user's. Watches the window for a short while after it is
// first shown, then removes itself.
class MappedSize : public QObject
{
public:
    static constexpr int SettleMs = 2000;

    MappedSize(QWidget *window, QSize *mapped) : QObject(window), m_window(window), m_mapped(mapped)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            QTimer::singleShot(SettleMs, this, [this] {
                m_window->removeEventFilter(this);
                deleteLater();
            });
        }
        if (m_shown && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
            *m_mapped = m_window->size();
        return false;
    }

private:
    QWidget *m_window;
    QSize *m_mapped;
    bool m_shown = false;
};

} // namespace

Settings::Settings(QWidget *mainWindow, const QString &executablePath) : m_window(mainWindow)
{
    const FileLayout *layout = FileLayout::active();
    if (executablePath.isEmpty() && layout) {
        // The layout chosen at start: beside the executable, the per-user
        // folders or a notebook folder. appDir is the notebook's folder.
        appDir = layout->notebookDir;
        iniFileName = layout->settingsFile;
    } else {
        const QString exe
            = executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath;
        appDir = exe.left(exe.lastIndexOf(QLatin1Char('/'))) + QLatin1Char('/');
        iniFileName = changeFileExtension(exe, IniFileExtension);
    }
    tabsFileName = appDir + QStringLiteral("Tabs") + IniFileExtension;
    memoDir = appDir + QStringLiteral("Memo/");

    // Wayland gives a client no say over where its window is, and reports Qt's own frame offsets
    // as the position: the stored position is kept for the desktops that do have one.
    m_positionKnown = QGuiApplication::platformName() != QLatin1String("wayland");

    firstStart = !QFileInfo::exists(iniFileName);
    if (!m_positionKnown)
        new MappedSize(m_window, &m_mappedClientSize);

    const IniFile ini(iniFileName);
    const QRect present = m_window->frameGeometry();
    windowHeight = ini.readInteger("Window", "Height", present.height());
    windowWidth = ini.readInteger("Window", "Width", present.width());
    windowLeft = ini.readInteger("Window", "Left", present.left());
    windowTop = ini.readInteger("Window", "Top", present.top());
    applyWindowGeometry();
}

void Settings::applyWindowGeometry()
{
    // A size no screen can hold (a hand-edited file, a broken write) is cut
    // down to the desktop before anything is made of it.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->virtualGeometry() : QRect();
    const QRect fitted = fitToDesktop(windowLeft, windowTop, windowWidth, windowHeight, desktop,
                                      m_window->frameGeometry().size());
    // The stored size is the outer one, frame included: the client gets what is
    // left inside the frame the window manager puts around it. A shown window's
    // frame is known; a new one's is asked for before it is mapped. The window
    // manager answers in device pixels, the stored size is in the program's own.
    const QScreen *target = QGuiApplication::screenAt(fitted.center());
    if (!target)
        target = screen;
    const QMargins frame = m_window->isVisible()
        ? frameOf(m_window)
        : requestFrameExtents(target ? target->devicePixelRatio() : 1.0);
    // A window mostly on no screen (a monitor that is gone) is brought onto one.
    const QRect wanted = keptOnScreens(fitted, screenAreas(), frame.top());
    const QSize client(qMax(wanted.width() - frame.left() - frame.right(), 1),
                       qMax(wanted.height() - frame.top() - frame.bottom(), 1));
    m_window->resize(m_window->width(), client.height());
    m_window->resize(client.width(), m_window->height());
    m_window->move(wanted.left(), m_window->y());
    m_window->move(m_window->x(), wanted.top());
    // What the window was given is what an untouched window writes back: the
    // stored values themselves when they fit. A size the window does not take
    // (below its smallest) is written back as the size it has.
    m_applied = wanted;
    if (m_window->size() != client)
        m_applied.setSize(m_window->size().grownBy(frame));
    m_appliedClientSize = m_window->size();
    delete m_frameFit;
    if (!m_window->isVisible() && frame.isNull())
        m_frameFit = new FrameFit(m_window, wanted.size(), &m_appliedClientSize);
}

Settings::~Settings()
{
    delete m_frameFit;
}

QRect Settings::mainWindowBounds() const
{
    // A desktop may add a frame around the window or place it by its client
    // area; neither counts as the user moving or resizing it.
    const QRect frame = m_window->frameGeometry();
    QRect bounds = frame;
    if (m_window->size() == m_appliedClientSize)
        bounds.setSize(m_applied.size());
    if (frame.topLeft() == m_applied.topLeft() || m_window->geometry().topLeft() == m_applied.topLeft())
        bounds.moveTopLeft(m_applied.topLeft());
    if (!m_positionKnown) {
        bounds.moveTopLeft(QPoint(windowLeft, windowTop));
        // A maximised, full-screen or tiled window keeps the size the user
        // gave it: the one stored stays.
        const bool desktopSized = m_window->isMaximized() || m_window->isFullScreen()
            || (m_window->size() == m_mappedClientSize && m_mappedClientSize != m_appliedClientSize);
        if (desktopSized)
            bounds.setSize(m_applied.size());
    }
    return bounds;
}

void Settings::load()
{
    const IniFile ini(iniFileName);
    startInTray = ini.readBool("Window", "RunTasktray", false);
    const QRect present = mainWindowBounds();
    dialogHeight = ini.readInteger("ConfigWindow", "Height", present.height());
    dialogWidth = ini.readInteger("ConfigWindow", "Width", present.width());
    dialogTop = ini.readInteger("ConfigWindow", "Top", present.top());
    dialogLeft = ini.readInteger("ConfigWindow", "Left", present.left());
    hotKeyUsed = ini.readBool("HotKey", "Used", false);
    hotKeyModifiers = ini.readInteger("HotKey", "fsModifiers", 0);
    hotKeyVk = quint32(ini.readInteger("HotKey", "vk", 0));
}

void Settings::save() const
{
    IniFile ini(iniFileName);
    const QRect bounds = mainWindowBounds();
    ini.writeInteger("Window", "Height", bounds.height());
    ini.writeInteger("Window", "Width", bounds.width());
    // Where the position is not known, the values read (or their defaults)
    // are written back as they were.
    ini.writeInteger("Window", "Top", bounds.top());
    ini.writeInteger("Window", "Left", bounds.left());
    ini.writeBool("Window", "RunTasktray", startInTray);
    ini.writeInteger("ConfigWindow", "Height", dialogHeight);
    ini.writeInteger("ConfigWindow", "Width", dialogWidth);
    ini.writeInteger("ConfigWindow", "Top", dialogTop);
    ini.writeInteger("ConfigWindow", "Left", dialogLeft);
    ini.writeBool("HotKey", "Used", hotKeyUsed);
    ini.writeInteger("HotKey", "fsModifiers", hotKeyModifiers);
    ini.writeInteger("HotKey", "vk", int(hotKeyVk));
    ini.updateFile();
}
