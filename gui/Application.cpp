// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/Application.h"

#include "core/UiLanguage.h"
#include "gui/ErrorHandler.h"

#include <QDialog>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {

bool quitAsked = false;

} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv) { }

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool result = false;
    ErrorHandler::guard([&] { result = QApplication::notify(receiver, event); });
    return result;
}

void Application::loadTranslations()
{
    const bool english = UiLanguage::fromEnvironment() == UiLanguage::Language::English;
    const auto install = [this](const QString &name, const QString &folder) {
        auto *translator = new QTranslator(this);
        if (translator->load(name, folder))
            installTranslator(translator);
        else
            delete translator;
    };
    // Qt's own texts are English already.
    if (english)
        install(QStringLiteral("quillet_en"), QStringLiteral(":/i18n"));
    else
        install(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

void Application::closeModalWindows()
{
    QPointer<QWidget> last;
    while (true) {
        QWidget *window = QApplication::activePopupWidget();
        if (!window)
            window = QApplication::activeModalWidget();
        // One that stays open after being closed and hidden would come back
        // here forever.
        if (!window || window == last)
            return;
        last = window;
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
        else
            window->close();
        // A dialog that refuses to close still leaves its exec() when hidden.
        if (last && last->isVisible())
            last->hide();
    }
}

void Application::requestQuit()
{
    quitAsked = true;
    ErrorHandler::setPrintOnly();
    closeModalWindows();
    // Ends the main loop once the nested loops just closed have returned; does
    // nothing before the main loop runs, which then is not entered.
    QCoreApplication::quit();
}

bool Application::quitRequested()
{
    return quitAsked;
}
