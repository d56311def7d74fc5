// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Notebooks brought from Windows: notes and lists in code page 932, UTF-8
// with a byte order mark, files that are neither, and notes that lie under
// their names' code page 932 bytes. Every file keeps its encoding and no byte
// is ever replaced.
#include "NotebookFolder.h"
#include "TestFiles.h"
#include "core/Failure.h"
#include "core/LineList.h"
#include "core/Notebook.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <dirent.h>

using Names = QList<QByteArray>;
// A file of the memo folder by its name's bytes (without ".txt"), or the list
// file by the name "Tabs.ini", with its bytes.
using Files = QList<std::pair<QByteArray, QByteArray>>;
// Text appended to the tab at an index.
using Edits = QList<std::pair<int, QByteArray>>;
using TestFiles::crlf;
using TestFiles::failureOf;

namespace {

const QByteArray list("Tabs.ini");

} // namespace

class TestNotebookEncodings : public QObject, protected NotebookFolder
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void filesKeepTheirEncodings_data();
    void filesKeepTheirEncodings();
    void utf8NoticeOnce();
    void unreadableNoteIsReadOnly();
    void utf16NoteIsReadOnly_data();
    void utf16NoteIsReadOnly();
    void unreadableList();
    void longNameJudgedByItsFile();

private:
    void write(const Files &files);
    Files read() const;
};

void TestNotebookEncodings::init()
{
    QVERIFY(makeFolder());
}

// Written and read by their bytes: a file name that is not UTF-8 has no QString.
void TestNotebookEncodings::write(const Files &files)
{
    for (const auto &[file, bytes] : files)
        QVERIFY(writeNative(file, bytes));
}

// The list file and every file in the memo folder, by name.
Files TestNotebookEncodings::read() const
{
    Files files {{list, readNative(list)}};
    for (const QByteArray &name : memoFiles())
        files.append({name, readNative(name)});
    return files;
}

void TestNotebookEncodings::filesKeepTheirEncodings_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<Edits>("edits");
    QTest::addColumn<Names>("names");
    QTest::addColumn<Names>("texts"); // as loaded, UTF-8
    QTest::addColumn<Files>("after"); // every file after the save
    QTest::addColumn<int>("notices");

    const QByteArray nihongo = sjisNihongo + "\r\n";
    QTest::newRow("CP932 note, unchanged")
        << Files {{list, "0\r\n"}, {"0", nihongo}} << Edits {} << Names {"0"} << Names {"日本語\r\n"}
        << Files {{list, "0\r\n"}, {"0", nihongo}} << 0;
    QTest::newRow("CP932 note, edited")
        << Files {{list, "0\r\n"}, {"0", nihongo}} << Edits {{0, "追記"}} << Names {"0"}
        << Names {"日本語\r\n"} << Files {{list, "0\r\n"}, {"0", nihongo + sjisTsuiki + "\r\n"}} << 0;
    QTest::newRow("CP932 note, an emoji makes it UTF-8")
        << Files {{list, "0\r\n"}, {"0", nihongo}} << Edits {{0, "😀"}} << Names {"0"} << Names {"日本語\r\n"}
        << Files {{list, "0\r\n"}, {"0", "日本語\r\n😀\r\n"}} << 1;
    // Not edited here: left as its file is.
    QTest::newRow("CP932 note with LF line ends, not edited")
        << Files {{list, "0\r\n"}, {"0", sjisNihongo + "\n" + sjisMemo}} << Edits {} << Names {"0"}
        << Names {"日本語\r\nメモ\r\n"} << Files {{list, "0\r\n"}, {"0", sjisNihongo + "\n" + sjisMemo}} << 0;
    QTest::newRow("UTF-8 note with BOM, unchanged")
        << Files {{list, "0\r\n"}, {"0", bom + "memo\r\n"}} << Edits {} << Names {"0"} << Names {"memo\r\n"}
        << Files {{list, "0\r\n"}, {"0", bom + "memo\r\n"}} << 0;
    QTest::newRow("UTF-8 note with BOM, edited")
        << Files {{list, "0\r\n"}, {"0", bom + bom + "memo\r\n"}} << Edits {{0, "😀"}} << Names {"0"}
        << Names {bom + "memo\r\n"} << Files {{list, "0\r\n"}, {"0", bom + bom + "memo\r\n😀\r\n"}} << 0;
    QTest::newRow("CP932 list, notes under UTF-8 and CP932 names")
        << Files {{list, sjisShigoto + "\r\n" + sjisMemo + "\r\n"},
                  {"仕事", "utf-8\r\n"},
                  {sjisMemo, nihongo}}
        << Edits {} << Names {"仕事", "メモ"} << Names {"utf-8\r\n", "日本語\r\n"}
        << Files {{list, sjisShigoto + "\r\n" + sjisMemo + "\r\n"},
                  {"仕事", "utf-8\r\n"},
                  {sjisMemo, nihongo}}
        << 0;
    QTest::newRow("CP932 list, a note under its CP932 name edited there")
        << Files {{list, sjisMemo + "\r\n"}, {sjisMemo, nihongo}} << Edits {{0, "追記"}} << Names {"メモ"}
        << Names {"日本語\r\n"}
        << Files {{list, sjisMemo + "\r\n"}, {sjisMemo, nihongo + sjisTsuiki + "\r\n"}} << 0;
    QTest::newRow("CP932 list, the UTF-8 name first")
        << Files {{list, sjisMemo + "\r\n"}, {"メモ", "utf-8\r\n"}, {sjisMemo, nihongo}} << Edits {{0, "!"}}
        << Names {"メモ"} << Names {"utf-8\r\n"}
        << Files {{list, sjisMemo + "\r\n"}, {sjisMemo, nihongo}, {"メモ", "utf-8\r\n!\r\n"}} << 0;
    QTest::newRow("UTF-8 list, a note under its CP932 name")
        << Files {{list, "メモ\r\n"}, {sjisMemo, nihongo}} << Edits {} << Names {"メモ"}
        << Names {"日本語\r\n"} << Files {{list, "メモ\r\n"}, {sjisMemo, nihongo}} << 0;
    QTest::newRow("UTF-8 list with BOM")
        << Files {{list, bom + "a\r\nb\r\n"}, {"a", "a\r\n"}, {"b", "b\r\n"}} << Edits {} << Names {"a", "b"}
        << Names {"a\r\n", "b\r\n"} << Files {{list, bom + "a\r\nb\r\n"}, {"a", "a\r\n"}, {"b", "b\r\n"}}
        << 0;
}

// What a notebook from Windows reads, it writes back byte for byte; edits keep
// the file's encoding while they fit, and nothing is written twice.
void TestNotebookEncodings::filesKeepTheirEncodings()
{
    QFETCH(Files, files);
    QFETCH(Edits, edits);
    QFETCH(Names, names);
    QFETCH(Names, texts);
    QFETCH(Files, after);
    QFETCH(int, notices);

    write(files);
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    QCOMPARE(notebook.names(), names);
    QCOMPARE(this->texts(notebook), texts);
    for (const auto &[tab, text] : edits)
        notebook.storeText(tab, notebook.texts().at(tab).text + text);
    notebook.save();
    std::sort(after.begin() + 1, after.end());
    QCOMPARE(read(), after);
    QCOMPARE(notebook.takeNotices().size(), notices);

    // What was written reads back as the same notebook.
    Names saved;
    for (const QByteArray &text : this->texts(notebook))
        saved.append(LineList::normalized(text));
    Notebook again;
    again.load(tabsFile(), memoDir());
    QCOMPARE(again.names(), names);
    QCOMPARE(this->texts(again), saved);
}

// The switch to UTF-8 is told once, for a note and for the list; the notes
// of the list's code page 932 names are still found once it is UTF-8.
void TestNotebookEncodings::utf8NoticeOnce()
{
    write({{list, sjisMemo + "\r\n0\r\n"}, {sjisMemo, sjisNihongo}, {"0", "0"}});
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    QCOMPARE(notebook.listEncoding(), TextEncoding::Encoding::Cp932);
    notebook.storeText(0, "日本語😀");
    QVERIFY(notebook.saveChanges().errors.isEmpty());
    QCOMPARE(notebook.takeNotices(),
             QStringList {"ノート「メモ」に Shift-JIS (CP932) で書けない文字があるため、"
                          "このノートはこれから UTF-8 で保存します"});
    notebook.storeText(0, "日本語");
    notebook.save();
    QCOMPARE(notebook.takeNotices(), QStringList());
    QCOMPARE(read().at(2), (std::pair {sjisMemo, QByteArray("日本語\r\n")}));

    QVERIFY(notebook.rename(1, "😀"));
    QVERIFY(notebook.saveChanges().errors.isEmpty());
    QCOMPARE(notebook.takeNotices(),
             QStringList {QStringLiteral("タブの一覧 %1 に Shift-JIS (CP932) で書けない名前があるため、"
                                         "一覧はこれから UTF-8 で保存します")
                              .arg(tabsFile())});
    notebook.move(0, 1);
    notebook.save();
    QCOMPARE(notebook.takeNotices(), QStringList());
    QCOMPARE(read().first().second, crlf({"😀", "メモ"}));

    Notebook again;
    again.load(tabsFile(), memoDir());
    QCOMPARE(again.names(), (Names {"😀", "メモ"}));
    QCOMPARE(texts(again), (Names {"0\r\n", "日本語\r\n"}));
}

// A note that is neither UTF-8 nor code page 932 is shown read-only: its
// file is never written, its name never given to another tab, its list line
// stays while it is a tab.
void TestNotebookEncodings::unreadableNoteIsReadOnly()
{
    const QByteArray latin1("caf\xE9\r\n");
    write({{list, "0\r\n1\r\n"}, {"0", "zero\r\n"}, {"1", latin1}});
    Notebook notebook;
    const QString message = failureOf([&] { notebook.load(tabsFile(), memoDir()); });
    const QString reason
        = QStringLiteral("ファイル %1 は4 バイト目 (0xE9) から UTF-8 でも Shift-JIS (CP932) "
                         "でも読めないため、読み取り専用で表示します。このノートは保存しません")
              .arg(NoteFiles::textFilePath(memoDir(), "1"));
    QCOMPARE(message, reason);
    QCOMPARE(notebook.names(), (Names {"0", "1"}));
    QCOMPARE(texts(notebook), (Names {"zero\r\n", "caf\uFFFD\r\n"}));
    QVERIFY(notebook.isEditable(0));
    QVERIFY(!notebook.isEditable(1));
    QVERIFY(!notebook.isReadOnly());

    notebook.storeText(1, "edited");
    QCOMPARE(texts(notebook).at(1), QByteArray("caf\uFFFD\r\n"));
    QCOMPARE(failureOf([&] { notebook.rename(1, "x"); }), reason);
    notebook.move(1, 0);
    notebook.save();
    QCOMPARE(read(), (Files {{list, "1\r\n0\r\n"}, {"0", "zero\r\n"}, {"1", latin1}}));

    notebook.remove(0);
    QCOMPARE(
        failureOf([&] { notebook.rename(0, "1"); }),
        QStringLiteral("「1」のファイルは読めなかったため、この名前は使えません。別の名前にしてください"));
    notebook.addNew(); // 1 is the count, but its file could not be read
    QCOMPARE(notebook.names(), (Names {"0", "2"}));
    notebook.save();
    QCOMPARE(read(), (Files {{list, "0\r\n2\r\n"}, {"0", "zero\r\n"}, {"1", latin1}, {"2", ""}}));
}

void TestNotebookEncodings::utf16NoteIsReadOnly_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("atLoad"); // else written by another program later

    const QByteArray le("h\0e\0l\0l\0o\0\r\0\n\0", 14);
    const QByteArray be("\0h\0e\0l\0l\0o\0\r\0\n", 14);
    const QByteArray marked = QByteArray("\xFF\xFE") + le;
    for (bool atLoad : {true, false}) {
        const char *when = atLoad ? "at load" : "changed elsewhere";
        QTest::addRow("LE without mark, %s", when) << le << atLoad;
        QTest::addRow("BE without mark, %s", when) << be << atLoad;
        QTest::addRow("LE with mark, %s", when) << marked << atLoad;
    }
}

// A note in UTF-16 is shown as its text, read-only, and its file is never
// written: read as UTF-8 it would be its first letter.
void TestNotebookEncodings::utf16NoteIsReadOnly()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, atLoad);

    write({{list, "0\r\n1\r\n"}, {"0", "zero\r\n"}, {"1", atLoad ? file : QByteArray("one\r\n")}});
    Notebook notebook;
    QString message = failureOf([&] { notebook.load(tabsFile(), memoDir()); });
    if (!atLoad) {
        QCOMPARE(message, QString());
        write({{"1", file}});
        QCOMPARE(notebook.takeInOutsideChanges().reloaded, QList<int> {1});
        message = notebook.takeNotices().join('\n');
    }
    QCOMPARE(message,
             QStringLiteral("ファイル %1 は UTF-16 で書かれているようです。UTF-16 では保存できないため、"
                            "読み取り専用で表示します。このノートは保存しません")
                 .arg(NoteFiles::textFilePath(memoDir(), "1")));
    QCOMPARE(texts(notebook), (Names {"zero\r\n", "hello\r\n"}));
    QVERIFY(!notebook.isEditable(1));
    notebook.storeText(1, "edited");
    notebook.storeText(0, "edited");
    QCOMPARE(notebook.saveChanges().errors, QStringList());
    notebook.save();
    QCOMPARE(read(), (Files {{list, "0\r\n1\r\n"}, {"0", "edited\r\n"}, {"1", file}}));
}

// A list that is neither UTF-8 nor code page 932 could not be written back
// whole: the notebook is read-only and the list stays as it is.
void TestNotebookEncodings::unreadableList()
{
    const QByteArray bytes("a\r\n\xFF\xFE\r\n");
    write({{list, bytes}, {"a", "a\r\n"}});
    Notebook notebook;
    const QString message = failureOf([&] { notebook.load(tabsFile(), memoDir()); });
    QVERIFY2(message.startsWith(QStringLiteral("タブの一覧 %1 は4 バイト目 (0xFF) から UTF-8 でも Shift-JIS "
                                               "(CP932) でも読めません\n")
                                    .arg(tabsFile())),
             qPrintable(message));
    QVERIFY(notebook.isReadOnly());
    QCOMPARE(notebook.names(), Names {"a"});
    QVERIFY(!failureOf([&] { notebook.addNew(); }).isEmpty());
    notebook.save();
    QCOMPARE(read(), (Files {{list, bytes}, {"a", "a\r\n"}}));
}

QTEST_GUILESS_MAIN(TestNotebookEncodings)
// A code page 932 list's long name (90 kanji: 180 bytes there, 270 in UTF-8)
// stays a tab: what must fit is the name of its file on the disk.
void TestNotebookEncodings::longNameJudgedByItsFile()
{
    const QByteArray sjis = QByteArray("\x93\xFA").repeated(90);
    const QByteArray utf8 = QByteArray("\xE6\x97\xA5").repeated(90);
    QVERIFY(writeNative("Tabs.ini", sjis + "\r\n" + sjisMemo + "\r\n"));
    QVERIFY(writeNative(sjis, sjisNihongo + "\r\n"));
    QVERIFY(writeNative(sjisMemo, "m\r\n"));
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    QCOMPARE(notebook.names(), (Names {utf8, "\xE3\x83\xA1\xE3\x83\xA2"}));
    QCOMPARE(notebook.texts().at(0).text, QByteArray("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n"));
    notebook.storeText(0, "\xE6\x97\xA5\r\n");
    notebook.save();
    QCOMPARE(readNative(sjis), QByteArray("\x93\xFA\r\n"));
    QCOMPARE(readNative("Tabs.ini"), sjis + "\r\n" + sjisMemo + "\r\n");
    // Here the name has no shorter form: it cannot be given.
    QVERIFY_THROWS_EXCEPTION(Failure, notebook.rename(1, utf8 + "x"));
}

#include "tst_notebookencodings.moc"
