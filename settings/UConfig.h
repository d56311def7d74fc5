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
class TInfo;

namespace Ui {
class TConfig;
}

// One entry of the hot key list: the name shown and the virtual-key code it stands for.
struct KeyName
{
    QString name;
    quint32 code;
};

// True when every bit of mask is set in modifiers.
bool HasModifier(int modifiers, int mask);
// Adds bit to sum when checked is true.
void AddIfChecked(bool checked, int &sum, int bit);

// The settings dialog: the global hot key (enabled, modifier keys, key) and
// start-up in the task tray. It shows the values of the given record when it
// opens and writes them back only on a successful OK; it registers nothing and
// writes no file.
class TConfig : public QDialog
{
    Q_OBJECT
public:
    explicit TConfig(TInfo &info, QWidget *parent = nullptr);
    ~TConfig() override;

    // The keys of the list, in list order, each with its code.
    static const QList<KeyName> &keyTable();
    // The key code a text stands for: optional leading blanks, then an optional
    // "+" and decimal digits, or a hexadecimal number introduced by $, x, X, 0x or
    // 0X; nothing may follow, and the value must fit 32 bits unsigned. Empty when
    // the text is no such number.
    static std::optional<quint32> keyCodeFromText(const QString &text);

    // Components, named by role.
    QGroupBox *GroupBox1;
    QCheckBox *CheckWin;
    QCheckBox *CheckAlt;
    QCheckBox *CheckCtrl;
    QCheckBox *CheckShift;
    QCheckBox *CheckHotKeyEnabled;
    QGroupBox *GroupBox2;
    QGroupBox *GroupBox3;
    QComboBox *ComboHotKey;
    QLineEdit *EditHotKey;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;
    QCheckBox *CheckBoxRunTasktray;

    // A character typed into the key code field; set to 0 when it is not taken.
    void EditHotKeyKeyPress(QChar &key);
    // The key list's selection changed or its text was edited: the selected
    // key's code goes into the key code field.
    void ComboHotKeyChange();
    void ButtonOKClick();
    void ButtonCancelClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    bool comboKeyPress(QKeyEvent *event);
    void comboTextEdited();
    int firstKeyStartingWith(const QString &text) const;

    Ui::TConfig *ui;
    TInfo &m_info;
};

// The settings dialog while it is open, null otherwise.
extern TConfig *Config;
