#include "RtfReader.h"

#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The format at the first character of `probe`, e.g. "b u 16pt #c80000 center";
// properties the text does not set itself are left out.
QString describe(const QTextDocument& doc, const QString& probe)
{
    const int at = int(doc.toRawText().indexOf(probe));
    if (at < 0)
        return QStringLiteral("<missing>");
    QTextCursor cursor(const_cast<QTextDocument*>(&doc));
    cursor.setPosition(at + 1);
    const QTextCharFormat format = cursor.charFormat();
    QStringList parts;
    if (format.fontWeight() >= QFont::Bold)
        parts << QStringLiteral("b");
    if (format.fontItalic())
        parts << QStringLiteral("i");
    if (format.fontUnderline())
        parts << QStringLiteral("u");
    if (format.hasProperty(QTextFormat::FontPointSize))
        parts << QStringLiteral("%1pt").arg(format.fontPointSize());
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        parts << format.foreground().color().name();
    const Qt::Alignment align = cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (align == Qt::AlignHCenter)
        parts << QStringLiteral("center");
    else if (align == Qt::AlignRight)
        parts << QStringLiteral("right");
    else if (align == Qt::AlignJustify)
        parts << QStringLiteral("justify");
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestRtfReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reads_data();
    void reads();
    void demoHelpText();
};

void TestRtfReader::reads_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<bool>("isRtf");
    QTest::addColumn<QString>("text");        // raw text: U+2029 between paragraphs
    QTest::addColumn<QStringList>("formats"); // "probe=format"

    const QString para(QChar::ParagraphSeparator);

    QTest::newRow("plain") << QByteArray(R"({\rtf1\ansi Hallo Welt})") << true
                           << QStringLiteral("Hallo Welt") << QStringList{"Hallo="};
    QTest::newRow("bold run") << QByteArray(R"({\rtf1 normal \b fett\b0  wieder})") << true
                              << QStringLiteral("normal fett wieder")
                              << QStringList{"normal=", "fett=b", "wieder="};
    QTest::newRow("italic, underline")
        << QByteArray(R"({\rtf1 \i kursiv\i0  \ul unter\ulnone  nicht \ul wieder\ul0  aus})")
        << true << QStringLiteral("kursiv unter nicht wieder aus")
        << QStringList{"kursiv=i", "unter=u", "nicht=", "wieder=u", "aus="};
    QTest::newRow("group scope") << QByteArray(R"({\rtf1 {\b\i innen} aussen})") << true
                                 << QStringLiteral("innen aussen")
                                 << QStringList{"innen=b i", "aussen="};
    QTest::newRow("plain resets") << QByteArray(R"({\rtf1\b\i\ul\fs40 laut\plain  leise})") << true
                                  << QStringLiteral("laut leise")
                                  << QStringList{"laut=b i u 20pt", "leise="};
    QTest::newRow("font size") << QByteArray(R"({\rtf1\fs32 gross\fs  normal})") << true
                               << QStringLiteral("gross normal")
                               << QStringList{"gross=16pt", "normal=12pt"};
    QTest::newRow("colour table")
        << QByteArray(R"({\rtf1{\colortbl;\red200\green0\blue0;\red0\green84\blue147;})"
                      R"(\cf2 blau \cf1 rot\cf0  auto})")
        << true << QStringLiteral("blau rot auto")
        << QStringList{"blau=#005493", "rot=#c80000", "auto="};
    QTest::newRow("colour outside the table")
        << QByteArray(R"({\rtf1{\colortbl;\red1\green2\blue3;}\cf7 fern})") << true
        << QStringLiteral("fern") << QStringList{"fern="};
    QTest::newRow("alignment")
        << QByteArray(R"({\rtf1\pard\qc Titel\par\pard Text\par\qr rechts\par\qj block})") << true
        << QStringLiteral("Titel") + para + "Text" + para + "rechts" + para + "block"
        << QStringList{"Titel=center", "Text=", "rechts=right", "block=justify"};
    QTest::newRow("line, tab, newlines")
        << QByteArray("{\\rtf1 a\\line b\\tab c\\par d\r\ne\\\nf}") << true
        << QStringLiteral("a\u2028b\tc") + para + "de" + para + "f" << QStringList();
    QTest::newRow("windows-1252") << QByteArray(R"({\rtf1\ansi Gr\'fc\'dfe \'80 \'84x\'93 \'96})")
                                  << true << QStringLiteral("Grüße € „x“ –") << QStringList();
    QTest::newRow("raw 8-bit text")
        << QByteArray("{\\rtf1 \x80\xfc\x81}") << true << QStringLiteral("€ü") << QStringList();
    QTest::newRow("unicode, fallback skipped")
        << QByteArray(R"({\rtf1 \u8364?5})") << true << QStringLiteral("€5") << QStringList();
    QTest::newRow("fallback as escape")
        << QByteArray(R"({\rtf1 \u252\'fcber})") << true << QStringLiteral("über") << QStringList();
    QTest::newRow("uc0, uc2 in a group") << QByteArray(R"({\rtf1\uc0\u8364 x{\uc2\u8364 ab}c})")
                                         << true << QStringLiteral("€x€c") << QStringList();
    QTest::newRow("surrogate pair") << QByteArray(R"({\rtf1 \u-10179?\u-8704?})") << true
                                    << QStringLiteral("\U0001F600") << QStringList();
    QTest::newRow("lone surrogate") << QByteArray(R"({\rtf1 \u-10179?x})") << true
                                    << QStringLiteral("\uFFFDx") << QStringList();
    QTest::newRow("control characters")
        << QByteArray(R"({\rtf1 a\u0?b\u7?c})") << true << QStringLiteral("abc") << QStringList();
    QTest::newRow("escapes, symbols")
        << QByteArray(R"({\rtf1 \\\{\}|a\~b|Trenn\-strich|)"
                      R"(\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})")
        << true << QStringLiteral("\\{}|a\u00A0b|Trennstrich|—–•‘’“”") << QStringList();
    QTest::newRow("skipped destinations")
        << QByteArray(R"({\rtf1{\fonttbl{\f0 Tahoma;}}{\stylesheet{\s0 Normal;}})"
                      R"({\info{\title Titel}}{\*\generator Writer;}{\header Kopf})"
                      R"({\footer Fuss}{\pict\pngblip 89504e47}{\*\unbekannt x}Text})")
        << true << QStringLiteral("Text") << QStringList();
    QTest::newRow("unknown control words")
        << QByteArray(R"({\rtf1\viewkind4\deflang1031\sa120\foo-12 Text\zzz\qwerty7 weiter})")
        << true << QStringLiteral("Textweiter") << QStringList{"Text="};
    QTest::newRow("binary data") << QByteArray(R"({\rtf1 a{\*\blob\bin4 }{\\}b})") << true
                                 << QStringLiteral("ab") << QStringList();
    QTest::newRow("text after the document") << QByteArray(R"({\rtf1 drin}}draussen)") << true
                                             << QStringLiteral("drin") << QStringList();
    QTest::newRow("truncated text") << QByteArray(R"({\rtf1 Hallo \b We)") << true
                                    << QStringLiteral("Hallo We") << QStringList{"We=b"};
    QTest::newRow("truncated escape")
        << QByteArray(R"({\rtf1 x\'f)") << true << QStringLiteral("x") << QStringList();
    QTest::newRow("truncated backslash")
        << QByteArray(R"({\rtf1 x\)") << true << QStringLiteral("x") << QStringList();
    QTest::newRow("truncated unicode")
        << QByteArray(R"({\rtf1 x\u83)") << true << QStringLiteral("xS") << QStringList();
    QTest::newRow("truncated colour table")
        << QByteArray(R"({\rtf1{\colortbl;\red255)") << true << QString() << QStringList();
    QTest::newRow("binary beyond the end")
        << QByteArray(R"({\rtf1 a\bin99999 bc)") << true << QStringLiteral("a") << QStringList();
    QTest::newRow("nesting within bound")
        << QByteArray("{\\rtf1 ") + QByteArray(500, '{') + "\\b tief" + QByteArray(500, '}') +
               " oben}"
        << true << QStringLiteral("tief oben") << QStringList{"tief=b", "oben="};
    QTest::newRow("nesting beyond bound")
        << QByteArray("{\\rtf1 ") + QByteArray(5000, '{') + "tief" + QByteArray(5000, '}') + "oben}"
        << true << QStringLiteral("oben") << QStringList();
    QTest::newRow("unclosed deep nesting") << QByteArray("{\\rtf1 a") + QByteArray(100000, '{')
                                           << true << QStringLiteral("a") << QStringList();
    QTest::newRow("leading whitespace")
        << QByteArray("\r\n {\\rtf1 x}") << true << QStringLiteral("x") << QStringList();
    QTest::newRow("not rtf") << QByteArray("Nur Text\r\nZeile {2}\\par") << false
                             << QStringLiteral("Nur Text") + para + "Zeile {2}\\par"
                             << QStringList();
    QTest::newRow("empty") << QByteArray() << false << QString() << QStringList();
}

void TestRtfReader::reads()
{
    QFETCH(QByteArray, rtf);
    QFETCH(bool, isRtf);
    QFETCH(QString, text);
    QFETCH(QStringList, formats);

    QTextDocument doc;
    doc.setPlainText(QStringLiteral("alter\nInhalt"));
    QCOMPARE(loadRtf(rtf, doc), isRtf);
    QCOMPARE(doc.toRawText(), text);
    for (const QString& entry : formats) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        QCOMPARE(describe(doc, entry.left(eq)), entry.mid(eq + 1));
    }
}

void TestRtfReader::demoHelpText()
{
    QFile file(QFINDTESTDATA("../../resources/demo/gpg/passwort.rtf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QTextDocument doc;
    QVERIFY(loadRtf(file.readAll(), doc));

    QCOMPARE(doc.firstBlock().text(), QStringLiteral("Passwort ändern"));
    QCOMPARE(describe(doc, QStringLiteral("Passwort ändern")),
             QStringLiteral("b 14pt #005493 center"));
    const QString text = doc.toPlainText();
    // Markup that leaks into the text means a word the reader got wrong.
    for (const char* leak : {"\\", "{", "}", "\uFFFD"})
        QVERIFY2(!text.contains(QString::fromUtf8(leak)), leak);
    for (const char* needed :
         {"Sie benötigen eine Passphrase", "Geben Sie die Passphrase ein:", "gpg>", "save",
          "Geben Sie die Passphrase nochmal ein:", "„Schließen“"})
        QVERIFY2(text.contains(QString::fromUtf8(needed)), needed);
}

QTEST_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
