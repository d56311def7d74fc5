// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "core/TabList.h"

#include <QHash>
#include <QKeySequence>
#include <QWidget>
#include <memory>

class QStyleOptionTab;

// A strip of named tabs that wrap into several rows when they do not fit in one.
//
// Its list (tabs()) follows TabList's selection rules and never raises changing()
// or changed(). Those two are raised only when the user chooses a tab other than
// the selected one (left mouse press, arrow keys while focused, or the "&"
// accelerator of a tab name): changing() first, while the old tab is still
// selected, and if it allows the change, the selection moves and changed() follows.
//
// Accelerators: a name's "&x" chooses its tab with Alt+x anywhere in the window,
// and with the plain x key while the strip has the focus ("&&" is a literal "&").
// When several names share a key, the first of them is chosen.
//
// Rows: tabs fill rows from the top, in list order; a row is never moved to bring
// the selected tab next to the edit area. When the rows do not fit in the strip's
// height, the strip shows as many whole rows as fit (at least one) and scrolls by
// rows: two arrow buttons at the right end and the mouse wheel scroll, and a choice
// by the user brings the chosen tab's row into view. Tabs of rows scrolled out of
// view lie outside rect().
//
// Screen readers see the strip as a page tab list (TabStripAccessible).
class TabStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TabStrip(QWidget *parent = nullptr);
    ~TabStrip() override;

    const TabList &tabs() const { return *m_tabs; }
    // The strip's own list, shown while no list owned elsewhere is.
    TabList &ownTabs() { return m_ownTabs; }
    int tabIndex() const { return m_tabs->currentIndex(); }
    // Shows a list owned elsewhere (a notebook's names), which must outlive the
    // strip or be replaced first; the user's choice of a tab goes to select.
    // Null goes back to the strip's own list.
    void setTabList(const TabList *list, std::function<void(int)> select);

    // The name of the tab at index as shown: without the "&" that marks its
    // accelerator ("&&" shows as "&").
    QString tabText(int index) const;
    // The accelerator of the tab at index (Alt+letter), empty when its name has none.
    QKeySequence mnemonicOf(int index) const;

    // The tab under a point in the strip's coordinates, -1 outside the strip, on
    // the empty part beside or below the tabs and on the scroll buttons. Covers
    // every row in view.
    int hitTest(const QPoint &pos) const;
    // In the strip's coordinates; an empty rectangle for a bad index.
    QRect tabRect(int index) const;
    int rowCount() const;
    // Scrolling by rows, when the rows do not fit in the strip's height.
    int firstVisibleRow() const;
    int visibleRowCount() const;
    void scrollToRow(int row);

    // Chooses a tab as the user does: raises changing() and changed() as above.
    // Nothing for a bad index or the selected tab.
    void chooseTab(int index);

    // Drag service. Called from a mousePressed() handler (normally for the left
    // button): the drag becomes active once the pointer has moved threshold or
    // more pixels (horizontally or vertically, screen pixels) from the press.
    // While active, the strip answers dragOver() for points over itself, any other
    // place refuses; the pointer shows the drag shape where a drop is accepted and
    // the no-drop shape elsewhere. Releasing the left or right button over an
    // accepting strip raises dropped(); a release before the drag became active,
    // Esc, or the loss of the mouse capture (focus loss, window deactivation,
    // hiding) ends it without a drop. Called outside a press, the drag starts from
    // the pointer's position and grabs the mouse.
    void beginDrag(int threshold);
    bool isDragActive() const;
    // Whether a drag was begun and has not ended (armed or active).
    bool isDragging() const { return m_drag != nullptr; }
    void cancelDrag();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void changing(bool *allowChange);
    void changed();
    // After the strip's own handling of a press (which may have chosen a tab).
    // Not raised for presses on the scroll buttons or during a drag.
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    // accept comes preset to true.
    void dragOver(const QPoint &pos, bool *accept);
    void dropped(const QPoint &pos);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct DragState;
    enum class ScrollButton { None, Up, Down };

    void invalidateLayout();
    void relayout() const;
    bool placeNext() const;
    void restartPlacing(int available) const;
    void placeThroughRow(int row) const;
    void placeThrough(int index) const;
    // The rows of the tabs placed so far (all rows once every tab is placed).
    int placedRows() const;
    int naturalRowHeight() const;
    QSize tabSizeHint(int index) const;
    // The width of the tab at index, measured once per name.
    int tabWidth(int index) const;
    void forgetWidths();
    // Measures the names not measured yet, a slice at a time after a paint.
    void measureSome();
    void queueMeasuring();
    static constexpr int MeasureSliceMs = 4;
    void initTabOption(QStyleOptionTab *option, int index) const;
    QString displayName(int index) const;
    QRect scrollButtonRect(ScrollButton button) const;
    ScrollButton scrollButtonAt(const QPoint &pos) const;
    void ensureVisible(int index);
    void setHover(int index);

    void updateShortcuts();
    int tabForMnemonic(const QKeySequence &key) const;

    bool isOverStrip(const QPoint &globalPos) const;
    bool askDragOver(const QPoint &pos);
    void endDrag();

    void listChanged(TabList::Change change);
    // Assistive technology hears of list changes once the change is complete
    // (a move is a removal and an insertion), from the event loop.
    void scheduleAnnouncement();
    void announceChanges();

    TabList m_ownTabs;
    const TabList *m_tabs = &m_ownTabs;
    std::function<void(int)> m_select;

    // Layout, computed on demand: the tabs placed so far, in list order.
    mutable QList<QRect> m_rects;
    mutable QList<int> m_rowOf;
    mutable bool m_layoutValid = false;
    mutable int m_rowHeight = 0;
    mutable int m_visibleRows = 1;
    mutable bool m_scrolling = false;
    mutable int m_firstRow = 0;
    // Where the next tab goes: the row width, the place in the row, the row.
    mutable int m_available = 0;
    mutable int m_x = 0;
    mutable int m_lastRow = 0;
    // Tab widths by name, for the strip's font and style.
    mutable QHash<QByteArray, int> m_widths;
    mutable int m_naturalHeight = -1;
    // The names up to here are measured (see measureSome()).
    int m_measured = 0;
    bool m_measureQueued = false;

    int m_hover = -1;

    QHash<int, QKeySequence> m_shortcuts; // shortcut id -> Alt+key

    // The press being handled, for beginDrag() called from mousePressed().
    bool m_inPress = false;
    QPoint m_pressGlobal;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    std::unique_ptr<DragState> m_drag;

    // The list as assistive technology last heard of it.
    QList<QByteArray> m_announcedNames;
    int m_announcedCurrent = -1;
    bool m_announcementPending = false;
};
