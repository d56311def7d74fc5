#include "core/Notebook.h"

#include "core/Failure.h"
#include "core/FileBatch.h"
#include "core/LineList.h"
#include "core/NoteFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <new>
#include <sys/stat.h>
#include <unistd.h>

const QString TextFileExtension = QStringLiteral(".txt");

namespace {

using TextEncoding::Encoding;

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

struct FolderProblem
{
    QString why; // empty when there is none
    bool readable = true; // the notes can still be read and shown
};

// Why the notebook's folders keep it from being read or written safely. A
// memo folder that is missing is fine (it is made at the first save); one that
// is there but cannot be read (a dangling link to an unmounted drive, no
// permission) would look like a notebook without notes. Folders that only
// refuse writes still let the notes be read.
FolderProblem folderProblem(const QString &tabsFileName, const QString &memoDir)
{
    QString memo = memoDir;
    while (memo.size() > 1 && memo.endsWith(QLatin1Char('/')))
        memo.chop(1);
    const QFileInfo memoInfo(memo);
    if (memoInfo.isSymLink() && !memoInfo.exists())
        return {QStringLiteral("メモのフォルダー %1 はリンク先がありません").arg(memo), false};
    if (memoInfo.exists() && (!memoInfo.isDir() || !mayAccess(memo, R_OK | X_OK)))
        return {QStringLiteral("メモのフォルダー %1 を読めません").arg(memo), false};
    const QString folder = QFileInfo(tabsFileName).absolutePath();
    if (!mayAccess(folder, W_OK | X_OK))
        return {QStringLiteral("フォルダー %1 に書き込めません").arg(folder)};
    if (memoInfo.exists() && !mayAccess(memo, W_OK))
        return {QStringLiteral("メモのフォルダー %1 に書き込めません").arg(memo)};
    return {};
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
        // The file under the new name holds the same note: a private note stays private.
        if (!m_memoDir.isEmpty()) {
            if (const std::optional<unsigned> mode
                = FileBatch::modeOfNative(nativeNotePathOf(m_memoDir, index)))
                m_texts[index].newFileMode = mode;
        }
    }
    m_tabs.replace(index, name);
    if (name == current)
        return false;
    // The text is now kept under the new name, in a file of that name; a file
    // that could not be read stays untouched under the old one.
    m_texts[index].keepFile = false;
    m_texts[index].fileName.clear();
    m_texts[index].dirty = true;
    m_texts[index].seen = NoteFileSeen();
    m_texts[index].seen.state = NoteFileSeen::State::Missing; // a name with a file was refused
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
    QStringList errors;
    const FolderProblem problem = folderProblem(tabsFileName, memoDir);
    if (!problem.why.isEmpty()) {
        makeReadOnly(problem.why);
        if (!problem.readable)
            throw Failure(problem.why + QLatin1Char('\n') + readOnlyNotice());
        errors.append(problem.why);
    }
    m_tabsFileName = tabsFileName;
    // Taken before the read: a write in between shows as a change later.
    const std::optional<FileStamp> listStamp = FileStamp::of(tabsFileName);
    if (!QFileInfo::exists(tabsFileName)) {
        if (isReadOnly())
            throw Failure(errors.join(QLatin1Char('\n')) + QLatin1Char('\n') + readOnlyNotice());
        rememberList(tabsFileName, {}, std::nullopt);
        return;
    }
    LineList list;
    readList(tabsFileName, &list, &errors);
    rememberList(tabsFileName, list.lines(), listStamp);

    // The tabs go into the list together at the end: one change of the list
    // instead of one per tab, which a notebook of a thousand notes would feel.
    QList<QByteArray> loaded;
    QList<TabText> texts;
    QSet<QByteArray> seen;
    const QByteArray nativeMemoDir = QFile::encodeName(memoDir);
    for (const QByteArray &name : list.lines()) {
        // A name that cannot be a file name, or one already loaded, is passed
        // over like a missing file.
        if (!IsUsableTabName(name) || seen.contains(name))
            continue;
        TabText entry;
        const NoteRead read = readNewNote(memoDir, nativeMemoDir, name, entry);
        if (!read.found)
            continue;
        seen.insert(name);
        loaded.append(name);
        if (read.outOfMemory) {
            // Without this note the notebook is not whole: saving it would
            // drop the note from the list.
            const QString why = QStringLiteral("メモリが不足しているため、ファイル %1 を読み込めませんでした")
                                    .arg(read.shownPath);
            errors.append(why);
            makeReadOnly(why);
        } else if (!read.message.isEmpty()) {
            errors.append(read.message);
        }
        texts.append(std::move(entry));
    }
    m_texts.append(std::move(texts));
    m_tabs.append(loaded);
    if (isReadOnly())
        errors.append(readOnlyNotice());
    if (!errors.isEmpty())
        throw Failure(errors.join(QLatin1Char('\n')));
}

Notebook::NoteRead Notebook::readNewNote(const QString &memoDir, const QByteArray &nativeMemoDir,
                                         const QByteArray &name, TabText &entry)
{
    NoteRead read;
    QByteArray fileName;
    if (!NoteFiles::find(nativeMemoDir, name, &fileName))
        return read;
    read.found = true;
    const QByteArray native = NoteFiles::nativePath(nativeMemoDir, fileName.isEmpty() ? name : fileName);
    read.shownPath = NoteFiles::shownPath(memoDir, name, fileName);
    entry.fileName = fileName;
    const std::optional<FileStamp> stamp = FileStamp::ofNative(native);
    // A file that cannot be read keeps its tab, and its name stays its own.
    auto keepUnread = [&] {
        entry = TabText();
        entry.fileName = fileName;
        entry.keepFile = true;
        m_unreadNames.insert(name);
    };
    try {
        read.message = takeNoteFile(entry, name, read.shownPath, readNoteFile(native), stamp);
    } catch (const TextTooLarge &tooLarge) {
        read.message = setAsideTooLarge(entry, name, tooLarge);
    } catch (const Failure &failure) {
        keepUnread();
        read.message = failure.message();
    } catch (const std::bad_alloc &) {
        keepUnread();
        read.outOfMemory = true;
    }
    return read;
}

void Notebook::readList(const QString &tabsFileName, LineList *list, QStringList *errors)
{
    QByteArray bytes;
    try {
        bytes = LineList::readFile(tabsFileName);
    } catch (const Failure &failure) {
        m_listFileUnreadable = true;
        makeReadOnly(failure.message());
        errors->append(failure.message());
        throw Failure(errors->join(QLatin1Char('\n')) + QLatin1Char('\n') + readOnlyNotice());
    }
    const NoteFiles::Text read = NoteFiles::decode(bytes);
    if (read.encoding == Encoding::Unknown) {
        // Its names could be neither all shown nor written back: the names
        // that are UTF-8 are shown, and nothing is written.
        *list = LineList::fromText(bytes);
        m_listFileUnreadable = true;
        errors->append(TextEncoding::unreadableListMessage(tabsFileName, bytes));
        makeReadOnly(
            QStringLiteral("タブの一覧 %1 を UTF-8 としても Shift-JIS (CP932) としても読めませんでした")
                .arg(tabsFileName));
        return;
    }
    m_listEncoding = read.encoding;
    *list = LineList::fromText(read.text);
    // Reading stops at a NUL byte. No character of either encoding has one
    // among its bytes, so the text stops at the same place.
    if (bytes.contains('\0')) {
        m_listFileUnreadable = true;
        errors->append(listCutMessage(tabsFileName));
        makeReadOnly(QStringLiteral("タブの一覧 %1 を最後まで読めませんでした").arg(tabsFileName));
    }
}

// A note the edit area cannot take: its tab stays, read-only and without
// text, and its file and name are kept. Returns the message for the user.
QString Notebook::setAsideTooLarge(TabText &entry, const QByteArray &name, const TextTooLarge &tooLarge)
{
    constexpr qint64 MiB = 1024 * 1024;
    const qint64 limit = tooLarge.value();
    QString shown = QStringLiteral("%1 バイト").arg(limit);
    if (tooLarge.limit() == TextTooLarge::Limit::Lines)
        shown = QStringLiteral("%1 行").arg(limit);
    else if (limit % MiB == 0)
        shown = QStringLiteral("%1 MiB").arg(limit / MiB);
    // Its file stays where it is, under the name it has.
    QByteArray fileName = std::move(entry.fileName);
    entry = TabText();
    entry.fileName = std::move(fileName);
    entry.keepFile = true;
    entry.readOnly = true;
    const QString kept = QStringLiteral("。このタブは読み取り専用で、ファイルはそのまま残します");
    if (tooLarge.limit() == TextTooLarge::Limit::LongLines) {
        entry.readOnlyReason
            = QStringLiteral("ファイル %1 は行が長すぎて編集欄では扱えないため、開きませんでした")
                  .arg(tooLarge.path())
            + kept;
    } else {
        entry.readOnlyReason
            = QStringLiteral("ファイル %1 は大きすぎて編集欄では扱えないため、開きませんでした（上限は %2）")
                  .arg(tooLarge.path(), shown)
            + kept;
    }
    m_unreadNames.insert(name);
    return entry.readOnlyReason;
}

NoteFile Notebook::readNoteFile(const QByteArray &nativePath, bool keepBytes) const
{
    NoteFile file;
    QByteArray saved; // the file's bytes in the saved form
    bool ascii = false; // known to be plain ASCII up to a NUL
    if (keepBytes) {
        file.bytes = LineList::readNativeFile(nativePath, m_noteLimits);
        saved = LineList::normalized(file.bytes);
        file.complete = !file.bytes.contains('\0');
    } else {
        saved = LineList::readNativeText(nativePath, &file.complete, m_noteLimits, &ascii);
    }
    // The saved form of a whole text is never shorter than the text: of the
    // same size, it is the file's bytes themselves.
    const std::optional<FileStamp> stamp = keepBytes ? std::nullopt : FileStamp::ofNative(nativePath);
    const qint64 fileSize = keepBytes ? file.bytes.size() : stamp ? stamp->size : -1;
    file.exact = file.complete && saved.size() == fileSize;
    NoteFiles::Text read = NoteFiles::decode(std::move(saved), ascii);
    // A file cut short at a NUL byte is judged by all its bytes, so that a
    // binary file is not taken for a short text.
    if (!file.complete && read.encoding != Encoding::Unknown) {
        if (file.bytes.isNull())
            file.bytes = LineList::readNativeFile(nativePath, m_noteLimits);
        if (TextEncoding::detect(file.bytes) == Encoding::Unknown)
            read.encoding = Encoding::Unknown;
    }
    if (read.encoding == Encoding::Unknown && file.bytes.isNull()) {
        try {
            file.bytes
                = LineList::readNativeFile(nativePath, m_noteLimits); // for the offset in the file itself
        } catch (const Failure &) {
            // The offset in the text then.
        }
    }
    // A file in UTF-16 is shown as its text, not as what comes before its first NUL.
    if (read.encoding == Encoding::Unknown && !file.bytes.isNull()) {
        if (std::optional<QString> text = TextEncoding::utf16Text(file.bytes))
            read.text = text->toUtf8();
    }
    file.text = std::move(read.text);
    file.encoding = read.encoding;
    return file;
}

QString Notebook::takeNoteFile(TabText &entry, const QByteArray &name, const QString &shownPath,
                               NoteFile file, const std::optional<FileStamp> &stamp)
{
    entry.text = std::move(file.text);
    entry.dirty = false;
    if (file.encoding == Encoding::Unknown) {
        // Shown as far as it can be, never written: the bytes stay.
        entry.readOnly = true;
        entry.readOnlyReason
            = TextEncoding::unreadableMessage(shownPath, file.bytes.isNull() ? entry.text : file.bytes);
        m_unreadNames.insert(name);
        return entry.readOnlyReason;
    }
    entry.encoding = file.encoding;
    if (stamp) {
        entry.seen
            = {NoteFileSeen::State::Present, *stamp, stamp->settled(), entry.text, file.encoding, file.exact};
    }
    if (!file.complete) {
        entry.keepFile = true;
        m_unreadNames.insert(name);
        return nulCutMessage(shownPath);
    }
    return {};
}

QByteArray Notebook::nativeNotePathOf(const QString &memoDir, int index) const
{
    const QByteArray &fileName = m_texts.at(index).fileName;
    return NoteFiles::nativePath(QFile::encodeName(memoDir),
                                 fileName.isEmpty() ? names().at(index) : fileName);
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
        QByteArray native;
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
        const QString path = NoteFiles::shownPath(memoDir, name, entry.fileName);
        try {
            if (!IsUsableTabName(name))
                throw Failure(FileMessages::cannotCreate(path));
            // A note whose file already holds it is not written again: at
            // exit most notes are unchanged, and rewriting a thousand files
            // (each flushed to the disk) would hold up the log-out for nothing.
            // The note's bytes in its encoding, compared with what the file
            // holds now; a file another program changed is taken in or kept
            // beside first (see needsWrite).
            const QByteArray native = nativeNotePathOf(memoDir, i);
            // A link another user planted is refused before anything is read
            // or kept beside through it.
            FileBatch::nativeFinalTarget(native, path);
            const QByteArray bytes = fileBytes(i);
            if (needsWrite(i, memoDir, native, path, bytes))
                inBatch.insert(batch.addNative(native, bytes, path, entry.newFileMode), {i, path, native});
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
            rememberWritten(m_texts[it->tab], it->native);
    }
    QStringList errors = failures.values();
    if (!changedOnly || m_listDirty) {
        try {
            QByteArray bytes = list.text();
            if (m_listEncoding != Encoding::Utf8) {
                TextEncoding::Encoded encoded = TextEncoding::encodeUtf8(bytes, m_listEncoding);
                if (encoded.switchedToUtf8)
                    m_notices.append(TextEncoding::listSwitchedMessage(tabsFileName));
                m_listEncoding = encoded.encoding;
                bytes = std::move(encoded.bytes);
            }
            LineList::writeFile(tabsFileName, bytes);
            m_listDirty = false;
            rememberList(tabsFileName, list.lines(), FileStamp::of(tabsFileName));
        } catch (const Failure &failure) {
            errors.append(describe(failure.message(), tabsFileName));
        }
    }
    return errors;
}

QByteArray Notebook::fileBytes(int index)
{
    TabText &entry = m_texts[index];
    const QByteArray text = LineList::normalized(entry.text);
    if (entry.encoding == Encoding::Utf8)
        return text;
    TextEncoding::Encoded encoded = TextEncoding::encodeUtf8(text, entry.encoding);
    // Told once: the note is UTF-8 from now on, whether this write succeeds or not.
    if (encoded.switchedToUtf8)
        m_notices.append(TextEncoding::switchedMessage(QString::fromUtf8(names().at(index))));
    entry.encoding = encoded.encoding;
    return std::move(encoded.bytes);
}
