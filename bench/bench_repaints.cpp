// How much of the key window is drawn again when the pointer goes from row
// to row and when a new listing arrives. Only the memo should be drawn on
// hover and only the grid for a new listing; the window, the group boxes
// and the other view stay as they are. Runs under an X server on the test
// keys (SIGILLA_TEST_KEYS or keys made on the spot) with the program's
// style sheet backgrounds, and prints the counts.
#include "AppWindows.h"
#include "KeyListModel.h"
#include "KeyManagerDialog.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include <cstdio>

namespace {

struct PaintCounter : QObject
{
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int count = 0;
};

bool pointAt(KeyManagerDialog& window, int row, int nudge)
{
    QTableView* view = window.grid();
    const QPoint spot =
        view->visualRect(window.gridModel()->index(row, 1)).center() + QPoint(nudge, 0);
    QTest::mouseMove(view->viewport(), spot);
    return QTest::qWaitFor(
        [&] { return window.hoveredRow() == row && !window.fingerprintPending(); }, 5000);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestEnv env;
    const QString home = env.gnupgDir() + QStringLiteral("/keys");
    QDir().mkpath(home);
    if (!TestKeys::copyHome(home))
        return 1;
    env.writeGnuIni(home);
    ScriptedPrompts prompts;
    AppWindows windows;
    KeyManagerDialog& window = windows.keyManager();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) ||
        !QTest::qWaitFor([&] { return !window.listingPending(); }, 10000))
        return 1;
    app.setStyleSheet(
        QStringLiteral("QPlainTextEdit, QAbstractItemView { background-color: #ffffff; }"));
    QCoreApplication::processEvents();

    int pub = -1;
    const QStringList& lines = window.gridModel()->lines();
    for (int row = 0; row < lines.size() && pub < 0; ++row) {
        if (lines.at(row).startsWith(QLatin1String("pub")))
            pub = row;
    }
    if (pub < 0 || !pointAt(window, pub, 0))
        return 1;

    PaintCounter grid(window.grid()->viewport());
    PaintCounter whole(&window);
    PaintCounter memoBox(window.memo()->parentWidget());
    PaintCounter memo(window.memo()->viewport());
    PaintCounter listBox(window.grid()->parentWidget());
    for (int step = 0; step < 3; ++step) {
        if (!pointAt(window, pub + step % 3, step + 1))
            return 1;
    }
    QTest::qWait(200);
    std::printf("hover over 3 rows: memo %d, grid %d, window %d, memo box %d\n", memo.count,
                grid.count, whole.count, memoBox.count);

    grid.count = whole.count = listBox.count = 0;
    window.showPublicKeys();
    if (!QTest::qWaitFor([&] { return !window.listingPending(); }, 10000))
        return 1;
    QTest::qWait(200);
    std::printf("new listing: grid %d, window %d, list box %d\n", grid.count, whole.count,
                listBox.count);
    return 0;
}
