// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringMatcher>
#include <QStringView>

// One place a word was found in the notes.
struct SearchHit
{
    // The note's index in the list searched.
    int note = -1;
    // Counted from 0, as the edit area counts its lines.
    int line = 0;
    // Where the hit starts and how long it is, in UTF-16 units of the
    // searchable text (see NoteSearch::searchableText): a position in the
    // edit area showing the note.
    qsizetype offset = 0;
    qsizetype length = 0;
    // The line the hit starts on; a long line is cut down to a stretch around
    // the hit, with "…" where it was cut.
    QString lineText;
};

struct SearchResult
{
    QList<SearchHit> hits;
    // The search stopped at the limit: there are more hits than listed.
    bool more = false;
};

// Finding a word in the notes' texts.
//
// A note is searched as the edit area holds it: decoded from UTF-8 (a U+FEFF
// at the start is text; bytes that are not UTF-8 are one U+FFFD each) with
// every line end (CR LF, LF or a lone CR) as one '\n', so that an offset into
// it is a position in the edit area's document. A word may hold line ends
// too, in any of these forms; it then matches across them.
namespace NoteSearch {

enum class Direction { Forward, Backward };
// A search for a single letter across many notes stops here.
constexpr int DefaultLimit = 1000;

QString searchableText(const QByteArray &utf8);
// The word with its line ends as the searchable texts have them.
QString searchableWord(const QString &word);
// The text with every character case-folded as a search that ignores case
// compares them (simple folding, character by character): of the same length,
// so a position in it is a position in the text. A case-sensitive search of
// a folded word in it finds what a search ignoring case finds in the text,
// many times faster in a long note.
QString caseFolded(QStringView text);

// The hit nearest to from in the direction given, going round the end (or
// the start) of the text once; -1 when the text holds no hit. Forward: the
// first hit starting at or after from. Backward: the last one starting
// before from. wrapped tells whether it went round.
qsizetype findInText(QStringView text, const QStringMatcher &matcher, qsizetype from, Direction direction,
                     bool *wrapped = nullptr);

// Every hit of word in notes (UTF-8 texts), in note order and then in text
// order, at most limit of them. An empty word finds nothing. Each note is
// decoded into the same buffer in turn: nothing of the notes is kept.
SearchResult findAll(const QList<QByteArray> &notes, const QString &word, Qt::CaseSensitivity cs,
                     int limit = DefaultLimit);

} // namespace NoteSearch
