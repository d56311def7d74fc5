#include "app/Main.h"
#include "platform/Application.h"
#include "platform/TerminationSignals.h"

#include <memory>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    app.loadQtTranslations();

    // The end of the desktop session ends the program through the same
    // shut-down order as closing its window, so every note is saved.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app, [] { QCoreApplication::quit(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [] { QCoreApplication::quit(); });

    auto form = std::make_unique<TQuilletForm>();
    if (form->startFailed())
        return 1;
    form->show();
    const int result = app.exec();
    form.reset();
    return result;
}
