#pragma once

#include <QApplication>

// The application object: a failure that escapes any event handler is shown by
// the default error handler and the event loop goes on.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Loads Qt's own translations for the system language, so standard dialogs
    // and edit menus match the desktop.
    void loadQtTranslations();

    // The hidden flag: 1 while the program is hidden in the tray, 0 while shown.
    static int Tag;
};
