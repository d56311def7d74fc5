#include "gui/Application.h"

#include "gui/ErrorHandler.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int Application::Tag = 0;

Application::Application(int &argc, char **argv) : QApplication(argc, argv) { }

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool result = false;
    ErrorHandler::guard([&] { result = QApplication::notify(receiver, event); });
    return result;
}

void Application::loadQtTranslations()
{
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator);
    } else {
        delete translator;
    }
}
