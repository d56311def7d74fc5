#include "core/Notebook.h"

#include "core/Failure.h"
#include "core/FileBatch.h"
#include "core/LineList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <new>
#include <unistd.h>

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

QString readOnlyNotice()
{
    return QStringLiteral(
        "このため、ノートブックは読み取り専用で開いています。この実行中はノートの編集や"
        "タブの追加・名前の変更・削除・移動はできず、ノートのファイルには何も書き込みません");
}

// Whether the process may do what mode asks (R_OK, W_OK, X_OK) with path.
bool mayAccess(const QString &path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

// Why the notebook's folders keep it from being read or written safely; empty
// when they do not. A memo folder that is missing is fine (it is made at the
// first save); one that is there but cannot be read (a dangling link to an
// unmounted drive, no permission) would look like a notebook without notes.
QString folderProblem(const QString &tabsFileName, const QString &memoDir)
{
    QString memo = memoDir;
    while (memo.size() > 1 && memo.endsWith(QLatin1Char('/')))
        memo.chop(1);
    const QFileInfo memoInfo(memo);
    if (memoInfo.isSymLink() && !memoInfo.exists())
        return QStringLiteral("メモのフォルダー %1 はリンク先がありません").arg(memo);
    if (memoInfo.exists() && (!memoInfo.isDir() || !mayAccess(memo, R_OK | X_OK)))
        return QStringLiteral("メモのフォルダー %1 を読めません").arg(memo);
    const QString folder = QFileInfo(tabsFileName).absolutePath();
    if (!mayAccess(folder, W_OK | X_OK))
        return QStringLiteral("フォルダー %1 に書き込めません").arg(folder);
    if (memoInfo.exists() && !mayAccess(memo, W_OK))
        return QStringLiteral("メモのフォルダー %1 に書き込めません").arg(memo);
    return QString();
}

} // namespace

void Notebook::makeReadOnly(const QString &reason)
{
    if (m_readOnlyReason.isEmpty())
        m_readOnlyReason = reason;
}

void Notebook::checkWritable() const
{
    if (isReadOnly()) {
        throw Failure(QStringLiteral("ノートブックは読み取り専用で開いているため、この操作はできません（%1）")
                          .arg(m_readOnlyReason));
    }
}

bool Notebook::isEditable(int index) const
{
    return !isReadOnly() && index >= 0 && index < m_texts.size() && !m_texts.at(index).readOnly;
}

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
    checkWritable();
    m_tabs.add(nextNewTabName());
    TabText &entry = m_texts.emplace_back();
    entry.dirty = true;
    entry.seen.state = NoteFileSeen::State::Missing; // New passes over names with files
    m_listDirty = true;
}

bool Notebook::rename(int index, const QByteArray &name)
{
    const QByteArray current = m_tabs.at(index);
    if (name != current) {
        checkWritable();
        if (m_texts.at(index).readOnly)
            throw Failure(m_texts.at(index).readOnlyReason);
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
        // A file of that name that is no tab (the file of a deleted tab, or
        // one put there by hand) would be written over.
        const QString path = textFilePath(m_memoDir, name);
        if (!m_memoDir.isEmpty() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())) {
            throw Failure(QStringLiteral("ファイル %1 がもうあります。別の名前にしてください").arg(path));
        }
    }
    m_tabs.replace(index, name);
    if (name == current)
        return false;
    // The text is now kept under the new name; a file that could not be read
    // stays untouched under the old one.
    m_texts[index].keepFile = false;
    m_texts[index].dirty = true;
    m_texts[index].seen = {NoteFileSeen::State::Missing}; // a name with a file was refused
    m_removedNames.insert(current);
    m_listDirty = true;
    return true;
}

void Notebook::remove(int index)
{
    checkWritable();
    const QByteArray name = names().value(index);
    m_tabs.remove(index); // checks the index first: a bad one changes nothing
    m_texts.removeAt(index);
    m_removedNames.insert(name);
    m_listDirty = true;
}

void Notebook::move(int from, int to)
{
    if (from == to)
        return;
    checkWritable();
    m_tabs.move(from, to);
    m_texts.move(from, to);
    m_listDirty = true;
}

void Notebook::storeText(int index, const QByteArray &text)
{
    TabText &entry = m_texts[index];
    if (entry.text == text || entry.readOnly || isReadOnly())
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
    if (const QString problem = folderProblem(tabsFileName, memoDir); !problem.isEmpty()) {
        makeReadOnly(problem);
        throw Failure(problem + QLatin1Char('\n') + readOnlyNotice());
    }
    m_tabsFileName = tabsFileName;
    const std::optional<FileStamp> listStamp = FileStamp::of(tabsFileName);
    if (!QFileInfo::exists(tabsFileName)) {
        rememberList(tabsFileName, {}, std::nullopt);
        return;
    }
    LineList list;
    try {
        if (!list.loadFromFile(tabsFileName))
            m_listFileUnreadable = true;
        rememberList(tabsFileName, list.lines(), listStamp);
    } catch (const Failure &failure) {
        m_listFileUnreadable = true;
        makeReadOnly(failure.message());
        throw Failure(failure.message() + QLatin1Char('\n') + readOnlyNotice());
    }

    QStringList errors;
    if (m_listFileUnreadable) {
        errors.append(listCutMessage(tabsFileName));
        makeReadOnly(QStringLiteral("タブの一覧 %1 を最後まで読めませんでした").arg(tabsFileName));
    }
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
        const std::optional<FileStamp> stamp = FileStamp::of(path);
        try {
            bool complete = true;
            entry.text = LineList::readText(path, &complete);
            rememberRead(entry, stamp, complete);
            if (!complete) {
                entry.keepFile = true;
                m_unreadNames.insert(name);
                errors.append(nulCutMessage(path));
            }
        } catch (const Failure &failure) {
            entry.keepFile = true;
            m_unreadNames.insert(name);
            errors.append(failure.message());
        } catch (const std::bad_alloc &) {
            // Without this note the notebook is not whole: saving it would
            // drop the note from the list.
            entry = TabText();
            entry.keepFile = true;
            m_unreadNames.insert(name);
            const QString why
                = QStringLiteral("メモリが不足しているため、ファイル %1 を読み込めませんでした").arg(path);
            errors.append(why);
            makeReadOnly(why);
        }
    }
    m_texts.append(std::move(texts));
    m_tabs.append(loaded);
    if (isReadOnly())
        errors.append(readOnlyNotice());
    if (!errors.isEmpty())
        throw Failure(errors.join(QLatin1Char('\n')));
}

void Notebook::save(const QString &tabsFileName, const QString &memoDir)
{
    // Nothing could change (an unreadable list makes the notebook read-only
    // too): the user was told at the start.
    if (isReadOnly())
        return;
    const QStringList errors = write(tabsFileName, memoDir, false);
    if (!errors.isEmpty())
        throw Failure(errors.join(QLatin1Char('\n')));
}

QStringList Notebook::saveChanges(const QString &tabsFileName, const QString &memoDir)
{
    if (isReadOnly())
        return {};
    return write(tabsFileName, memoDir, true);
}

QStringList Notebook::write(const QString &tabsFileName, const QString &memoDir, bool changedOnly)
{
    if (!QFileInfo(memoDir).isDir())
        QDir().mkdir(memoDir);
    // Names another program added to the list join before it is written.
    if (!changedOnly || m_listDirty)
        mergeListFile(tabsFileName, memoDir, nullptr);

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
        if (entry.keepFile || entry.readOnly || (changedOnly && !entry.dirty))
            continue;
        const QString path = textFilePath(memoDir, name);
        try {
            if (!IsUsableTabName(name))
                throw Failure(FileMessages::cannotCreate(path));
            // A note whose file already holds it is not written again: at
            // exit most notes are unchanged, and rewriting a thousand files
            // (each flushed to the disk) would hold up the log-out for nothing.
            const QByteArray bytes = LineList::normalized(entry.text);
            if (needsWrite(i, path, bytes))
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
            rememberWritten(m_texts[it->tab], it->path);
    }
    QStringList errors = failures.values();
    if (!changedOnly || m_listDirty) {
        try {
            list.saveToFile(tabsFileName);
            m_listDirty = false;
            rememberList(tabsFileName, list.lines(), FileStamp::of(tabsFileName));
        } catch (const Failure &failure) {
            errors.append(describe(failure.message(), tabsFileName));
        }
    }
    return errors;
}
