// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "settings/SettingsDialog.h"

#include "gui/ErrorHandler.h"
#include "platform/VirtualKeys.h"
#include "settings/Settings.h"
#include "ui_SettingsDialog.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <algorithm>

namespace {

using VirtualKeys::ModAlt;
using VirtualKeys::ModControl;
using VirtualKeys::ModShift;
using VirtualKeys::ModWin;

// The dialog always opens here, at this size, whatever the settings hold.
constexpr QPoint DesignedPosition(190, 107);
constexpr QSize DesignedSize(316, 276);

// The value of one digit in the given base, -1 when it is none. Only ASCII
// digits count: other scripts' digits are not part of a key code.
int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isPrintable(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

} // namespace

bool hasModifier(int modifiers, int mask)
{
    return (modifiers & mask) == mask;
}

void addIfChecked(bool checked, int &sum, int bit)
{
    if (checked)
        sum += bit;
}

SettingsDialog::SettingsDialog(Settings &info, QWidget *parent)
    : QDialog(parent), ui(new Ui::SettingsDialog), m_info(info)
{
    ui->setupUi(this);

    // A fixed dialog frame: title bar and close box, no minimise or maximise box,
    // not resizable.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(DesignedSize);
    move(DesignedPosition);

    // The field where a key name is typed, and the list that drops down, are
    // the drop-down list's own.
    ui->ComboHotKey->lineEdit()->setAccessibleName(ui->ComboHotKey->accessibleName());
    ui->ComboHotKey->view()->setAccessibleName(ui->ComboHotKey->accessibleName());
    // Type-ahead follows our own rule (see comboKeyPress), not the completer's.
    ui->ComboHotKey->setCompleter(nullptr);
    ui->ComboHotKey->installEventFilter(this);
    // Only typed characters are filtered; an input method would bypass that.
    ui->EditHotKey->setAttribute(Qt::WA_InputMethodEnabled, false);
    ui->EditHotKey->installEventFilter(this);

    showSettings();

    connect(ui->ComboHotKey, &QComboBox::currentIndexChanged, this, &SettingsDialog::onKeyListChanged);
    connect(ui->ComboHotKey->lineEdit(), &QLineEdit::textEdited, this, &SettingsDialog::comboTextEdited);
    connect(ui->ButtonOK, &QPushButton::clicked, this, &SettingsDialog::onOk);
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &SettingsDialog::onCancel);

    ui->CheckHotKeyEnabled->setFocus();
}

QGroupBox *SettingsDialog::hotKeyGroup() const
{
    return ui->GroupBox1;
}

QCheckBox *SettingsDialog::winBox() const
{
    return ui->CheckWin;
}

QCheckBox *SettingsDialog::altBox() const
{
    return ui->CheckAlt;
}

QCheckBox *SettingsDialog::ctrlBox() const
{
    return ui->CheckCtrl;
}

QCheckBox *SettingsDialog::shiftBox() const
{
    return ui->CheckShift;
}

QCheckBox *SettingsDialog::hotKeyEnabledBox() const
{
    return ui->CheckHotKeyEnabled;
}

QGroupBox *SettingsDialog::modifierGroup() const
{
    return ui->GroupBox2;
}

QGroupBox *SettingsDialog::keyGroup() const
{
    return ui->GroupBox3;
}

QComboBox *SettingsDialog::keyList() const
{
    return ui->ComboHotKey;
}

QLineEdit *SettingsDialog::keyCodeEdit() const
{
    return ui->EditHotKey;
}

QPushButton *SettingsDialog::okButton() const
{
    return ui->ButtonOK;
}

QPushButton *SettingsDialog::cancelButton() const
{
    return ui->ButtonCancel;
}

QCheckBox *SettingsDialog::startInTrayBox() const
{
    return ui->CheckBoxRunTasktray;
}

SettingsDialog::~SettingsDialog()
{
    // The list tells of its selection going while its items are destroyed, after
    // this part of the dialog is gone.
    disconnect(ui->ComboHotKey, nullptr, this, nullptr);
    disconnect(ui->ComboHotKey->lineEdit(), nullptr, this, nullptr);
    delete ui;
}

const QList<KeyName> &SettingsDialog::keyTable()
{
    static const QList<KeyName> table = [] {
        QList<KeyName> keys;
        for (const VirtualKeys::OfferedKey &key : VirtualKeys::offeredKeys())
            keys.append({key.name, key.vk});
        return keys;
    }();
    return table;
}

std::optional<quint32> SettingsDialog::keyCodeFromText(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    if (i < n && text.at(i) == QLatin1Char('+'))
        ++i;
    int base = 10;
    if (i < n
        && (text.at(i) == QLatin1Char('$') || text.at(i) == QLatin1Char('x')
            || text.at(i) == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0')
               && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return std::nullopt;
    quint64 value = 0;
    for (; i < n; ++i) {
        const int digit = digitValue(text.at(i), base);
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return quint32(value);
}

void SettingsDialog::showSettings()
{
    // Filling the list selects its first item by itself; none of this is a
    // choice of the user's.
    const QSignalBlocker blocker(ui->ComboHotKey);
    for (const KeyName &key : keyTable())
        ui->ComboHotKey->addItem(QCoreApplication::translate("VirtualKeys", key.name.toUtf8().constData()),
                                 QVariant::fromValue(key.code));

    ui->CheckHotKeyEnabled->setChecked(m_info.hotKeyUsed);
    ui->CheckWin->setChecked(hasModifier(m_info.hotKeyModifiers, ModWin));
    ui->CheckAlt->setChecked(hasModifier(m_info.hotKeyModifiers, ModAlt));
    ui->CheckShift->setChecked(hasModifier(m_info.hotKeyModifiers, ModShift));
    ui->CheckCtrl->setChecked(hasModifier(m_info.hotKeyModifiers, ModControl));
    ui->CheckBoxRunTasktray->setChecked(m_info.startInTray);
    ui->EditHotKey->setText(QString::number(m_info.hotKeyVk));

    int selected = -1;
    for (int i = 0; i < ui->ComboHotKey->count(); ++i) {
        if (ui->ComboHotKey->itemData(i).toUInt() == m_info.hotKeyVk) {
            selected = i;
            break;
        }
    }
    ui->ComboHotKey->setCurrentIndex(selected);
}

void SettingsDialog::filterKeyCodeChar(QChar &key)
{
    // The field holds a decimal key code: digits and backspace only.
    const char16_t c = key.unicode();
    if ((c >= u'0' && c <= u'9') || c == u'\b')
        return;
    key = QChar();
}

void SettingsDialog::onKeyListChanged()
{
    // With no key selected (the text was edited) the field keeps its code.
    const int index = ui->ComboHotKey->currentIndex();
    if (index < 0)
        return;
    ui->EditHotKey->setText(QString::number(ui->ComboHotKey->itemData(index).toUInt()));
}

void SettingsDialog::onOk()
{
    // Nothing is stored unless the key code is valid; the dialog then stays open.
    const QString text = ui->EditHotKey->text();
    const std::optional<quint32> code = keyCodeFromText(text);
    if (!code) {
        ErrorHandler::report(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return;
    }
    m_info.hotKeyUsed = ui->CheckHotKeyEnabled->isChecked();
    int modifiers = 0;
    addIfChecked(ui->CheckWin->isChecked(), modifiers, ModWin);
    addIfChecked(ui->CheckAlt->isChecked(), modifiers, ModAlt);
    addIfChecked(ui->CheckCtrl->isChecked(), modifiers, ModControl);
    addIfChecked(ui->CheckShift->isChecked(), modifiers, ModShift);
    m_info.hotKeyModifiers = modifiers;
    m_info.hotKeyVk = *code;
    m_info.startInTray = ui->CheckBoxRunTasktray->isChecked();
    accept();
}

void SettingsDialog::onCancel()
{
    reject();
}

int SettingsDialog::firstKeyStartingWith(const QString &text) const
{
    for (int i = 0; i < ui->ComboHotKey->count(); ++i) {
        if (ui->ComboHotKey->itemText(i).startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

bool SettingsDialog::comboKeyPress(QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QLineEdit *edit = ui->ComboHotKey->lineEdit();

    if (event->key() == Qt::Key_Backspace) {
        // Removes the completed part (or the character before the caret) and
        // leaves no key selected, also when there was nothing to remove.
        const QString before = edit->text();
        edit->backspace();
        if (edit->text() == before)
            comboTextEdited();
        return true;
    }

    // Type-ahead: the text typed so far (up to the caret or the completed part)
    // plus this character selects the first key in list order whose name begins
    // with it, ignoring case; the rest of that name follows, highlighted.
    const QString typed = event->text();
    if (!isPrintable(typed))
        return false;
    const qsizetype start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const QString prefix = edit->text().left(start) + typed;
    const int index = firstKeyStartingWith(prefix);
    if (index < 0)
        return false; // no name begins so: the field takes the character as an edit

    const int before = ui->ComboHotKey->currentIndex();
    {
        const QSignalBlocker blocker(ui->ComboHotKey);
        ui->ComboHotKey->setCurrentIndex(index);
    }
    const QString name = ui->ComboHotKey->itemText(index);
    edit->setText(prefix + name.mid(prefix.size()));
    edit->setSelection(int(prefix.size()), int(name.size() - prefix.size()));
    if (index != before)
        onKeyListChanged();
    return true;
}

void SettingsDialog::comboTextEdited()
{
    // Any edit but type-ahead leaves no key selected; the field keeps what it holds.
    QLineEdit *edit = ui->ComboHotKey->lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    {
        const QSignalBlocker blocker(ui->ComboHotKey);
        ui->ComboHotKey->setCurrentIndex(-1);
    }
    if (edit->text() != text)
        edit->setText(text);
    edit->setCursorPosition(cursor);
    onKeyListChanged();
}

bool SettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (watched == ui->ComboHotKey)
            return comboKeyPress(keyEvent);
        if (watched == ui->EditHotKey) {
            // Typed characters only: focus keys, Delete and shortcuts (copy,
            // paste, undo) are not characters typed into the field.
            const int key = keyEvent->key();
            const QString text = keyEvent->text();
            if (text.isEmpty() || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete
                || (keyEvent->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
                return false;
            for (QChar c : text) {
                filterKeyCodeChar(c);
                if (c.isNull())
                    return true;
            }
            return false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::keyPressEvent(QKeyEvent *event)
{
    // Neither button is the default or the cancel button: Enter presses a button
    // only while it has the focus, and Esc presses nothing. The close box still
    // cancels.
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
