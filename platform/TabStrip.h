#pragma once

#include "platform/TabList.h"

#include <QWidget>

// A strip of named tabs that wrap into several rows when they do not fit in one.
//
// Its list (tabs()) follows TabList's selection rules and never raises changing()
// or changed(). Those two are raised only when the user chooses a tab other than
// the selected one (mouse press, arrow keys while focused, or the "&" accelerator
// of a tab name): changing() first, while the old tab is still selected, and if it
// allows the change, the selection moves and changed() follows.
class TabStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TabStrip(QWidget *parent = nullptr);
    ~TabStrip() override;

    TabList &tabs() { return m_tabs; }
    const TabList &tabs() const { return m_tabs; }
    int tabIndex() const { return m_tabs.currentIndex(); }

    // The tab under a point in the strip's coordinates, -1 outside the strip or
    // beside the tabs. Covers every row.
    int hitTest(const QPoint &pos) const;
    QRect tabRect(int index) const;
    int rowCount() const;

    // Chooses a tab as the user does: raises changing() and changed() as above.
    void chooseTab(int index);

    // Drag service. Called from a mousePressed() handler for the left button:
    // the drag becomes active once the pointer has moved threshold or more pixels
    // (horizontally or vertically) from the press. While active, the strip answers
    // dragOver() for points over itself, any other place refuses; the pointer shows
    // the drag shape where a drop is accepted and the no-drop shape elsewhere.
    // Releasing the left or right button over an accepting strip raises dropped();
    // Esc or the loss of the mouse capture cancels without a drop.
    void beginDrag(int threshold);
    bool isDragActive() const;
    void cancelDrag();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void changing(bool *allowChange);
    void changed();
    // After the strip's own handling of a press (which may have chosen a tab).
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    void dragOver(const QPoint &pos, bool *accept);
    void dropped(const QPoint &pos);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct DragState;

    void relayout() const;
    QString displayName(int index) const;

    TabList m_tabs;
    mutable QList<QRect> m_rects;
    mutable bool m_layoutValid = false;
    mutable int m_rows = 1;
    int m_hover = -1;
    DragState *m_drag = nullptr;
};
