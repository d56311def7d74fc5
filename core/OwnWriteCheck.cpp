// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/OwnWriteCheck.h"

#include <algorithm>
#include <system_error>

OwnWriteCheck::OwnWriteCheck(QObject *parent) : QObject(parent) { }

OwnWriteCheck::~OwnWriteCheck()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_items.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool OwnWriteCheck::check(const QByteArray &nativePath, const NoteFiles::Seen &seen, qint64 settleInMs)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error &) {
                return false;
            }
        }
        std::erase_if(m_items, [&](const Item &item) { return item.nativePath == nativePath; });
        // Settled by the file system's clock a little after the notebook's
        // own reckoning, so that the stamp is settled when it is looked at.
        const auto due = std::chrono::steady_clock::now()
            + std::chrono::milliseconds(std::max<qint64>(settleInMs, 0) + 50);
        const auto at = std::upper_bound(m_items.begin(), m_items.end(), due,
                                         [](const auto &time, const Item &item) { return time < item.due; });
        m_items.insert(at, Item {nativePath, seen, due});
    }
    m_wake.notify_all();
    return true;
}

void OwnWriteCheck::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_items.empty()) {
            m_wake.wait(lock);
            continue;
        }
        if (const auto due = m_items.front().due; std::chrono::steady_clock::now() < due) {
            m_wake.wait_until(lock, due); // or a new item, or the end
            continue;
        }
        const Item item = std::move(m_items.front());
        m_items.pop_front();
        lock.unlock();
        const FileStamp &written = item.seen.stamp;
        bool held = false;
        if (FileStamp::ofNative(item.nativePath) == written) {
            try {
                held = item.seen.heldBy(item.nativePath) && FileStamp::ofNative(item.nativePath) == written;
            } catch (...) {
                held = false; // unreadable or out of memory: the notebook looks at it the usual way
            }
        }
        QMetaObject::invokeMethod(
            this, [this, path = item.nativePath, written, held] { Q_EMIT checked(path, written, held); },
            Qt::QueuedConnection);
        lock.lock();
    }
}
