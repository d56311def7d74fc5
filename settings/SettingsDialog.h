// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class Settings;

namespace Ui {
class SettingsDialog;
}

// One entry of the hot key list: the name shown and the virtual-key code it stands for.
struct KeyName
{
    QString name;
    quint32 code;
};

// True when every bit of mask is set in modifiers.
bool hasModifier(int modifiers, int mask);
// Adds bit to sum when checked is true.
void addIfChecked(bool checked, int &sum, int bit);

// The settings dialog: the global hot key (enabled, modifier keys, key) and
// start-up in the task tray. It shows the values of the given record when it
// opens and writes them back only on a successful OK; it registers nothing and
// writes no file.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(Settings &info, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // The keys of the list, in list order, each with its code.
    static const QList<KeyName> &keyTable();
    // The key code a text stands for: optional leading blanks, then an optional
    // "+" and decimal digits, or a hexadecimal number introduced by $, x, X, 0x or
    // 0X; nothing may follow, and the value must fit 32 bits unsigned. Empty when
    // the text is no such number.
    static std::optional<quint32> keyCodeFromText(const QString &text);

    // The dialog's controls, for tests and the key filter.
    QGroupBox *hotKeyGroup() const;
    QCheckBox *winBox() const;
    QCheckBox *altBox() const;
    QCheckBox *ctrlBox() const;
    QCheckBox *shiftBox() const;
    QCheckBox *hotKeyEnabledBox() const;
    QGroupBox *modifierGroup() const;
    QGroupBox *keyGroup() const;
    QComboBox *keyList() const;
    QLineEdit *keyCodeEdit() const;
    QPushButton *okButton() const;
    QPushButton *cancelButton() const;
    QCheckBox *startInTrayBox() const;

    // A character typed into the key code field; set to 0 when it is not taken.
    void filterKeyCodeChar(QChar &key);
    // The key list's selection changed or its text was edited: the selected
    // key's code goes into the key code field.
    void onKeyListChanged();
    void onOk();
    void onCancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Shows the record's values.
    void showSettings();
    bool comboKeyPress(QKeyEvent *event);
    void comboTextEdited();
    int firstKeyStartingWith(const QString &text) const;

    Ui::SettingsDialog *ui;
    Settings &m_info;
};
