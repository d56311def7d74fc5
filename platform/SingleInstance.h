#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

// One running copy per folder: a lock file in the program's folder says whether
// a copy runs there, and a local socket, named after the user and the folder,
// lets a second copy ask the first to show itself.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (a stale lock of a crashed copy is taken over) and starts
    // listening. False when another live copy holds the folder.
    bool acquire();
    // Asks the copy that holds the folder to show itself. False when it does not answer.
    bool notifyRunningCopy(int timeoutMs = 2000);

    QString lockFileName() const;
    QString serverName() const { return m_serverName; }

Q_SIGNALS:
    void showRequested();

private:
    QString m_folder;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
