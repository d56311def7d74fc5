// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "core/FileStamp.h"
#include "core/NoteFiles.h"

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Tells, on a thread of its own, whether the note files this program wrote a
// moment ago still hold exactly what was written, once their stamps have
// settled. Until then a stamp equal to the one of our own write proves
// nothing (another write in the same clock step keeps it), and comparing a
// long note's bytes on the window's thread would stall it after every save:
// the notebook passes over such a file meanwhile and takes the answer here.
//
// Guarantees:
// - a file is compared only once the settling time it was given has passed,
//   and "held" is answered only when its stamp was the written one before
//   and after the bytes were compared (whether that stamp is settled by the
//   notebook's clock is for the receiver to tell);
// - a file given again before its check ran is checked once, as given last;
// - checked() comes on the thread that made this object; none comes after
//   its destruction, which does not wait for a check's settling time.
class OwnWriteCheck : public QObject
{
    Q_OBJECT
public:
    explicit OwnWriteCheck(QObject *parent = nullptr);
    ~OwnWriteCheck() override;

    // Checks the file at nativePath against seen (our own write, as the
    // notebook remembers it) once settleInMs have passed. False when no
    // thread could be had for it: then no answer comes.
    bool check(const QByteArray &nativePath, const NoteFiles::Seen &seen, qint64 settleInMs);

Q_SIGNALS:
    // held: the file still had seen's stamp, settled, and held its bytes.
    void checked(const QByteArray &nativePath, const FileStamp &stamp, bool held);

private:
    struct Item
    {
        QByteArray nativePath;
        NoteFiles::Seen seen;
        std::chrono::steady_clock::time_point due;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_items; // in the order they are due
    bool m_stopping = false;
    std::thread m_thread;
};
