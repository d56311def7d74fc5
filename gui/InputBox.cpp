// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/InputBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

InputBox::InputBox(const QString &caption, const QString &prompt, const QString &text, QWidget *parent)
    : QDialog(parent), m_entry(new QLineEdit(text, this))
{
    setObjectName(QStringLiteral("InputBox"));
    setWindowTitle(caption);
    // Naming the flags outright leaves out every title-bar button not listed, such as context
    // help.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    auto *label = new QLabel(prompt, this);
    // The prompt names the entry for screen readers.
    label->setBuddy(m_entry);
    // The entry refuses text beyond MaxLength characters, typed or pasted.
    m_entry->setMaxLength(MaxLength);
    // With the given text all selected, the first key typed replaces it.
    m_entry->selectAll();
    m_entry->setMinimumWidth(300);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    // As the default button, OK is what Enter in the entry presses.
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_entry);
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The focus starts in the entry, so typing begins at once.
    m_entry->setFocus();
}

QString InputBox::ask(const QString &caption, const QString &prompt, const QString &text, QWidget *parent)
{
    // The box lives on the stack only for this call; its text is read before it goes.
    InputBox box(caption, prompt, text, parent);
    if (box.exec() == QDialog::Accepted)
        return box.entry()->text();
    // Cancel, Esc and the close button all give back the text passed in, so a caller sees the same
    // result as OK with the text unchanged.
    return text;
}
