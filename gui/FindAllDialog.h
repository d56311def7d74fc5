// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "core/NoteSearch.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Finds a word in every note: a list of the hits by tab name, line number
// and line. Choosing a hit (Enter, a double click, or 移動) ends the dialog
// with that hit. The notes are searched as they were when the dialog opened;
// a search runs on Enter in the word box or on 検索.
class FindAllDialog : public QDialog
{
    Q_OBJECT
public:
    // names: the tabs' names as shown; texts: their notes (UTF-8).
    FindAllDialog(const QStringList &names, const QList<QByteArray> &texts, QWidget *parent = nullptr);

    QLineEdit *wordEdit() const { return m_word; }
    QCheckBox *matchCaseBox() const { return m_matchCase; }
    QTreeWidget *hitList() const { return m_list; }
    QLabel *statusLabel() const { return m_status; }

    void setWord(const QString &word);
    QString word() const;
    void setCaseSensitivity(Qt::CaseSensitivity cs);
    Qt::CaseSensitivity caseSensitivity() const;

    // Searches every note for the word and lists the hits.
    void search();
    // The hit chosen, once the dialog has been accepted.
    std::optional<SearchHit> chosenHit() const { return m_chosen; }
    // The shown name of the tab a hit is in.
    QString nameOf(const SearchHit &hit) const { return m_names.value(hit.note); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(QTreeWidgetItem *item);

    QStringList m_names;
    QList<QByteArray> m_texts;
    SearchResult m_result;
    std::optional<SearchHit> m_chosen;

    QLineEdit *m_word = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QPushButton *m_searchButton = nullptr;
    QTreeWidget *m_list = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_goButton = nullptr;
    QPushButton *m_closeButton = nullptr;
};
