// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/ErrorHandler.h"

#include "core/Failure.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <new>
#include <utility>

namespace {

// One flag for the whole process, shared by report() and askRetry(); setPrintOnly() turns it on
// and nothing here turns it off for good, so once set, boxes stay off.
bool &printOnly()
{
    static bool value = false;
    return value;
}

} // namespace

void ErrorHandler::setPrintOnly()
{
    printOnly() = true;
}

// Empty until setSink() gives it a function; while it holds one, report() and askRetry() hand
// their text to it instead of printing or opening a box.
ErrorHandler::Sink &ErrorHandler::sink()
{
    static Sink instance;
    return instance;
}

void ErrorHandler::setSink(Sink s)
{
    sink() = std::move(s);
}

// Only the case after the first letter changes: "/opt/app/QUILLET.bin" gives "QUILLET", then
// "Quillet"; "quillet" keeps its lower-case first letter; a one-letter name is left as it is.
QString ErrorHandler::titleFromExecutable(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString ErrorHandler::applicationTitle()
{
    return titleFromExecutable(QCoreApplication::applicationFilePath());
}

QString ErrorHandler::formatMessage(const QString &message)
{
    const QByteArray bytes = message.toUtf8();
    if (!bytes.isEmpty()) {
        // Compare the last character's first byte, unsigned.
        qsizetype i = bytes.size() - 1;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so "終" is judged
        // by 0xE7, which is above '.' (0x2E), and gets a dot; "Stop!" ends in 0x21 and is left
        // alone.
        while (i > 0 && (static_cast<unsigned char>(bytes.at(i)) & 0xC0) == 0x80)
            --i;
        if (static_cast<unsigned char>(bytes.at(i)) > static_cast<unsigned char>('.'))
            return message + QLatin1Char('.');
    }
    return message;
}

void ErrorHandler::report(const QString &message)
{
    const QString title = applicationTitle();
    const QString text = formatMessage(message);
    // With a sink the message is neither printed nor shown in a box.
    if (sink()) {
        sink()(title, text);
        return;
    }
    qWarning("%s: %s", qPrintable(title), qPrintable(text));
    // Once the program is asked to end, nobody may be there to close a box.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) && !printOnly()) {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
        box.exec();
    }
}

std::optional<bool> ErrorHandler::askRetry(const QString &message)
{
    if (sink() || printOnly() || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Forces print-only just for this one report() and then restores the earlier value, so a
        // later report() can still open a box.
        const bool wasPrintOnly = std::exchange(printOnly(), true);
        report(message);
        printOnly() = wasPrintOnly;
        return std::nullopt;
    }
    const QString title = applicationTitle();
    const QString text = formatMessage(message);
    qWarning("%s: %s", qPrintable(title), qPrintable(text));
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Retry | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Retry);
    // A folder that stays closed must not keep the program from ending.
    QPushButton *end = box.addButton(QCoreApplication::translate("ErrorHandler", "保存せずに終了(&Q)"),
                                     QMessageBox::DestructiveRole);
    box.exec();
    // The added button ends the program without saving and gives no answer; any other button,
    // Cancel included, gives false unless it is Retry.
    if (box.clickedButton() == end)
        return std::nullopt;
    return box.clickedButton() == box.button(QMessageBox::Retry);
}

// bad_alloc is caught before std::exception, which it derives from, so it gets the translated
// message instead of the library's what() text; anything thrown that is neither a Failure nor a
// std::exception passes on to the caller.
void ErrorHandler::guard(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Failure &failure) {
        report(failure.message());
    } catch (const std::bad_alloc &) {
        report(QCoreApplication::translate("ErrorHandler", "メモリが不足しています"));
    } catch (const std::exception &e) {
        report(QString::fromUtf8(e.what()));
    }
}
