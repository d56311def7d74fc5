#include "app/Main.h"
#include "gui/Application.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"

#include <QFileInfo>
#include <csignal>
#include <memory>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    app.loadQtTranslations();

    // The end of the desktop session ends the program through the same
    // shut-down order as closing its window, so every note is saved.
    TerminationSignals terminationSignals;
    // A write past a file-size limit then fails like a full disk, with a
    // message, instead of ending the program and every unsaved note with it.
    std::signal(SIGXFSZ, SIG_IGN);
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app,
                     [] { QCoreApplication::quit(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [] { QCoreApplication::quit(); });

    // A second copy in the same folder would overwrite the first one's notes at
    // exit: it brings the running copy forward instead and touches no file.
    const QString folder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    SingleInstance instance(folder);
    if (!instance.acquire()) {
        instance.notifyRunningCopy();
        return 0;
    }

    auto form = std::make_unique<TQuilletForm>();
    QObject::connect(&instance, &SingleInstance::showRequested, form.get(),
                     &TQuilletForm::ShowFromAnotherCopy);
    if (form->startFailed())
        return 1;
    form->show();
    const int result = app.exec();
    form.reset();
    return result;
}
