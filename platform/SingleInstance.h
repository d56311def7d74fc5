#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

// One running copy per notebook folder: a lock file in the folder says whether
// a copy runs there, and a local socket, named after the user and the folder,
// lets a later start ask the first to show or hide itself. The protocol is one
// command word per line ("show", "hide", "toggle"); unknown words are ignored.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Command { Show, Hide, Toggle };

    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (a stale lock of a crashed copy is taken over) and starts
    // listening. False when another live copy holds the folder.
    bool acquire();
    // Sends the command to the copy that holds the folder. False when none answers.
    bool notifyRunningCopy(Command command = Command::Show, int timeoutMs = 2000);
    // True while a live process holds the folder's lock (it may not listen yet).
    bool heldByAnotherCopy() const;

    QString lockFileName() const;
    QString serverName() const { return m_serverName; }

Q_SIGNALS:
    void commandReceived(SingleInstance::Command command);

private:
    QString m_folder;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
