// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/FindAllDialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

// names and texts are indexed alike by note; a hit's note number picks its tab name through
// value(), which gives an empty name when out of range.
FindAllDialog::FindAllDialog(const QStringList &names, const QList<QByteArray> &texts, QWidget *parent)
    : QDialog(parent), m_names(names), m_texts(texts)
{
    setObjectName(QStringLiteral("FindAllDialog"));
    setWindowTitle(tr("すべてのメモから検索"));
    auto *layout = new QVBoxLayout(this);

    auto *row = new QHBoxLayout;
    auto *label = new QLabel(tr("検索(&F):"), this);
    label->setObjectName(QStringLiteral("FindAllLabel"));
    row->addWidget(label);
    m_word = new QLineEdit(this);
    m_word->setObjectName(QStringLiteral("FindAllWord"));
    m_word->setAccessibleName(tr("検索する文字列"));
    label->setBuddy(m_word);
    row->addWidget(m_word, 1);
    m_searchButton = new QPushButton(tr("検索(&S)"), this);
    m_searchButton->setObjectName(QStringLiteral("FindAllSearch"));
    row->addWidget(m_searchButton);
    layout->addLayout(row);

    m_matchCase = new QCheckBox(tr("大文字と小文字を区別(&C)"), this);
    m_matchCase->setObjectName(QStringLiteral("FindAllMatchCase"));
    layout->addWidget(m_matchCase);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("FindAllList"));
    m_list->setAccessibleName(tr("見つかった場所"));
    // Columns: the note's tab name, the line number and the line's text.
    m_list->setHeaderLabels({tr("タブ"), tr("行"), tr("内容")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setStretchLastSection(true);
    // Fixed pixel widths for the name and number columns; the text column takes the remaining
    // width through setStretchLastSection.
    m_list->setColumnWidth(0, 120);
    m_list->setColumnWidth(1, 50);
    layout->addWidget(m_list, 1);

    auto *bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("FindAllStatus"));
    m_status->setTextFormat(Qt::PlainText);
    bottom->addWidget(m_status, 1);
    m_goButton = new QPushButton(tr("移動(&G)"), this);
    m_goButton->setObjectName(QStringLiteral("FindAllGo"));
    // Stays disabled until the list has a current item; the currentItemChanged connection below
    // switches it on and off.
    m_goButton->setEnabled(false);
    bottom->addWidget(m_goButton);
    m_closeButton = new QPushButton(tr("閉じる"), this);
    m_closeButton->setObjectName(QStringLiteral("FindAllClose"));
    bottom->addWidget(m_closeButton);
    layout->addLayout(bottom);

    // Enter belongs to the box that has the focus: it searches from the
    // word box and chooses from the list, never presses a default button.
    for (QPushButton *button : {m_searchButton, m_goButton, m_closeButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(m_word, &QLineEdit::returnPressed, this, &FindAllDialog::search);
    connect(m_searchButton, &QPushButton::clicked, this, &FindAllDialog::search);
    connect(m_list, &QTreeWidget::itemActivated, this, &FindAllDialog::choose);
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { m_goButton->setEnabled(current != nullptr); });
    connect(m_goButton, &QPushButton::clicked, this, [this] { choose(m_list->currentItem()); });
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // Lets eventFilter() see the word box's keys so that Down can move to the results.
    m_word->installEventFilter(this);
    resize(480, 300);
}

void FindAllDialog::setWord(const QString &word)
{
    m_word->setText(word);
    m_word->selectAll();
}

QString FindAllDialog::word() const
{
    return m_word->text();
}

void FindAllDialog::setCaseSensitivity(Qt::CaseSensitivity cs)
{
    m_matchCase->setChecked(cs == Qt::CaseSensitive);
}

Qt::CaseSensitivity FindAllDialog::caseSensitivity() const
{
    return m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void FindAllDialog::search()
{
    // The old items are dropped first, and m_result is replaced, so every item's stored index
    // refers to the current m_result.hits.
    m_list->clear();
    m_result = NoteSearch::findAll(m_texts, word(), caseSensitivity());
    QList<QTreeWidgetItem *> items;
    items.reserve(m_result.hits.size());
    for (int i = 0; i < m_result.hits.size(); ++i) {
        const SearchHit &hit = m_result.hits.at(i);
        auto *item
            = new QTreeWidgetItem({m_names.value(hit.note), QString::number(hit.line + 1), hit.lineText});
        // The hit's position in m_result.hits is stored on the item so that choose() can find the
        // hit again.
        item->setData(0, Qt::UserRole, i);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    QString status;
    // An empty word clears the status; otherwise it reads "not found", "showing the first N" when
    // m_result.more is set, or the plain count, such as "3 件" for three hits.
    if (word().isEmpty())
        status.clear();
    else if (m_result.hits.isEmpty())
        status = tr("見つかりません");
    else if (m_result.more)
        status = tr("最初の %1 件を表示しています").arg(m_result.hits.size());
    else
        status = tr("%1 件").arg(m_result.hits.size());
    m_status->setText(status);
    m_status->setAccessibleName(status);
    // Making the first hit current enables Go, and the Down key in the word box lands on it.
    if (!items.isEmpty())
        m_list->setCurrentItem(items.first());
}

void FindAllDialog::choose(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // toInt() gives 0 when the item holds no data; the range check keeps any index from reading
    // outside m_result.hits.
    const int index = item->data(0, Qt::UserRole).toInt();
    if (index < 0 || index >= m_result.hits.size())
        return;
    // Kept for the caller to read after accept() ends exec().
    m_chosen = m_result.hits.at(index);
    accept();
}

bool FindAllDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Down from the word box goes on to the hits.
    if (watched == m_word && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only a plain Down with at least one hit is taken; Down with a modifier, or with an empty
        // list, stays with the line edit.
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier
            && m_list->topLevelItemCount() > 0) {
            m_list->setFocus(Qt::TabFocusReason);
            // Returning true keeps the line edit from also handling this key press.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
