/*
 * Derives the notebook's paths and reads and writes the persisted settings of TInfo through
 * IniFile. The constructor takes its paths from the active FileLayout or from the executable's
 * location, then reads the main window's geometry with its present frame as defaults and applies
 * it. ApplyWindowGeometry records what it set in m_applied and m_appliedClientSize.
 * MainWindowBounds compares the window against these records, so an untouched window is saved with
 * exactly the values applied. LoadSettings reads the remaining values at start-up, and
 * SaveSettings writes them and the window bounds back.
 */
#include "settings/UInfo.h"

#include "platform/IniFile.h"
#include "settings/FileLayout.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

const QString TextFileExtension = QStringLiteral(".txt");
const QString IniFileExtension = QStringLiteral(".ini");

namespace {

// The path with its extension (from the last "." after the last separator)
// replaced; a name without one gets the extension appended.
QString changeFileExtension(const QString &path, const QString &extension)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last slash: "/opt/app/quillet.bin" becomes
    // "/opt/app/quillet.ini", while "/a/b.c/notes" becomes "/a/b.c/notes.ini"; with neither
    // character both indices are -1 and the extension is appended.
    if (dot > slash)
        return path.left(dot) + extension;
    return path + extension;
}

// Moves a window that would lie entirely off every screen (a monitor that is
// gone) onto the primary screen, keeping its size.
QRect keptOnScreen(const QRect &bounds)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // With no screen reported there is nothing to test against, so the bounds stay.
    if (screens.isEmpty())
        return bounds;
    for (const QScreen *screen : screens) {
        // Any overlap with any screen, however small, leaves the window where it was.
        if (screen->geometry().intersects(bounds))
            return bounds;
    }
    // Only the top-left moves, to the corner of the primary screen's available area; the size is
    // kept even when it exceeds that area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QRect moved = bounds;
    moved.moveTopLeft(area.topLeft());
    return moved;
}

} // namespace

TInfo::TInfo(QWidget *mainWindow, const QString &executablePath) : m_window(mainWindow)
{
    const FileLayout *layout = FileLayout::active();
    // An explicit executable path wins over the layout, so tests get paths beside the given file.
    if (executablePath.isEmpty() && layout) {
        // The layout chosen at start: beside the executable, the per-user
        // folders or a notebook folder. AppDir is the notebook's folder.
        AppDir = layout->notebookDir;
        IniFileName = layout->settingsFile;
    } else {
        const QString exe
            = executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath;
        // AppDir keeps its trailing slash, so the names below are built by plain concatenation.
        AppDir = exe.left(exe.lastIndexOf(QLatin1Char('/'))) + QLatin1Char('/');
        IniFileName = changeFileExtension(exe, IniFileExtension);
    }
    TabsFileName = AppDir + QStringLiteral("Tabs") + IniFileExtension;
    MemoDir = AppDir + QStringLiteral("Memo/");

    const IniFile ini(IniFileName);
    // The frame's bounds are the defaults for any Window key the file lacks.
    const QRect present = m_window->frameGeometry();
    WindowHeight = ini.readInteger("Window", "Height", present.height());
    WindowWidth = ini.readInteger("Window", "Width", present.width());
    WindowLeft = ini.readInteger("Window", "Left", present.left());
    WindowTop = ini.readInteger("Window", "Top", present.top());
    ApplyWindowGeometry();
}

void TInfo::ApplyWindowGeometry()
{
    // Each step changes one value and reads the other back from the window itself.
    const QRect wanted = keptOnScreen(QRect(WindowLeft, WindowTop, WindowWidth, WindowHeight));
    m_window->resize(m_window->width(), wanted.height());
    m_window->resize(wanted.width(), m_window->height());
    m_window->move(wanted.left(), m_window->y());
    m_window->move(m_window->x(), wanted.top());
    // The stored size is kept, but the position is the one actually used, so a window pulled back
    // onto a screen saves its new place.
    m_applied = QRect(WindowLeft, WindowTop, WindowWidth, WindowHeight);
    if (wanted.topLeft() != m_applied.topLeft())
        m_applied.moveTopLeft(wanted.topLeft());
    m_appliedClientSize = m_window->size();
}

QRect TInfo::MainWindowBounds() const
{
    // A desktop may add a frame around the window or place it by its client
    // area; neither counts as the user moving or resizing it.
    const QRect frame = m_window->frameGeometry();
    QRect bounds = frame;
    // An unchanged client size reports the stored outer size rather than the frame's, so a stored
    // 800x600 is written back as 800x600 even when the desktop adds borders.
    if (m_window->size() == m_appliedClientSize)
        bounds.setSize(m_applied.size());
    // The window counts as unmoved when either its frame or its client area sits at the applied
    // top-left.
    if (frame.topLeft() == m_applied.topLeft() || m_window->geometry().topLeft() == m_applied.topLeft())
        bounds.moveTopLeft(m_applied.topLeft());
    return bounds;
}

void TInfo::LoadSettings()
{
    const IniFile ini(IniFileName);
    RunTaskTray = ini.readBool("Window", "RunTasktray", false);
    // The dialog geometry defaults to the main window's bounds.
    const QRect present = MainWindowBounds();
    ConfigHeight = ini.readInteger("ConfigWindow", "Height", present.height());
    ConfigWidth = ini.readInteger("ConfigWindow", "Width", present.width());
    ConfigTop = ini.readInteger("ConfigWindow", "Top", present.top());
    ConfigLeft = ini.readInteger("ConfigWindow", "Left", present.left());
    HotKeyUsed = ini.readBool("HotKey", "Used", false);
    HotKeyModifiers = ini.readInteger("HotKey", "fsModifiers", 0);
    HotKeyVk = quint32(ini.readInteger("HotKey", "vk", 0));
}

void TInfo::SaveSettings() const
{
    IniFile ini(IniFileName);
    const QRect bounds = MainWindowBounds();
    ini.writeInteger("Window", "Height", bounds.height());
    ini.writeInteger("Window", "Width", bounds.width());
    ini.writeInteger("Window", "Top", bounds.top());
    ini.writeInteger("Window", "Left", bounds.left());
    ini.writeBool("Window", "RunTasktray", RunTaskTray);
    ini.writeInteger("ConfigWindow", "Height", ConfigHeight);
    ini.writeInteger("ConfigWindow", "Width", ConfigWidth);
    ini.writeInteger("ConfigWindow", "Top", ConfigTop);
    ini.writeInteger("ConfigWindow", "Left", ConfigLeft);
    ini.writeBool("HotKey", "Used", HotKeyUsed);
    ini.writeInteger("HotKey", "fsModifiers", HotKeyModifiers);
    // The code is stored through int; the quint32 cast in LoadSettings restores the same bits.
    ini.writeInteger("HotKey", "vk", int(HotKeyVk));
    ini.updateFile();
}
