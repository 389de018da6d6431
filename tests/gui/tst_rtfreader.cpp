/*
 * Feeds byte strings to loadRtf and checks the text, character format and paragraph layout it
 * leaves in a QTextDocument. The helpers describe and layout turn the formatting at the first
 * character of a probe word into a short string, so each data row can list its expected formats as
 * probe=description entries. reads covers text, escapes, code pages and damaged input, and
 * paragraphLayout covers indents, tabs, spacing and fonts. demoHelpText loads the help file kept
 * with the demo data.
 */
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
    // toRawText keeps U+2029 between paragraphs, one character per break, so an index found here
    // is a document position.
    const int at = int(doc.toRawText().indexOf(probe));
    if (at < 0)
        return QStringLiteral("<missing>");
    // QTextCursor takes a non-const document; the cursor only reads here.
    QTextCursor cursor(const_cast<QTextDocument*>(&doc));
    // charFormat gives the format of the character before the cursor, so at + 1 reads the probe's
    // first character.
    cursor.setPosition(at + 1);
    const QTextCharFormat format = cursor.charFormat();
    QStringList parts;
    // Any weight from Bold upward counts as b.
    if (format.fontWeight() >= QFont::Bold)
        parts << QStringLiteral("b");
    if (format.fontItalic())
        parts << QStringLiteral("i");
    if (format.fontUnderline())
        parts << QStringLiteral("u");
    // Size and colour are listed only when set on the text itself: \fs32 gives 16pt, but a run
    // with no \fs shows no size at all.
    if (format.hasProperty(QTextFormat::FontPointSize))
        parts << QStringLiteral("%1pt").arg(format.fontPointSize());
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        parts << format.foreground().color().name();
    // Only the horizontal part of the alignment counts; left or unset alignment adds nothing.
    const Qt::Alignment align = cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (align == Qt::AlignHCenter)
        parts << QStringLiteral("center");
    else if (align == Qt::AlignRight)
        parts << QStringLiteral("right");
    else if (align == Qt::AlignJustify)
        parts << QStringLiteral("justify");
    return parts.join(QLatin1Char(' '));
}

// The paragraph layout and font at the first character of `probe`, e.g.
// "indent=-24 left=24 tabs=24 after=4 font=Courier New mono", in pixels;
// what the text does not set is left out.
QString layout(const QTextDocument& doc, const QString& probe)
{
    const int at = int(doc.toRawText().indexOf(probe));
    if (at < 0)
        return QStringLiteral("<missing>");
    QTextCursor cursor(const_cast<QTextDocument*>(&doc));
    cursor.setPosition(at + 1);
    const QTextBlockFormat block = cursor.blockFormat();
    QStringList parts;
    // Zero values are left out, and the others print with four significant digits, which is why
    // expected values read like 18.93.
    const auto add = [&parts](const char* name, qreal value) {
        if (value != 0)
            parts << QLatin1String(name) + QLatin1Char('=') + QString::number(value, 'g', 4);
    };
    // Parts always come in the order indent, left, right, tabs, before, after, font, mono, and the
    // expected strings must follow it.
    add("indent", block.textIndent());
    add("left", block.leftMargin());
    add("right", block.rightMargin());
    QStringList tabs;
    const QList<QTextOption::Tab> positions = block.tabPositions();
    for (const QTextOption::Tab& tab : positions)
        tabs << QString::number(tab.position, 'g', 4);
    if (!tabs.isEmpty())
        parts << QStringLiteral("tabs=") + tabs.join(QLatin1Char(','));
    add("before", block.topMargin());
    add("after", block.bottomMargin());
    const QTextCharFormat format = cursor.charFormat();
    if (!format.fontFamilies().toStringList().isEmpty())
        parts << QStringLiteral("font=") +
                     format.fontFamilies().toStringList().join(QLatin1Char(','));
    if (format.fontFixedPitch())
        parts << QStringLiteral("mono");
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestRtfReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reads_data();
    void reads();
    void paragraphLayout_data();
    void paragraphLayout();
    void demoHelpText();
};

void TestRtfReader::reads_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<bool>("isRtf");
    QTest::addColumn<QString>("text");        // raw text: U+2029 between paragraphs
    QTest::addColumn<QStringList>("formats"); // "probe=format"

    // A single U+2029 used to build the expected text of rows that have several paragraphs.
    const QString para(QChar::ParagraphSeparator);

    QTest::newRow("plain") << QByteArray(R"({\rtf1\ansi Hallo Welt})") << true
                           << QStringLiteral("Hallo Welt") << QStringList{"Hallo="};
    // Text after a control word starts past its one delimiting space, so in "\b0  wieder" one of
    // the two spaces is kept.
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
    // \plain drops bold, italic, underline and size at once; \fs40 counts half points, so the run
    // is 20pt.
    QTest::newRow("plain resets") << QByteArray(R"({\rtf1\b\i\ul\fs40 laut\plain  leise})") << true
                                  << QStringLiteral("laut leise")
                                  << QStringList{"laut=b i u 20pt", "leise="};
    // \fs without a number sets an explicit 12pt rather than removing the size.
    QTest::newRow("font size") << QByteArray(R"({\rtf1\fs32 gross\fs  normal})") << true
                               << QStringLiteral("gross normal")
                               << QStringList{"gross=16pt", "normal=12pt"};
    // Entry 0 is the empty first one, so \cf1 is red 200 as #c80000, \cf2 is #005493, and \cf0
    // leaves the colour unset.
    QTest::newRow("colour table")
        << QByteArray(R"({\rtf1{\colortbl;\red200\green0\blue0;\red0\green84\blue147;})"
                      R"(\cf2 blau \cf1 rot\cf0  auto})")
        << true << QStringLiteral("blau rot auto")
        << QStringList{"blau=#005493", "rot=#c80000", "auto="};
    // \cf7 points past the single colour in the table and sets no colour.
    QTest::newRow("colour outside the table")
        << QByteArray(R"({\rtf1{\colortbl;\red1\green2\blue3;}\cf7 fern})") << true
        << QStringLiteral("fern") << QStringList{"fern="};
    QTest::newRow("alignment")
        << QByteArray(R"({\rtf1\pard\qc Titel\par\pard Text\par\qr rechts\par\qj block})") << true
        << QStringLiteral("Titel") + para + "Text" + para + "rechts" + para + "block"
        << QStringList{"Titel=center", "Text=", "rechts=right", "block=justify"};
    // \line gives U+2028 and a raw CR LF is ignored, so d and e join; a backslash before a line
    // feed counts as a paragraph break.
    QTest::newRow("line, tab, newlines")
        << QByteArray("{\\rtf1 a\\line b\\tab c\\par d\r\ne\\\nf}") << true
        << QStringLiteral("a\u2028b\tc") + para + "de" + para + "f" << QStringList();
    QTest::newRow("windows-1252") << QByteArray(R"({\rtf1\ansi Gr\'fc\'dfe \'80 \'84x\'93 \'96})")
                                  << true << QStringLiteral("Grüße € „x“ –") << QStringList();
    // Windows-1252 assigns no character to 0x81, 0x8d, 0x8f, 0x90 and 0x9d, so they vanish, while
    // 0x9f still maps to Ÿ.
    QTest::newRow("unused bytes of the code page are dropped")
        << QByteArray(R"({\rtf1 a\'81\'8d\'8f\'90\'9db\'9f})") << true << QStringLiteral("abŸ")
        << QStringList();
    // Bytes above 0x7f that stand outside any escape are read in the same code page.
    QTest::newRow("raw 8-bit text")
        << QByteArray("{\\rtf1 \x80\xfc\x81}") << true << QStringLiteral("€ü") << QStringList();
    QTest::newRow("unicode, fallback skipped")
        << QByteArray(R"({\rtf1 \u8364?5})") << true << QStringLiteral("€5") << QStringList();
    // The \'fc escape is itself the fallback and is skipped as one character.
    QTest::newRow("fallback as escape")
        << QByteArray(R"({\rtf1 \u252\'fcber})") << true << QStringLiteral("über") << QStringList();
    QTest::newRow("uc0, uc2 in a group") << QByteArray(R"({\rtf1\uc0\u8364 x{\uc2\u8364 ab}c})")
                                         << true << QStringLiteral("€x€c") << QStringList();
    // Negative values are signed 16-bit units: -10179 + 65536 is 0xD83D and -8704 + 65536 is
    // 0xDE00, a pair that joins into U+1F600.
    QTest::newRow("surrogate pair") << QByteArray(R"({\rtf1 \u-10179?\u-8704?})") << true
                                    << QStringLiteral("\U0001F600") << QStringList();
    // A high surrogate with no partner becomes U+FFFD.
    QTest::newRow("lone surrogate") << QByteArray(R"({\rtf1 \u-10179?x})") << true
                                    << QStringLiteral("\uFFFDx") << QStringList();
    QTest::newRow("control characters")
        << QByteArray(R"({\rtf1 a\u0?b\u7?c})") << true << QStringLiteral("abc") << QStringList();
    QTest::newRow("escapes, symbols")
        << QByteArray(R"({\rtf1 \\\{\}|a\~b|Trenn\-strich|)"
                      R"(\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})")
        << true << QStringLiteral("\\{}|a\u00A0b|Trennstrich|—–•‘’“”") << QStringList();
    // Destination groups such as the font table, stylesheet, info, header, footer, pictures and
    // any \* group add no text.
    QTest::newRow("skipped destinations")
        << QByteArray(R"({\rtf1{\fonttbl{\f0 Tahoma;}}{\stylesheet{\s0 Normal;}})"
                      R"({\info{\title Titel}}{\*\generator Writer;}{\header Kopf})"
                      R"({\footer Fuss}{\pict\pngblip 89504e47}{\*\unbekannt x}Text})")
        << true << QStringLiteral("Text") << QStringList();
    // Unknown words vanish with their numbers and delimiting space, so Text and weiter join.
    QTest::newRow("unknown control words")
        << QByteArray(R"({\rtf1\viewkind4\deflang1031\sa120\foo-12 Text\zzz\qwerty7 weiter})")
        << true << QStringLiteral("Textweiter") << QStringList{"Text="};
    // \bin4 takes the next four bytes, the brace and backslashes after it, without parsing them,
    // so only the following } closes the group and b follows a.
    QTest::newRow("binary data") << QByteArray(R"({\rtf1 a{\*\blob\bin4 }{\\}b})") << true
                                 << QStringLiteral("ab") << QStringList();
    // Reading ends when the outermost group closes.
    QTest::newRow("text after the document") << QByteArray(R"({\rtf1 drin}}draussen)") << true
                                             << QStringLiteral("drin") << QStringList();
    // Cut-off input keeps what was read, formatting included, and still counts as RTF.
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
    // A \bin length past the end of the data takes all the rest.
    QTest::newRow("binary beyond the end")
        << QByteArray(R"({\rtf1 a\bin99999 bc)") << true << QStringLiteral("a") << QStringList();
    // 500 nested groups lie within the nesting limit and behave normally.
    QTest::newRow("nesting within bound")
        << QByteArray("{\\rtf1 ") + QByteArray(500, '{') + "\\b tief" + QByteArray(500, '}') +
               " oben}"
        << true << QStringLiteral("tief oben") << QStringList{"tief=b", "oben="};
    // At 5000 levels the deep text is lost, but the groups still balance, so oben after them is
    // read.
    QTest::newRow("nesting beyond bound")
        << QByteArray("{\\rtf1 ") + QByteArray(5000, '{') + "tief" + QByteArray(5000, '}') + "oben}"
        << true << QStringLiteral("oben") << QStringList();
    // 100000 groups that never close must leave just the text read before them.
    QTest::newRow("unclosed deep nesting") << QByteArray("{\\rtf1 a") + QByteArray(100000, '{')
                                           << true << QStringLiteral("a") << QStringList();
    // Whitespace before the opening brace is still accepted as RTF.
    QTest::newRow("leading whitespace")
        << QByteArray("\r\n {\\rtf1 x}") << true << QStringLiteral("x") << QStringList();
    // Input that is not RTF returns false but is loaded as plain text: CR LF becomes one paragraph
    // break, and braces and backslashes are kept.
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
    // The document starts with other text, so every row, the failing ones too, shows that loadRtf
    // replaces the content.
    doc.setPlainText(QStringLiteral("alter\nInhalt"));
    QCOMPARE(loadRtf(rtf, doc), isRtf);
    QCOMPARE(doc.toRawText(), text);
    for (const QString& entry : formats) {
        // Split at the first =, so a probe can hold no =; an empty description, as in Hallo=,
        // expects no formatting at all.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        QCOMPARE(describe(doc, entry.left(eq)), entry.mid(eq + 1));
    }
}

void TestRtfReader::paragraphLayout_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("layouts"); // "probe=layout"

    // A shared font table in which Courier New and Terminal are marked fixed pitch, by \fmodern
    // and \fprq1, and Arial's name follows a nested \* group.
    const QByteArray fonts = R"({\fonttbl{\f0\fswiss Tahoma;}{\f1\fmodern\fcharset0 Courier New;})"
                             R"({\f2\fnil\fprq1 Terminal;}{\f3{\*\panose 0}Arial;}})";
    // 720 becomes 48: every expected pixel value here is the RTF number divided by 15, e.g. 360
    // gives 24 and 120 gives 8; \pard clears the indent for zwei.
    QTest::newRow("left indent") << QByteArray(R"({\rtf1\li720 eins\par\pard zwei\par})")
                                 << QStringList{"eins=left=48", "zwei="};
    // \par keeps the paragraph settings for zweiter; only \pard clears them for danach.
    QTest::newRow("hanging indent with tab stop")
        << QByteArray(R"({\rtf1\pard\fi-360\li360\tx360 1.\tab erster\par 2.\tab zweiter\par)"
                      R"(\pard danach\par})")
        << QStringList{"erster=indent=-24 left=24 tabs=24", "zweiter=indent=-24 left=24 tabs=24",
                       "danach="};
    QTest::newRow("tab stops and right indent")
        << QByteArray(R"({\rtf1\tx720\tx1440\ri300 a\tab b\par})")
        << QStringList{"a=right=20 tabs=48,96"};
    QTest::newRow("spacing") << QByteArray(R"({\rtf1\sb240\sa120 oben\par\pard\sa60 unten\par})")
                             << QStringList{"oben=before=16 after=8", "unten=after=4"};
    QTest::newRow("spacing held by a group")
        << QByteArray(R"({\rtf1{\li720\sa120 innen\par}au\u223?en\par})")
        << QStringList{"innen=left=48 after=8", "außen="};
    // A group restores the font around it, \plain drops the font, and \f9, which is not in the
    // table, sets none.
    QTest::newRow("font switches")
        << QByteArray("{\\rtf1" + fonts +
                      R"(\f0 normal {\f1 gpg>} weiter \f2 term \f3 arial)"
                      R"( \plain schlicht \f9 fehlt})")
        << QStringList{"normal=font=Tahoma",
                       "gpg>=font=Courier New mono",
                       "weiter=font=Tahoma",
                       "term=font=Terminal mono",
                       "arial=font=Arial",
                       "schlicht=",
                       "fehlt="};
    // Font names in the table must not show up as document text.
    QTest::newRow("font table text stays out")
        << QByteArray("{\\rtf1" + fonts + R"(Text})") << QStringList{"Text="};
    // Oversized values clamp, the left margin at 2112 and the first-line indent at -2112, and the
    // negative \sa leaves no spacing after.
    QTest::newRow("damaged values clamp")
        << QByteArray(R"({\rtf1\li99999999\sa-50\fi-99999999 x\par})")
        << QStringList{"x=indent=-2112 left=2112"};
}

void TestRtfReader::paragraphLayout()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, layouts);

    QTextDocument doc;
    QVERIFY(loadRtf(rtf, doc));
    // Courier occurs only in the font table, so finding it in the text means the table leaked; the
    // raw text is printed on failure.
    QVERIFY2(!doc.toRawText().contains(QStringLiteral("Courier")), qPrintable(doc.toRawText()));
    for (const QString& entry : layouts) {
        // Split at the first =, so eins=left=48 probes eins and expects left=48.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        QCOMPARE(layout(doc, entry.left(eq)), entry.mid(eq + 1));
    }
}

void TestRtfReader::demoHelpText()
{
    QFile file(QFINDTESTDATA("../../resources/demo/gpg/passwort.rtf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QTextDocument doc;
    QVERIFY(loadRtf(file.readAll(), doc));

    // The first block is the heading: bold, 14pt, blue and centred.
    QCOMPARE(doc.firstBlock().text(), QStringLiteral("Passwort ändern"));
    QCOMPARE(describe(doc, QStringLiteral("Passwort ändern")),
             QStringLiteral("b 14pt #005493 center"));
    const QString text = doc.toPlainText();
    // Markup that leaks into the text means a word the reader got wrong.
    for (const char* leak : {"\\", "{", "}", "\uFFFD"})
        QVERIFY2(!text.contains(QString::fromUtf8(leak)), leak);
    // The phrases contain umlauts, ß and German quotation marks, so a wrong decoding of the file
    // fails to match them.
    for (const char* needed :
         {"Sie benötigen eine Passphrase", "Geben Sie die Passphrase ein:", "gpg>", "save",
          "Geben Sie die Passphrase nochmal ein:", "„Schließen“"})
        QVERIFY2(text.contains(QString::fromUtf8(needed)), needed);

    // Numbered and bulleted steps hang from their number on one tab stop;
    // what the user types is in a fixed-pitch font.
    const QString step = QStringLiteral("indent=-18.93 left=18.93 tabs=18.93 after=4");
    QCOMPARE(layout(doc, QStringLiteral("Zuerst erscheint")), step);
    QCOMPARE(layout(doc, QStringLiteral("Stimmen die beiden")), step);
    QCOMPARE(layout(doc, QStringLiteral("gpg>")), step + QStringLiteral(" font=Courier New mono"));
    // The plain paragraph after the steps keeps only its spacing after.
    QCOMPARE(layout(doc, QStringLiteral("Gleich öffnet")), QStringLiteral("after=8"));
}

QTEST_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
