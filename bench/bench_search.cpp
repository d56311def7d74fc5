// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Cost of finding a word.
//
// All notes: 1000 notes of about 10 KiB each (ASCII lines of 56 to 64
// characters, or Japanese lines, ending in CR LF), searched for a word that
// is in none of them (every note is decoded and read whole), case matched
// and ignored. A one-letter word shows the list stopping at its limit.
//
// One note: the edit area holds one 10 MiB note whose only hit is near its
// end; the find bar's next (F3) runs from the start: the whole note is read
// and the hit selected. "first" includes making the note's searchable text
// after a change, "next" is a repeated F3 (from the hit round the end back to
// it). Prints one line per figure:
//   search KEY WALL_US CPU_US (medians)
//
// usage: bench_search [REPS]
#include "core/NoteSearch.h"
#include "gui/FindBar.h"
#include "gui/MemoEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <time.h>

namespace {

QList<QByteArray> makeNotes(int count, int bytes, bool japanese)
{
    const QByteArray ascii = "the quick brown fox jumps over a lazy dog while quillet keeps every note ";
    const QByteArray kana
        = QStringLiteral("今日の買い物は牛乳と卵とパン、それから明日の会議の資料を印刷する。").toUtf8();
    const QByteArray &words = japanese ? kana : ascii;
    QList<QByteArray> notes;
    qsizetype at = 0;
    int line = 0;
    for (int n = 0; n < count; ++n) {
        QByteArray note;
        note.reserve(bytes + 128);
        while (note.size() < bytes) {
            // Whole characters of the Japanese text: three bytes each.
            const qsizetype length = japanese ? 3 * (20 + (line++ * 7) % 9) : 56 + (line++ * 7) % 9;
            for (qsizetype i = 0; i < length; ++i)
                note.append(words.at((at + i) % words.size()));
            at = (at + length) % words.size();
            note.append("\r\n");
        }
        notes.append(note);
    }
    return notes;
}

double threadCpuUs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// Medians of the wall time and of the thread's processor time, in µs: on a
// busy machine the second shows what the search itself costs.
struct Times
{
    double wall = 0;
    double cpu = 0;
};

Times medianUs(int reps, const std::function<void()> &step)
{
    QList<double> walls;
    QList<double> cpus;
    QElapsedTimer timer;
    for (int i = 0; i < reps; ++i) {
        const double cpu = threadCpuUs();
        timer.start();
        step();
        walls.append(double(timer.nsecsElapsed()) / 1000.0);
        cpus.append(threadCpuUs() - cpu);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls.at((walls.size() - 1) / 2), cpus.at((cpus.size() - 1) / 2)};
}

void print(const char *key, Times times)
{
    std::printf("search %s %.0f %.0f\n", key, times.wall, times.cpu);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 15;
    int found = 0; // keeps the searches from being optimised away

    for (const bool japanese : {false, true}) {
        const QList<QByteArray> notes = makeNotes(1000, 10240, japanese);
        const QString absent = japanese ? QStringLiteral("見つからない言葉") : QStringLiteral("zebra");
        const char *language = japanese ? "ja" : "ascii";
        for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            const char *matching = cs == Qt::CaseSensitive ? "case" : "nocase";
            print(QByteArray("all.").append(language).append('.').append(matching).constData(),
                  medianUs(reps, [&] { found += int(NoteSearch::findAll(notes, absent, cs).hits.size()); }));
        }
        const QString letter = japanese ? QStringLiteral("の") : QStringLiteral("e");
        print(QByteArray("all.letter.").append(language).constData(), medianUs(reps, [&] {
                  found += int(NoteSearch::findAll(notes, letter, Qt::CaseInsensitive).hits.size());
              }));
    }

    // One 10 MiB note in the edit area, its one hit 100 characters before the end.
    QByteArray big;
    {
        const QByteArray line = QByteArray(62, 'y') + "\r\n";
        big.reserve(10 * 1048576 + 64);
        while (big.size() < 10 * 1048576)
            big.append(line);
        big.replace(big.size() - 100, 6, "needle");
    }
    MemoEdit edit;
    edit.resize(500, 400);
    FindBar bar(&edit);
    edit.show();
    edit.setText(big);
    QCoreApplication::processEvents();
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        bar.setWord(QStringLiteral("needle"));
        bar.setCaseSensitivity(cs);
        const char *matching = cs == Qt::CaseSensitive ? "case" : "nocase";
        // After a change: the searchable text is made again.
        const Times first = medianUs(reps, [&] {
            edit.insertPlainTextAtCaret(QStringLiteral("z"));
            edit.textCursor().deletePreviousChar();
            QTextCursor start(edit.document());
            edit.setTextCursor(start);
            found += bar.findNext();
            QCoreApplication::processEvents();
        });
        const Times next = medianUs(reps, [&] {
            found += bar.findNext();
            QCoreApplication::processEvents();
        });
        print(QByteArray("note.first.").append(matching).constData(), first);
        print(QByteArray("note.next.").append(matching).constData(), next);
    }
    std::fprintf(stderr, "bench_search: %d\n", found);
    return 0;
}
