// What the key window's grid model shows of a listing: colours, icons,
// which rows can be selected, and no text direction control left working.
#include "KeyListModel.h"
#include "KeyListing.h"
#include "SampleListings.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QtTest>

class TestKeyListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modelDrawing_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("succeed");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QColor>("background"); // invalid: none
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<int>("image"); // -1: none
        QTest::addColumn<bool>("selectable");

        const QColor none;
        const QColor fixed(240, 240, 240);
        const QColor sky(166, 202, 240);
        const QColor olive(128, 128, 0);
        const QColor blue(0, 0, 255);
        const QStringList pub = GermanPublicListing;
        const QStringList sec = GermanSecretListing;
        QTest::newRow("path") << pub << true << 0 << 1 << fixed << blue << -1 << false;
        QTest::newRow("dashes") << pub << true << 1 << 1 << fixed << none << -1 << false;
        QTest::newRow("pub line") << pub << true << 2 << 1 << sky << none << -1 << true;
        QTest::newRow("pub icon") << pub << true << 2 << 0 << none << none << 12 << true;
        QTest::newRow("uid line") << pub << true << 3 << 1 << none << none << -1 << true;
        QTest::newRow("uid icon") << pub << true << 3 << 0 << none << none << -1 << true;
        QTest::newRow("sec line") << sec << true << 2 << 1 << olive << none << -1 << true;
        QTest::newRow("sec icon") << sec << true << 2 << 0 << none << none << 11 << true;
        QTest::newRow("ssb line") << sec << true << 4 << 1 << none << none << -1 << true;
        QTest::newRow("before success: path")
            << pub << false << 0 << 1 << fixed << none << -1 << false;
        QTest::newRow("before success: pub")
            << pub << false << 2 << 1 << none << none << -1 << true;
        QTest::newRow("before success: icon")
            << pub << false << 2 << 0 << none << none << -1 << true;
        const QStringList single{QStringLiteral("pub   2048R/D129FFF8 2026-12-12")};
        QTest::newRow("single row: no colours")
            << single << true << 0 << 1 << none << none << -1 << true;
        QTest::newRow("single row: no icon")
            << single << true << 0 << 0 << none << none << -1 << true;
        const QStringList keyOnTop{QStringLiteral("pub   2048R/D129FFF8 2026-12-12"),
                                   QStringLiteral("sec   2048R/D129FFF8 2026-12-12"),
                                   QStringLiteral("uid  x")};
        QTest::newRow("key line in row 0 stays the path")
            << keyOnTop << true << 0 << 1 << fixed << blue << -1 << false;
        QTest::newRow("key line in row 1 is coloured")
            << keyOnTop << true << 1 << 1 << olive << none << -1 << false;
        QTest::newRow("key line in row 0 has its icon")
            << keyOnTop << true << 0 << 0 << fixed << none << 12 << false;
        const QStringList twoRows{QStringLiteral("/h/pubring.gpg"), QStringLiteral("---")};
        QTest::newRow("two rows: one fixed")
            << twoRows << true << 1 << 1 << none << none << -1 << true;
    }
    void modelDrawing()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, succeed);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QColor, background);
        QFETCH(QColor, foreground);
        QFETCH(int, image);
        QFETCH(bool, selectable);

        KeyListModel model;
        model.setLines(lines);
        model.setSucceed(succeed);
        const QModelIndex index = model.index(row, column);
        QCOMPARE(index.data(Qt::DisplayRole).toString(),
                 column == KeyListModel::LineColumn ? lines.at(row) : QString());
        const QVariant fill = index.data(Qt::BackgroundRole);
        QCOMPARE(fill.isValid() ? fill.value<QBrush>().color() : QColor(), background);
        const QVariant text = index.data(Qt::ForegroundRole);
        QCOMPARE(text.isValid() ? text.value<QBrush>().color() : QColor(), foreground);
        const QVariant imageIndex = index.data(KeyListModel::ImageIndexRole);
        QCOMPARE(imageIndex.isValid() ? imageIndex.toInt() : -1, image);
        QCOMPARE(index.data(Qt::DecorationRole).isValid(), image >= 0);
        QCOMPARE(model.flags(index).testFlag(Qt::ItemIsSelectable), selectable);
    }

    void bidiControlsShownVisibly()
    {
        const QString spoofed =
            QStringLiteral("uid                  Praxis \u202Eexe.live\u202C <a@b.de>");
        KeyListModel model;
        model.setLines({spoofed});
        QVERIFY(!model.data(model.index(0, KeyListModel::LineColumn))
                     .toString()
                     .contains(QChar(0x202E)));
    }

    // The grid keeps each row's laid-out text; what it draws stays exactly
    // what drawing the text as plain text draws, markup-like user IDs too,
    // and a row drawn again from the kept layout looks the same.
    void rowTextDrawnAsWritten_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("key row") << QStringLiteral("pub   1024D/C4432AD0 2026-12-13");
        QTest::newRow("markup-like user ID")
            << QStringLiteral("uid                  <b>Dr. Fett</b> &amp; <i>Co</i> <a@b.de>");
        QTest::newRow("umlauts") << QStringLiteral("uid                  Dr. Müßig <m@ä.de>");
    }
    void rowTextDrawnAsWritten()
    {
        QFETCH(QString, line);
        KeyListModel model;
        model.setLines({line});
        const QModelIndex index = model.index(0, KeyListModel::LineColumn);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 600, 16);
        option.font = QFont(QStringLiteral("DejaVu Sans"), 9);
        option.palette = QPalette(Qt::white);
        const auto blank = [&] {
            QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            return image;
        };

        QImage expected = blank();
        {
            QPainter painter(&expected);
            painter.fillRect(option.rect, option.palette.base());
            painter.setFont(option.font);
            painter.setPen(option.palette.color(QPalette::Text));
            painter.drawText(option.rect.adjusted(2, 2, 0, 0),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             KeyListing::visibleText(line));
        }
        KeyGridDelegate delegate;
        for (int drawing = 0; drawing < 2; ++drawing) {
            QImage drawn = blank();
            QPainter painter(&drawn);
            delegate.paint(&painter, option, index);
            painter.end();
            QCOMPARE(drawn, expected);
        }
    }
};

QTEST_MAIN(TestKeyListModel)
#include "tst_keylistmodel.moc"
