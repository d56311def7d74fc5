// Time of LoadNotebook and SaveNotebook on a notebook made by bench/run.
//
// A main form is opened in the empty folder FORM_DIR, its default tab deleted,
// then LoadNotebook reads SRC_DIR/Tabs.ini and SRC_DIR/Memo/ and SaveNotebook
// writes every loaded note to DST_DIR/Tabs.ini and DST_DIR/Memo/; then
// SaveNotebook runs once more over the files it has just written, as at an
// exit with nothing changed since the last save. Prints
//   notebook TABS BYTES LOAD_US SAVE_US RESAVE_US
// (BYTES: the notes' text held after loading) and ends at once, without the
// form's own shut-down save into FORM_DIR.
//
// usage: bench_notebook FORM_DIR SRC_DIR DST_DIR
#include "app/Main.h"
#include "platform/ErrorHandler.h"
#include "platform/TabStrip.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int errors = 0;
    ErrorHandler::setSink([&errors](const QString &, const QString &message) {
        ++errors;
        std::fprintf(stderr, "bench_notebook: %s\n", qPrintable(message));
    });
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: bench_notebook FORM_DIR SRC_DIR DST_DIR\n");
        return 2;
    }
    auto folder = [](const QString &path) {
        return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    };
    const QString formDir = folder(args.at(1));
    const QString src = folder(args.at(2));
    const QString dst = folder(args.at(3));

    auto *form = new TQuilletForm(formDir + QStringLiteral("quillet"));
    while (form->Tab->tabs().count() > 0)
        form->PopupTabDeleteClick();

    QElapsedTimer timer;
    timer.start();
    ErrorHandler::guard(
        [&] { form->LoadNotebook(src + QStringLiteral("Tabs.ini"), src + QStringLiteral("Memo/")); });
    const qint64 loadNs = timer.nsecsElapsed();

    qint64 bytes = 0;
    for (const TabText &entry : form->tabTexts())
        bytes += entry.text.size();

    timer.start();
    ErrorHandler::guard(
        [&] { form->SaveNotebook(dst + QStringLiteral("Tabs.ini"), dst + QStringLiteral("Memo/")); });
    const qint64 saveNs = timer.nsecsElapsed();

    timer.start();
    ErrorHandler::guard(
        [&] { form->SaveNotebook(dst + QStringLiteral("Tabs.ini"), dst + QStringLiteral("Memo/")); });
    const qint64 resaveNs = timer.nsecsElapsed();

    std::printf("notebook %d %lld %.0f %.0f %.0f\n", int(form->Tab->tabs().count()), bytes,
                double(loadNs) / 1000.0, double(saveNs) / 1000.0, double(resaveNs) / 1000.0);
    std::fflush(stdout);
    std::fflush(stderr);
    // Skip the shut-down order: it would save the whole notebook once more.
    _exit(errors == 0 ? 0 : 1);
}
