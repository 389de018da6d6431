/*
 * Checks the icon and style resources that initSigillaResources registers. Every SVG under :/icons
 * must have a 16 by 16 view box and draw visible pixels at 16 and 64. The PNG pixmaps must match
 * what the SVG engine draws, and the lazily sized tool icons must answer like a QIcon built
 * eagerly. Lookups by a bad index or name must give null icons. The style tests run applyStyle and
 * applyDialogSheet against the running QApplication and clear its style sheet afterwards, since
 * that sheet is shared by every test function in this process.
 */
#include "Resources.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Converts to ARGB32 so qAlpha reads a real alpha channel whatever format the pixmap had, then
// stops at the first pixel whose alpha is above zero; a fully transparent or empty pixmap gives
// false.
bool hasVisiblePixels(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Resources are registered once, before the first test function, because every lookup below
    // reads them.
    void initTestCase() { initSigillaResources(); }

    void iconsDrawAtAnySize_data();
    void iconsDrawAtAnySize();
    void keyListImages();
    void sizesChosenAsQtDoes();
    void pixmapsAreTheIconsRendered_data();
    void pixmapsAreTheIconsRendered();
    void unknownIconsAreNull_data();
    void unknownIconsAreNull();
    void desktopIconIsTheAppIcon();
    void missingStyleChangesNothing();
    void windows10StyleApplies();
    void toolboxPartsKeepTheirLookUnderTheSheet();
};

void TestResources::iconsDrawAtAnySize_data()
{
    QTest::addColumn<QString>("path");
    // Without recursion, only entries directly under :/icons become rows, each named after its
    // file.
    QDirIterator it(QStringLiteral(":/icons"));
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QTest::newRow(qPrintable(it.fileName())) << path;
        ++count;
    }
    // Fails the data function when the folder is empty, which would otherwise leave zero rows and
    // a test that passes without checking anything.
    QVERIFY2(count > 0, "no icons in the resources");
}

void TestResources::iconsDrawAtAnySize()
{
    QFETCH(QString, path);
    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    // Every icon is drawn on a 16 by 16 grid; only the view box is compared here.
    QCOMPARE(renderer.viewBoxF(), QRectF(0, 0, 16, 16));

    const QIcon icon(path);
    for (int size : {16, 64}) {
        // An icon drawn from a bitmap never grows; only the SVG engine gives 64.
        const QPixmap pixmap = icon.pixmap(size, size);
        QCOMPARE(pixmap.size(), QSize(size, size));
        QVERIFY(hasVisiblePixels(pixmap));
    }
}

void TestResources::keyListImages()
{
    // Indices 0 to 12 each give an icon with visible pixels at 16, while -1 and 13, just outside
    // that range, must give null icons.
    for (int index = 0; index <= 12; ++index) {
        const QIcon icon = keyListImage(index);
        QVERIFY2(!icon.isNull(), qPrintable(QString::number(index)));
        QVERIFY(hasVisiblePixels(icon.pixmap(16, 16)));
    }
    QVERIFY(keyListImage(-1).isNull());
    QVERIFY(keyListImage(13).isNull());
    QVERIFY(!appIcon().isNull());
}

// Icons read their sizes when first asked for; what they give for any size
// and mode is what QIcon gives with all sizes added up front.
void TestResources::sizesChosenAsQtDoes()
{
    for (const char* name : {"key", "app", "row_secret"}) {
        // The eager icon is built from the file for each size the lazy one reports, e.g. width 16
        // of key reads :/pixmaps/key_16.png, so both hold the same pixmaps and differ only in when
        // they read them.
        const QIcon lazy = toolIcon(QLatin1String(name));
        QIcon eager;
        for (const QSize& size : lazy.availableSizes())
            eager.addPixmap(QPixmap(
                QStringLiteral(":/pixmaps/%1_%2.png").arg(QLatin1String(name)).arg(size.width()),
                "png"));
        QCOMPARE(lazy.availableSizes(), eager.availableSizes());
        QCOMPARE(lazy.availableSizes(QIcon::Disabled), eager.availableSizes(QIcon::Disabled));
        // Sides below, between, equal to and above the stored sizes, plus a non-square request of
        // side by 16, check that the lazy icon picks and scales as QIcon does.
        for (const int side : {8, 16, 20, 24, 31, 32, 48, 100, 128, 200}) {
            const QSize size(side, side);
            QCOMPARE(lazy.actualSize(size), eager.actualSize(size));
            QCOMPARE(lazy.actualSize(QSize(side, 16)), eager.actualSize(QSize(side, 16)));
            for (const QIcon::Mode mode :
                 {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                // The eager icon only holds Normal pixmaps, so its other modes are what QIcon
                // derives from them; the lazy icon has to give exactly the same images.
                const QImage expected = eager.pixmap(size, mode).toImage();
                QCOMPARE(lazy.pixmap(size, mode).toImage(), expected);
            }
        }
    }
}

void TestResources::pixmapsAreTheIconsRendered_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QDirIterator it(QStringLiteral(":/pixmaps"));
    while (it.hasNext()) {
        it.next();
        // completeBaseName drops only the last suffix, and the cut falls at the last underscore so
        // names that contain one survive: row_secret_16.png gives name row_secret and size 16.
        const QString base = it.fileInfo().completeBaseName();
        const qsizetype cut = base.lastIndexOf(QLatin1Char('_'));
        QTest::newRow(qPrintable(it.fileName())) << base.left(cut) << base.mid(cut + 1).toInt();
    }
}

// The PNGs the program loads look exactly like the SVG engine's drawing,
// disabled state included; sigilla-render-icons makes them again.
void TestResources::pixmapsAreTheIconsRendered()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    const QIcon svg(QStringLiteral(":/icons/%1.svg").arg(name));
    const QIcon loaded = toolIcon(name);
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        // Both images are converted to one format so the comparison rests on pixel values alone.
        const QImage expected = svg.pixmap(QSize(size, size), mode)
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage actual = loaded.pixmap(QSize(size, size), mode)
                                  .toImage()
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(actual, expected);
    }
}

void TestResources::unknownIconsAreNull_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    // Known names must each give an icon with visible pixels; an unknown name and the null QString
    // must give a null icon.
    for (const char* name : {"key_add", "key", "gear", "key_remove", "close", "folder_open", "app"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    QTest::newRow("unknown") << QStringLiteral("gibt_es_nicht") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestResources::unknownIconsAreNull()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    const QIcon icon = toolIcon(name);
    QCOMPARE(!icon.isNull(), exists);
    if (exists)
        QVERIFY(hasVisiblePixels(icon.pixmap(16, 16)));
}

void TestResources::desktopIconIsTheAppIcon()
{
    QFile desktop(QFINDTESTDATA("../../resources/desktop/sigilla.svg"));
    QFile app(QStringLiteral(":/icons/app.svg"));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    QVERIFY(app.open(QIODevice::ReadOnly));
    // Compared byte for byte, so even a whitespace change in either copy of the app icon fails.
    QCOMPARE(desktop.readAll(), app.readAll());
}

void TestResources::missingStyleChangesNothing()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QVERIFY(app);
    // A sheet is set first so that any change applyStyle made to it would show as a difference at
    // the end.
    const QString marker = QStringLiteral("QWidget { }");
    app->setStyleSheet(marker);
    const QString styleName = QApplication::style()->name();
    const QFont font = QApplication::font();

    // Both an unknown style name and an empty one must return false and leave the sheet, style and
    // font as recorded above.
    QVERIFY(!applyStyle(*app, QStringLiteral("Gibtsnicht")));
    QVERIFY(!applyStyle(*app, QString()));

    QCOMPARE(app->styleSheet(), marker);
    QCOMPARE(QApplication::style()->name(), styleName);
    QCOMPARE(QApplication::font(), font);
    // The sheet belongs to the application that all test functions here share, so it is cleared
    // before returning.
    app->setStyleSheet(QString());
}

void TestResources::windows10StyleApplies()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QVERIFY(app);
    // A sheet Qt cannot parse is only reported as a warning.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("stylesheet"),
                                            QRegularExpression::CaseInsensitiveOption));

    // Checked in turn: the font family, a still empty sheet, then a QProxyStyle wrapping Fusion;
    // only applyDialogSheet fills the sheet.
    QVERIFY(applyStyle(*app, QStringLiteral("Windows10")));
    QCOMPARE(QApplication::font().family(), QStringLiteral("DejaVu Sans"));
    // The toolbox starts without the sheet; the first dialog brings it.
    QVERIFY(app->styleSheet().isEmpty());
    const auto* flat = qobject_cast<QProxyStyle*>(QApplication::style());
    QVERIFY(flat);
    QCOMPARE(flat->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    applyDialogSheet();
    QVERIFY(!app->styleSheet().isEmpty());

    // One widget of each kind the dialogs use is shown under the sheet, so the sheet is applied to
    // each and any stylesheet warning while they are polished fails the test.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setMenuBar(new QMenuBar);
    auto* group = new QGroupBox(QStringLiteral(" Informationen "));
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(new QPlainTextEdit);
    layout->addWidget(group);
    auto* table = new QTableWidget(3, 2);
    layout->addWidget(table);
    layout->addWidget(new QLineEdit);
    layout->addWidget(new QComboBox);
    layout->addWidget(new QCheckBox(QStringLiteral("Proxy benutzen")));
    layout->addWidget(new QProgressBar);
    layout->addWidget(new QPushButton(QStringLiteral("Schließen")));
    layout->addWidget(new QToolButton);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // grab draws the exposed window through the style and the sheet; a null pixmap would mean
    // nothing was drawn.
    QVERIFY(!window.grab().isNull());

    app->setStyleSheet(QString());
}

// What the toolbox shows before any dialog must look the same once the sheet
// has come: a list with a selected row, tool buttons plain, checked and with
// text.
void TestResources::toolboxPartsKeepTheirLookUnderTheSheet()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QVERIFY(app);
    QVERIFY(applyStyle(*app, QStringLiteral("Windows10")));
    // An empty sheet gives the look the toolbox has before its first dialog.
    app->setStyleSheet(QString());

    QPixmap picture(16, 16);
    // The icon is a plain filled square, so both grabs draw exactly the same icon.
    picture.fill(Qt::darkGreen);
    const QIcon icon(picture);
    // Builds the same window on each call: a list with the second row current and three auto-raise
    // tool buttons, icon-only unchecked, icon-only checked and text beside the icon. It returns a
    // null image if the window is never exposed, which the check on plain catches.
    const auto drawn = [&icon] {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* list = new QListWidget;
        list->addItems({QStringLiteral("Abrechnung.pdf.gpg"), QStringLiteral("Brief.gpg")});
        list->setCurrentRow(1);
        layout->addWidget(list);
        for (const auto& [style, checked] : {std::pair{Qt::ToolButtonIconOnly, false},
                                             {Qt::ToolButtonIconOnly, true},
                                             {Qt::ToolButtonTextBesideIcon, false}}) {
            auto* button = new QToolButton;
            button->setIcon(icon);
            button->setText(QStringLiteral("Schließen"));
            button->setToolButtonStyle(style);
            button->setCheckable(true);
            button->setChecked(checked);
            button->setAutoRaise(true);
            layout->addWidget(button);
        }
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return QImage();
        return window.grab().toImage();
    };

    const QImage plain = drawn();
    applyDialogSheet();
    QVERIFY(!app->styleSheet().isEmpty());
    const QImage dressed = drawn();
    app->setStyleSheet(QString());

    QVERIFY(!plain.isNull());
    // The sizes are compared first so a change of layout is reported as such before the pixel
    // comparison.
    QCOMPARE(dressed.size(), plain.size());
    QVERIFY(dressed == plain);
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
