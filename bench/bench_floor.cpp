// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// The floor for bench_stall: the least a Qt notepad of this kind can do. A
// QTabBar above one QPlainTextEdit, one QTextDocument per tab made on its
// first visit (the list read at start, a note read when its tab is first
// shown), switched with setDocument; the autosave writes the shown note with
// QSaveFile (CR LF line ends, flushed to disk). Same scenarios and output as
// bench_stall; of 10,000 names only the first 100 become tabs (see MaxTabs).
//
// usage: bench_floor [ROUNDS]
//        bench_floor window   (the floor's window alone, for the start-up bench)
#include "BenchNotes.h"
#include "StallProbe.h"

#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

std::map<std::string, std::vector<double>> g_figures;

void record(const char *kind, const std::string &name, double value)
{
    std::vector<double> &values = g_figures[std::string(kind) + " " + name];
    // Memory only from the first round: later rounds reuse what the first
    // freed and would read as nothing added.
    if (std::string(kind) == "rss" && !values.empty())
        return;
    values.push_back(value);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool saveFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

constexpr qsizetype MaxTabs = 100;

class Floor : public QWidget
{
public:
    explicit Floor(const QString &root) : m_root(root)
    {
        auto *layout = new QVBoxLayout(this);
        m_tabs = new QTabBar(this);
        m_edit = new QPlainTextEdit(this);
        layout->addWidget(m_tabs);
        layout->addWidget(m_edit);
        for (const QByteArray &name : readFile(root + QStringLiteral("/Tabs.ini")).split('\n')) {
            const QByteArray trimmed = name.trimmed();
            if (!trimmed.isEmpty())
                m_names.append(QString::fromUtf8(trimmed));
        }
        m_docs.resize(m_names.size());
        // QTabBar lays all its tabs out again on each insertion (Qt 6.4), which
        // makes 10,000 tabs take minutes: the floor holds every name but puts
        // at most MaxTabs in its bar, so it stays the least a window costs.
        for (qsizetype i = 0; i < qMin(m_names.size(), MaxTabs); ++i)
            m_tabs->addTab(m_names.at(i));
        show(0);
        connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { show(index); });
        resize(640, 480);
    }

    ~Floor() override
    {
        // The documents go before the editor: it lets go of the one it shows.
        m_edit->setDocument(nullptr);
    }

    void choose(int index) { m_tabs->setCurrentIndex(index); }
    QPlainTextEdit *edit() const { return m_edit; }

    void autosave() { saveFile(path(m_tabs->currentIndex()), text()); }
    // The shown note's text as the file holds it.
    QByteArray text() const
    {
        QByteArray bytes = m_edit->document()->toPlainText().toUtf8();
        bytes.replace("\n", "\r\n");
        return bytes;
    }

private:
    QString path(int index) const
    {
        return m_root + QStringLiteral("/Memo/") + m_names.at(index) + QStringLiteral(".txt");
    }

    void show(int index)
    {
        if (index < 0)
            return;
        auto &doc = m_docs[size_t(index)];
        if (!doc) {
            doc = std::make_unique<QTextDocument>();
            doc->setDocumentLayout(new QPlainTextDocumentLayout(doc.get()));
            QString text = QString::fromUtf8(readFile(path(index)));
            text.remove(QLatin1Char('\r'));
            doc->setPlainText(text);
        }
        m_edit->setDocument(doc.get());
    }

    QString m_root;
    QStringList m_names;
    std::vector<std::unique_ptr<QTextDocument>> m_docs;
    QTabBar *m_tabs = nullptr;
    QPlainTextEdit *m_edit = nullptr;
};

bool exposed(QWidget &window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

void bigTab(const QString &root)
{
    Floor window(root);
    if (!exposed(window))
        return;
    QCoreApplication::processEvents();
    const qint64 before = StallProbe::rssKiB();
    record("stall", "first_visit_10m", StallProbe::stall([&] { window.choose(1); }));
    StallProbe::stall([&] { window.choose(0); });
    record("stall", "switch_back_10m", StallProbe::stall([&] { window.choose(1); }));
    StallProbe::stall([&] { window.choose(0); });
    record("rss", "kept_10m", double(StallProbe::rssKiB() - before));
    StallProbe::stall([&] { window.choose(1); });
    window.edit()->setFocus();
    window.edit()->moveCursor(QTextCursor::End);
    QTest::keyClick(window.edit(), 'x');
    QCoreApplication::processEvents();
    record("stall", "autosave_10m", StallProbe::stall([&] { window.autosave(); }));
    // Processor time of the window's thread: the whole save, and taking the
    // text out of the document alone (what any program that keeps its text
    // in a QTextDocument spends there before a write can start).
    QTest::keyClick(window.edit(), 'y');
    QCoreApplication::processEvents();
    double cpuBefore = StallProbe::threadCpuUs();
    window.autosave();
    record("cpu", "autosave_10m", StallProbe::threadCpuUs() - cpuBefore);
    QTest::keyClick(window.edit(), 'z');
    QCoreApplication::processEvents();
    cpuBefore = StallProbe::threadCpuUs();
    const QByteArray taken = window.text();
    record("cpu", "autosave_text_10m", StallProbe::threadCpuUs() - cpuBefore);
}

// The 50 MiB note shown: the save after one key, and its processor time.
void hugeTab(const QString &root)
{
    Floor window(root);
    if (!exposed(window))
        return;
    QCoreApplication::processEvents();
    window.edit()->setFocus();
    window.edit()->moveCursor(QTextCursor::End);
    QTest::keyClick(window.edit(), 'x');
    QCoreApplication::processEvents();
    record("stall", "autosave_50m", StallProbe::stall([&] { window.autosave(); }));
    QTest::keyClick(window.edit(), 'y');
    QCoreApplication::processEvents();
    const double cpuBefore = StallProbe::threadCpuUs();
    window.autosave();
    record("cpu", "autosave_50m", StallProbe::threadCpuUs() - cpuBefore);
}

void manyTabs(const QString &root)
{
    const double cpuAtStart = StallProbe::processCpuUs();
    QElapsedTimer clock;
    clock.start();
    Floor window(root);
    if (!exposed(window))
        return;
    record("stall", "start_10000", double(clock.nsecsElapsed()) / 1000.0);
    record("cpu", "start_10000", StallProbe::processCpuUs() - cpuAtStart);
    record("stall", "after_start_10000", StallProbe::stall([] {}, 500));
    double chooseCpu = 0;
    record("stall", "choose_10000", StallProbe::stall([&] {
               const double before = StallProbe::threadCpuUs();
               window.choose(MaxTabs / 2);
               chooseCpu = StallProbe::threadCpuUs() - before;
           }));
    record("cpu", "choose_10000", chooseCpu);
}

void bigNote(const QString &root)
{
    const QString path = root + QStringLiteral("/Memo/huge.txt");
    QString text;
    record("stall", "load_50m", StallProbe::stall([&] { text = QString::fromUtf8(readFile(path)); }));
    text.append(QLatin1Char('x'));
    record("stall", "save_50m", StallProbe::stall([&] { saveFile(path, text.toUtf8()); }));
}

} // namespace

// The least a tabbed notepad's window costs to start and keep: a tab bar and
// an editor, shown on the real platform, titled as the program is (so that
// the start-up bench finds it), until it is ended.
int showWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *tabs = new QTabBar(&window);
    tabs->addTab(QStringLiteral("1"));
    layout->addWidget(tabs);
    layout->addWidget(new QPlainTextEdit(&window));
    window.setWindowTitle(QStringLiteral("Quillet"));
    window.resize(640, 480);
    window.show();
    return app.exec();
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "window") == 0)
        return showWindow(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = std::max(1, app.arguments().value(1, QStringLiteral("3")).toInt());
    QTemporaryDir big, many, huge;
    if (!BenchNotes::make(big.path(), {{"small", 1024}, {"big", 10 * 1024 * 1024}})
        || !BenchNotes::make(many.path(), BenchNotes::many(10000, 10 * 1024))
        || !BenchNotes::make(huge.path(), {{"huge", 50 * 1024 * 1024}})) {
        std::fprintf(stderr, "bench_floor: cannot write the notebooks\n");
        return 1;
    }
    for (int r = 0; r < rounds; ++r) {
        bigTab(big.path());
        manyTabs(many.path());
        bigNote(huge.path());
        hugeTab(huge.path());
    }
    for (auto &[name, values] : g_figures) {
        std::sort(values.begin(), values.end());
        std::printf("%s %.0f\n", name.c_str(), values[(values.size() - 1) / 2]);
    }
    return 0;
}
