// The output name proposed for a dropped document and the document-type code
// put in front of it, as the user sees them in the name field.

#include "AppWindows.h"
#include "Clock.h"
#include "DecryptDialog.h"
#include "NameProposal.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QtTest>

namespace {

// init() fixes the clock here before every test function, and DT is this moment written as year,
// month, day, underscore, hours, minutes, seconds and an underscore. For example, 2018-03-15
// 14:35:07 gives "20180315_143507_".
const QDateTime Afternoon(QDate(2018, 3, 15), QTime(14, 35, 7));
const QString DT = QStringLiteral("20180315_143507_");

// A folder whose own name holds a dot, a blank and an extension: none of it
// may leak into the proposal.
const QString Folder = QStringLiteral("/daten/Praxis 2.0/Eingang.pdf/");

// Both lookups use findChild, which searches the window's whole child tree by object name. The
// tests depend on these object names matching the dialog's widgets.
QLineEdit* fileNameEdit(QWidget* window)
{
    return window->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}
QComboBox* documentTypeCombo(QWidget* window)
{
    return window->findChild<QComboBox*>(QStringLiteral("documentTypeCombo"));
}

// Chooses a position with the keyboard, as a user does; -1 types over the entry.
void choose(QComboBox* combo, int position)
{
    // A negative position types "x" into the combo's own line edit, so the combo must be editable.
    // The selection is left where it was.
    if (position < 0) {
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("x"));
        return;
    }
    // Each Up or Down key moves one entry, so every entry on the way is passed through as a user
    // would pass it. For example, going from 7 to 3 takes four Up presses.
    while (combo->currentIndex() < position)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > position)
        QTest::keyClick(combo, Qt::Key_Up);
}

// Types a name into the field and moves on to the next control.
void typeName(QLineEdit* edit, const QString& text)
{
    // The field is cleared first, so the typed text replaces the proposal instead of being added
    // to it.
    edit->clear();
    QTest::keyClicks(edit, text);
    // A FocusOut event sent straight to the field starts the dialog's leave handling. No other
    // widget has to take focus, and the window does not have to be active.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &leave);
}

} // namespace

class TestNameProposal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // cleanup hands Clock a null QDateTime after each function. proposalAfterInit sets its own
    // time per row on top of the time fixed in init.
    void init() { Clock::setFixed(Afternoon); }
    void cleanup() { Clock::setFixed(QDateTime()); }

    void proposalAfterInit_data();
    void proposalAfterInit();
    void workedExampleShowsBlankBeforeRemoval();
    void codeByPosition_data();
    void codeByPosition();
    void typeRule_data();
    void typeRule();
    void outputPathStaysInFolder_data();
    void outputPathStaysInFolder();
};

void TestNameProposal::proposalAfterInit_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    // The lambda defaults now to Afternoon, so only the morning row passes a time of its own.
    const auto row = [](const char* tag, const QString& file, const QString& expected,
                        const QDateTime& now = Afternoon) {
        QTest::newRow(tag) << file << now << expected;
    };
    row("case ignored, case kept", QStringLiteral("Bericht.PDF.gpg"), DT + "Bericht.PDF");
    // A recognised type that has no dot in front of it gets one: "liste_csv" becomes "liste_.csv".
    row("dot inserted", QStringLiteral("liste_csv.gpg"), DT + "liste_.csv");
    // If doc were tried before docx, the cut would fall after "doc" and the name would lose its
    // final "x".
    row("docx before doc", QStringLiteral("Rechnung.docx.gpg"), DT + "Rechnung.docx");
    row("doc", QStringLiteral("Brief.doc.gpg"), DT + "Brief.doc");
    // The name is cut right after the first type found. Here nothing stands before "pdf", so only
    // ".pdf" follows the time stamp.
    row("pdf first, cut after it", QStringLiteral("pdf_liste.csv.gpg"), DT + ".pdf");
    // Removing ".asc" leaves "Tabelle.xlsx.pgp", and the cut after "xlsx" then drops ".pgp".
    row("only the last extension removed", QStringLiteral("Tabelle.xlsx.pgp.asc"),
        DT + "Tabelle.xlsx");
    row("none of the eight", QStringLiteral("Notiz.txt.gpg"), DT + "Notiz.txt");
    row("blanks removed", QStringLiteral("Konto auszug.pdf.gpg"), DT + "Kontoauszug.pdf");
    // Besides the final ".gpg", the upper-case ".GPG" in front of it is removed as well.
    row("every occurrence removed", QStringLiteral("Brief.GPG.gpg"), DT + "Brief");
    row("no extension", QStringLiteral("Anlage"), DT + "Anlage");
    // Worked example: ".gpg" is removed, the cut falls after "pdf", the time stamp is put in front
    // and the blank is dropped.
    row("worked example", QStringLiteral("Kontoauszug 03.pdf.gpg"),
        QStringLiteral("20180315_143507_Kontoauszug03.pdf"));
    // Single-digit fields are zero-padded: 9:05:07 on January 5 gives "20180105_090507_".
    row("morning keeps leading zeros", QStringLiteral("Brief.doc.gpg"),
        QStringLiteral("20180105_090507_Brief.doc"), QDateTime(QDate(2018, 1, 5), QTime(9, 5, 7)));
    // "İ" lower-cases to two characters; the cut must still fall behind "pdf".
    row("umlauts", QStringLiteral("İnfo Über.pdf.gpg"), DT + "İnfoÜber.pdf");
    // Quotes, "$" and parentheses pass through unchanged; only the blanks go.
    row("quotes and $()", QStringLiteral("Brief \"neu\" $(rm x).ods.gpg"),
        DT + "Brief\"neu\"$(rmx).ods");
}

void TestNameProposal::proposalAfterInit()
{
    QFETCH(QString, file);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);

    // The clock is set again because a row's time may differ from the one fixed in init(). It is
    // set before the window is built and prepared.
    Clock::setFixed(now);
    AppWindows windows;
    DecryptDialog& window = windows.decrypt();
    window.prepare(Folder + file);
    // The expected text never contains any part of Folder, so the folder name must not reach the
    // proposal.
    QCOMPARE(fileNameEdit(&window)->text(), expected);
}

void TestNameProposal::workedExampleShowsBlankBeforeRemoval()
{
    // rawProposal still holds the blank that the worked-example row in proposalAfterInit shows
    // removed in the field. Blank removal therefore happens between this step and the field.
    QCOMPARE(NameProposal::rawProposal(Folder + "Kontoauszug 03.pdf.gpg", Afternoon),
             QStringLiteral("20180315_143507_Kontoauszug 03.pdf"));
}

void TestNameProposal::codeByPosition_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("prefix");

    // Entry 0 adds nothing. Every other entry adds the code after " -- " plus an underscore, for
    // example "Kontoauszug -- KTO" gives "KTO_".
    QTest::newRow("0") << 0 << "Vorgabe"
                       << "";
    QTest::newRow("1") << 1 << "Kontoauszug -- KTO"
                       << "KTO_";
    QTest::newRow("2") << 2 << "Rechnungsausgangsliste -- RAB"
                       << "RAB_";
    QTest::newRow("3") << 3 << "OP-Liste -- OP"
                       << "OP_";
    QTest::newRow("4") << 4 << "GSG-Liste -- GSG"
                       << "GSG_";
    QTest::newRow("5") << 5 << "Sachkosten -- SK"
                       << "SK_";
    QTest::newRow("6") << 6 << "Rechnungskopien -- RGK"
                       << "RGK_";
    QTest::newRow("7") << 7 << "Sonstiges -- xx"
                       << "xx_";
}

void TestNameProposal::codeByPosition()
{
    QFETCH(int, position);
    QFETCH(QString, entry);
    QFETCH(QString, prefix);

    TestEnv env;
    AppWindows windows;
    DecryptDialog& window = windows.decrypt();
    window.prepare(Folder + "Beleg.pdf.gpg");
    window.show();
    QComboBox* combo = documentTypeCombo(&window);
    // The selector must hold exactly eight entries, so every position in the rows exists.
    QCOMPARE(combo->count(), 8);
    QCOMPARE(combo->itemText(position), entry);

    // From the far end, so that every position is an actual change.
    choose(combo, position == 7 ? 0 : 7);
    choose(combo, position);
    // The code goes in front of the time stamp, not in front of the file name.
    QCOMPARE(fileNameEdit(&window)->text(), prefix + DT + "Beleg.pdf");
}

void TestNameProposal::typeRule_data()
{
    QTest::addColumn<QString>("typedName"); // empty: the proposal stays
    QTest::addColumn<QList<int>>("choices");
    QTest::addColumn<QString>("expected");

    const QString proposal = DT + "Beleg.pdf";
    // Choosing a second code replaces the first one instead of stacking them.
    QTest::newRow("KTO then OP replaces the code")
        << QString() << QList<int>{1, 3} << "OP_" + proposal;
    QTest::newRow("Vorgabe removes it") << QString() << QList<int>{1, 3, 0} << proposal;
    // Typing over the entry after choosing KTO leaves the bare proposal, so the earlier code is
    // removed as well.
    QTest::newRow("text typed into the selector has no code")
        << QString() << QList<int>{1, -1} << proposal;
    // A code the user typed is not recognised as a code. It stays, and the chosen code goes in
    // front of it.
    QTest::newRow("typed name keeps its code")
        << QStringLiteral("KTO_x.pdf") << QList<int>{3} << QStringLiteral("OP_KTO_x.pdf");
    // A typed name keeps its outer and inner blanks. Only proposals lose their blanks.
    QTest::newRow("typed blanks stay, no repair")
        << QStringLiteral(" mein Brief pdf ") << QList<int>{1}
        << QStringLiteral("KTO_ mein Brief pdf ");
}

void TestNameProposal::typeRule()
{
    QFETCH(QString, typedName);
    QFETCH(QList<int>, choices);
    QFETCH(QString, expected);

    TestEnv env;
    AppWindows windows;
    DecryptDialog& window = windows.decrypt();
    window.prepare(Folder + "Beleg.pdf.gpg");
    window.show();
    if (!typedName.isEmpty())
        typeName(fileNameEdit(&window), typedName);
    for (int position : choices)
        choose(documentTypeCombo(&window), position);
    QCOMPARE(fileNameEdit(&window)->text(), expected);
}

void TestNameProposal::outputPathStaysInFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The folder is trimmed at both ends and so is the name, but the blanks inside either one
    // stay.
    QTest::newRow("ends trimmed, inner blanks kept") << " /aus gabe "
                                                     << " KTO_ mein Brief.pdf "
                                                     << "/aus gabe/KTO_ mein Brief.pdf";
    // Only the last path component of the name is kept, so "../" cannot lead out of the folder.
    // The same holds for an absolute name.
    QTest::newRow("parent folder") << "/aus"
                                   << "../weg.pdf"
                                   << "/aus/weg.pdf";
    QTest::newRow("absolute name") << "/aus"
                                   << "/etc/weg.pdf"
                                   << "/aus/weg.pdf";
    // An empty name yields the folder followed by a slash.
    QTest::newRow("empty name") << "/aus"
                                << ""
                                << "/aus/";
}

void TestNameProposal::outputPathStaysInFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // outputPath is called directly, without a window or a clock.
    QCOMPARE(NameProposal::outputPath(folder, name), expected);
}

QTEST_MAIN(TestNameProposal)
#include "tst_nameproposal.moc"
