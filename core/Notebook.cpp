#include "core/Notebook.h"

#include "core/Failure.h"
#include "core/FileBatch.h"
#include "core/LineList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>

const QString TextFileExtension = QStringLiteral(".txt");

namespace {

// The largest file name the file systems here take, in bytes.
constexpr int MaxFileNameBytes = 255;

QString nulCutMessage(const QString &path)
{
    return QStringLiteral("ファイル %1 は途中に NUL 文字があるため最後まで読めませんでした。"
                          "このタブを書き換えるまで、ファイルはそのまま残します")
        .arg(path);
}

QString listCutMessage(const QString &path)
{
    return QStringLiteral("ファイル %1 は途中に NUL 文字があるため最後まで読めませんでした。"
                          "この一覧は上書きせずに残します")
        .arg(path);
}

} // namespace

bool Notebook::IsUsableTabName(const QByteArray &name)
{
    if (name.size() + TextFileExtension.size() > MaxFileNameBytes)
        return false;
    for (char c : name) {
        if (c == '/' || c == '\0' || c == '\r' || c == '\n')
            return false;
    }
    // Paths are UTF-8 here; a name that does not decode could not be found again.
    return QString::fromUtf8(name).toUtf8() == name;
}

QString Notebook::textFilePath(const QString &memoDir, const QByteArray &name)
{
    return memoDir + QFile::decodeName(name) + TextFileExtension;
}

// ---------------------------------------------------------------- names and texts

QByteArray Notebook::nextNewTabName() const
{
    const QList<QByteArray> &taken = names();
    // A number whose file already lies in the memo folder is passed over too:
    // it may hold the text of a tab whose name a crash kept out of the list.
    for (int n = count();; ++n) {
        const QByteArray name = QByteArray::number(n);
        if (!taken.contains(name) && !m_unreadNames.contains(name)
            && !(!m_memoDir.isEmpty() && QFileInfo::exists(textFilePath(m_memoDir, name))))
            return name;
    }
}

void Notebook::addNew()
{
    m_tabs.add(nextNewTabName());
    m_texts.append(TabText {QByteArray(), false, true});
    m_listDirty = true;
}

bool Notebook::rename(int index, const QByteArray &name)
{
    const QByteArray current = m_tabs.at(index);
    if (name != current) {
        if (!IsUsableTabName(name)) {
            throw Failure(QStringLiteral("この名前はタブの名前に使えません。"
                                         "「/」を含まない、短めの名前にしてください"));
        }
        for (int i = 0; i < count(); ++i) {
            if (i != index && names().at(i) == name) {
                throw Failure(QStringLiteral("「%1」という名前のタブはもうあります。別の名前にしてください")
                                  .arg(QString::fromUtf8(name)));
            }
        }
        // The file of that name could not be read: a tab under that name would
        // write over it.
        if (m_unreadNames.contains(name)) {
            throw Failure(QStringLiteral("「%1」のファイルは読めなかったため、この名前は使えません。"
                                         "別の名前にしてください")
                              .arg(QString::fromUtf8(name)));
        }
    }
    m_tabs.replace(index, name);
    if (name == current)
        return false;
    // The text is now kept under the new name; a file that could not be read
    // stays untouched under the old one.
    m_texts[index].keepFile = false;
    m_texts[index].dirty = true;
    m_listDirty = true;
    return true;
}

void Notebook::remove(int index)
{
    m_tabs.remove(index); // checks the index first: a bad one changes nothing
    m_texts.removeAt(index);
    m_listDirty = true;
}

void Notebook::move(int from, int to)
{
    if (from == to)
        return;
    m_tabs.move(from, to);
    m_texts.move(from, to);
    m_listDirty = true;
}

void Notebook::storeText(int index, const QByteArray &text)
{
    TabText &entry = m_texts[index];
    if (entry.text == text)
        return;
    if (entry.keepFile) {
        // The user has made this text their own: its file may now be written.
        entry.keepFile = false;
        m_unreadNames.remove(names().at(index));
    }
    entry.text = text;
    entry.dirty = true;
}

// ---------------------------------------------------------------- files

void Notebook::load(const QString &tabsFileName, const QString &memoDir)
{
    m_memoDir = memoDir;
    // A crash in the middle of a write leaves its temporary behind.
    FileBatch::removeStaleTemporaries(QFileInfo(tabsFileName).absolutePath());
    FileBatch::removeStaleTemporaries(memoDir);
    if (!QFileInfo::exists(tabsFileName))
        return;
    LineList list;
    try {
        if (!list.loadFromFile(tabsFileName))
            m_listFileUnreadable = true;
    } catch (const Failure &) {
        m_listFileUnreadable = true;
        throw;
    }

    QStringList errors;
    if (m_listFileUnreadable)
        errors.append(listCutMessage(tabsFileName));
    // The tabs go into the list together at the end: one change of the list
    // instead of one per tab, which a notebook of a thousand notes would feel.
    QList<QByteArray> loaded;
    QList<TabText> texts;
    QSet<QByteArray> seen;
    for (const QByteArray &name : list.lines()) {
        // A name that cannot be a file name, or one already loaded, is passed
        // over like a missing file.
        if (!IsUsableTabName(name) || seen.contains(name))
            continue;
        const QString path = textFilePath(memoDir, name);
        if (!QFileInfo::exists(path))
            continue;
        seen.insert(name);
        loaded.append(name);
        TabText &entry = texts.emplace_back();
        try {
            bool complete = true;
            entry.text = LineList::readText(path, &complete);
            if (!complete) {
                entry.keepFile = true;
                m_unreadNames.insert(name);
                errors.append(nulCutMessage(path));
            }
        } catch (const Failure &failure) {
            entry.keepFile = true;
            m_unreadNames.insert(name);
            errors.append(failure.message());
        }
    }
    m_texts.append(std::move(texts));
    m_tabs.append(loaded);
    if (!errors.isEmpty())
        throw Failure(errors.join(QLatin1Char('\n')));
}

void Notebook::save(const QString &tabsFileName, const QString &memoDir)
{
    if (m_listFileUnreadable) {
        throw Failure(
            QStringLiteral("タブの一覧 %1 を読めなかったため、ノートは保存していません").arg(tabsFileName));
    }
    const QStringList errors = write(tabsFileName, memoDir, false);
    if (!errors.isEmpty())
        throw Failure(errors.join(QLatin1Char('\n')));
}

QStringList Notebook::saveChanges(const QString &tabsFileName, const QString &memoDir)
{
    if (m_listFileUnreadable)
        return {};
    return write(tabsFileName, memoDir, true);
}

QStringList Notebook::write(const QString &tabsFileName, const QString &memoDir, bool changedOnly)
{
    if (!QFileInfo(memoDir).isDir())
        QDir().mkdir(memoDir);

    // The write error does not name its file by itself.
    auto describe = [](QString message, const QString &path) {
        if (message == FileMessages::writeError())
            message += QStringLiteral(" (%1)").arg(path);
        return message;
    };

    // Every text file goes before the list file, and a failing file does not
    // stop the others. The text files are written as one batch, so that their
    // flushes to the disk overlap.
    QMap<int, QString> failures; // by tab
    struct BatchFile
    {
        int tab;
        QString path;
    };
    QHash<int, BatchFile> inBatch; // by number in the batch
    FileBatch batch;
    LineList list;
    for (int i = 0; i < count(); ++i) {
        const QByteArray name = names().at(i);
        list.append(name);
        TabText &entry = m_texts[i];
        if (entry.keepFile || (changedOnly && !entry.dirty))
            continue;
        const QString path = textFilePath(memoDir, name);
        try {
            if (!IsUsableTabName(name))
                throw Failure(FileMessages::cannotCreate(path));
            // A note whose file already holds it is not written again: at
            // exit most notes are unchanged, and rewriting a thousand files
            // (each flushed to the disk) would hold up the log-out for nothing.
            const QByteArray bytes = LineList::normalized(entry.text);
            if (LineList::fileHolds(path, bytes))
                entry.dirty = false;
            else
                inBatch.insert(batch.add(path, bytes), {i, path});
        } catch (const Failure &failure) {
            failures.insert(i, describe(failure.message(), path));
        }
    }
    const QMap<int, QString> unwritten = batch.commit();
    for (auto it = inBatch.cbegin(); it != inBatch.cend(); ++it) {
        const auto failure = unwritten.constFind(it.key());
        if (failure != unwritten.cend())
            failures.insert(it->tab, describe(*failure, it->path));
        else
            m_texts[it->tab].dirty = false;
    }
    QStringList errors = failures.values();
    if (!changedOnly || m_listDirty) {
        try {
            list.saveToFile(tabsFileName);
            m_listDirty = false;
        } catch (const Failure &failure) {
            errors.append(describe(failure.message(), tabsFileName));
        }
    }
    return errors;
}
