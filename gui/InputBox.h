// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QDialog>

class QLineEdit;

// A modal box asking for one line of text, with OK (default, Enter) and
// キャンセル (Esc). The entry starts with the given text, all of it selected.
class InputBox : public QDialog
{
    Q_OBJECT
public:
    InputBox(const QString &caption, const QString &prompt, const QString &text, QWidget *parent = nullptr);

    QLineEdit *entry() const { return m_entry; }

    // The entry's text after OK, the given text after every other way of closing.
    static QString ask(const QString &caption, const QString &prompt, const QString &text,
                       QWidget *parent = nullptr);

    static constexpr int MaxLength = 255;

private:
    QLineEdit *m_entry;
};
