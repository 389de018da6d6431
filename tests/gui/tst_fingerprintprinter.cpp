/*
 * Drives FingerprintFormPrinter end to end, checking its exec outcome and the prompts it raises
 * through ScriptedPrompts, which records each prompt by kind and answers from scripted lists or an
 * onModal callback. Tests inject the printer list with setPrinterNames and the print module path
 * with PrintSupport::setModuleFile; Restore undoes both, and any file size limit, when a test
 * leaves. initTestCase points CUPS_SERVER at a private server, which startCups brings up on demand
 * for the real-queue tests, and those tests skip if it cannot start. Order matters: the
 * missing-module cases must run before a module is loaded, and printsOnARealQueue expects an empty
 * printer list before the server starts.
 */
#include "FingerprintForm.h"
#include "FingerprintFormPrinter.h"
#include "PdfText.h"
#include "PrintSupport.h"
#include "PrivateCups.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <QAction>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using Outcome = FingerprintFormPrinter::Outcome;
Q_DECLARE_METATYPE(FingerprintFormPrinter::Outcome)

namespace {

// The text of the choice prompt that appears when no printer is installed.
const QString NoPrinter = QStringLiteral("Momentan ist kein Drucker installiert");
const QString Key = QStringLiteral("0123ABCD");
// Kept with the double space as the memo has it; hasLine collapses spaces before matching, since
// lines read from the PDF are compared in single-spaced form.
const QString FingerprintLine =
    QStringLiteral("Schl.-Fingerabdruck = 0123 4567 89AB CDEF 0123  4567 89AB CDEF 0123 ABCD");

FingerprintForm sampleForm()
{
    return FingerprintForm::fill({QStringLiteral("pub   1024D/0123ABCD 2026-12-12"),
                                  QStringLiteral("      ") + FingerprintLine,
                                  QStringLiteral("uid                  Dr. Test <t@praxis.test>"),
                                  QString()},
                                 QStringLiteral("qor"));
}

// Only a whole line that equals the simplified text counts; a line that merely contains it does
// not.
bool hasLine(const QString& pdf, const QString& text)
{
    const QString wanted = text.simplified();
    const QList<PdfLine> lines = pdfLines(pdf);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const PdfLine& line) { return line.text == wanted; });
}

// Shows the preview as the user would see it and presses its print command.
int pressPrint(QDialog* dialog)
{
    dialog->show();
    // Processing events after show lets the preview build its toolbar before its actions are
    // searched.
    QCoreApplication::processEvents();
    const QList<QAction*> actions = dialog->findChildren<QAction*>();
    // The action is found by its exact text "Print"; if there is none, -1 is returned, which no
    // dialog result equals, so the caller's check fails.
    const auto print = std::find_if(actions.begin(), actions.end(), [](QAction* action) {
        return action->text() == QLatin1String("Print");
    });
    if (print == actions.end())
        return -1;
    (*print)->trigger();
    dialog->hide();
    // The result after triggering tells whether printing accepted the preview or left it open.
    return dialog->result();
}

// Restores the printer list and the file size limit whatever the test did.
struct Restore
{
    // Runs on every exit from a test, including the early return of a failed QVERIFY, so the next
    // test does not inherit the injected printer list or module path.
    ~Restore()
    {
        FingerprintFormPrinter::setPrinterNames({});
        PrintSupport::setModuleFile({});
        // The limit is put back only if it was lowered, and SIGXFSZ returns to its default
        // handling, which the test had set to be ignored.
        if (limited) {
            setrlimit(RLIMIT_FSIZE, &fileSize);
            std::signal(SIGXFSZ, SIG_DFL);
        }
    }
    // Set only after setrlimit succeeded, so a failed attempt is not undone with a value that was
    // never applied.
    bool limited = false;
    // The limit as read before lowering, which the destructor writes back.
    rlimit fileSize{};
};

} // namespace

class TestFingerprintPrinter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // First: a print module once loaded stays loaded.
    void withoutPrintModule_data();
    void withoutPrintModule();
    void withoutPrinter_data();
    void withoutPrinter();
    void failedPdfKeepsTheOldFile();
    void printingFromThePreviewAsksAgain();
    void printsOnARealQueue();
    void queueThatCannotPrint_data();
    void queueThatCannotPrint();

private:
    bool startCups(QString* why);

    // Created once in initTestCase and shared by every test; m_cupsUp records a successful start,
    // so later tests reuse the same server.
    std::unique_ptr<PrivateCups> m_cups;
    bool m_cupsUp = false;
};

void TestFingerprintPrinter::initTestCase()
{
    // Every CUPS client of this process talks to the test's own server and
    // never to the machine's; until it runs, there is no printer at all.
    m_cups = std::make_unique<PrivateCups>();
    // Set before any printer lookup, so the lookups in the tests below only ever reach this
    // socket.
    qputenv("CUPS_SERVER", QFile::encodeName(m_cups->socketPath()));
}

void TestFingerprintPrinter::withoutPrintModule_data()
{
    // A null array means no file is written at all; a non-null one writes text that is not a
    // loadable module.
    QTest::addColumn<QByteArray>("content"); // of the module file, null = no file
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a module") << QByteArray("kein Programmteil\n");
}

// The program's print module gone or broken: the user learns that printing
// is not possible, and why, instead of an empty printer list.
void TestFingerprintPrinter::withoutPrintModule()
{
    QFETCH(QByteArray, content);
    Restore restore;
    QTemporaryDir dir;
    const QString module = dir.filePath(QStringLiteral("sigilla-print.so"));
    if (!content.isNull())
        QVERIFY(writeFile(module, content));
    PrintSupport::setModuleFile(module);
    // A printer is offered, so the module is the only reason printing can fail. The expected
    // result is one error naming the module path, with no preview and no choice prompt.
    FingerprintFormPrinter::setPrinterNames([] { return QStringList{QStringLiteral("PDF")}; });

    ScriptedPrompts dialogs;
    FingerprintFormPrinter printer(nullptr, sampleForm(), QString());
    QCOMPARE(printer.exec(), Outcome::NothingOut);
    QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::Error),
             QStringList{QStringLiteral("Der Fingerabdruck kann nicht gedruckt werden: Die "
                                        "Druckfunktion des Programms fehlt (") +
                         module + QStringLiteral(").\nBitte installieren Sie das Programm neu.")});
    QVERIFY(dialogs.texts(ScriptedPrompts::Kind::Modal).isEmpty());
    QVERIFY(dialogs.texts(ScriptedPrompts::Kind::Choice).isEmpty());
}

void TestFingerprintPrinter::withoutPrinter_data()
{
    // The choice is an index into the buttons checked below: 0 is OK and 1 is save as PDF.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("saveAs"); // relative to the test folder, "" = cancelled
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("errorShown");
    QTest::addColumn<bool>("exportFolderThere");

    const QString proposal = QStringLiteral("home/export/0123ABCD_Fingerabdruck.pdf");
    QTest::newRow("OK ends silently") << 0 << "" << Outcome::NothingOut << "" << false << true;
    QTest::newRow("PDF where proposed")
        << 1 << proposal << Outcome::SavedAsPdf << proposal << false << true;
    // A name without a suffix gets ".pdf" appended.
    QTest::newRow("PDF named without suffix")
        << 1 << "blatt" << Outcome::SavedAsPdf << "blatt.pdf" << false << true;
    QTest::newRow("PDF chooser cancelled") << 1 << "" << Outcome::NothingOut << "" << false << true;
    // Saving into a folder that does not exist gives one error and no file.
    QTest::newRow("PDF into a missing folder")
        << 1 << "fehlt/blatt.pdf" << Outcome::NothingOut << "" << true << true;
    // The export folder is made, as at a first start, and still proposed.
    QTest::newRow("export folder missing")
        << 1 << proposal << Outcome::SavedAsPdf << proposal << false << false;
}

void TestFingerprintPrinter::withoutPrinter()
{
    QFETCH(int, choice);
    QFETCH(QString, saveAs);
    QFETCH(Outcome, outcome);
    QFETCH(QString, written);
    QFETCH(bool, errorShown);
    QFETCH(bool, exportFolderThere);

    Restore restore;
    FingerprintFormPrinter::setPrinterNames([] { return QStringList(); });
    QTemporaryDir dir;
    // The last data row creates only home, leaving the export folder for the printer to make.
    QVERIFY(
        QDir(dir.path())
            .mkpath(exportFolderThere ? QStringLiteral("home/export") : QStringLiteral("home")));
    const QString home = dir.filePath(QStringLiteral("home"));

    ScriptedPrompts dialogs;
    dialogs.choiceAnswers = {choice};
    // Not opened: that would start a viewer.
    dialogs.confirmAnswers = {false};
    // An empty answer stands for a cancelled file chooser.
    dialogs.saveFileAnswers = {saveAs.isEmpty() ? QString() : dir.filePath(saveAs)};
    FingerprintFormPrinter printer(nullptr, sampleForm(),
                                   FingerprintFormPrinter::pdfProposal(home, Key));
    QCOMPARE(printer.exec(), outcome);

    QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::Choice), QStringList{NoPrinter});
    QCOMPARE(dialogs.choiceButtons.value(0),
             (QStringList{QStringLiteral("OK"), QStringLiteral("Als PDF speichern...")}));
    QVERIFY(dialogs.texts(ScriptedPrompts::Kind::Modal).isEmpty()); // no preview
    // The file chooser appears only after choosing PDF, and what it records is the proposed path.
    QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::SaveFile),
             choice == 1 ? QStringList{dir.filePath(
                               QStringLiteral("home/export/0123ABCD_Fingerabdruck.pdf"))}
                         : QStringList{});
    QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::Error).size(), errorShown ? 1 : 0);
    if (errorShown) {
        // The error names the path the user chose, not the proposal.
        QVERIFY(dialogs.texts(ScriptedPrompts::Kind::Error)
                    .value(0)
                    .startsWith(QStringLiteral("Der Fingerabdruck konnte nicht als ") +
                                dir.filePath(saveAs) + QStringLiteral(" gespeichert werden.")));
    }
    // The written file must contain the fingerprint line, not merely exist.
    if (!written.isEmpty())
        QVERIFY(hasLine(dir.filePath(written), FingerprintLine));
    // Once saved, the file is offered for opening.
    QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::Confirm),
             written.isEmpty() ? QStringList()
                               : QStringList{QStringLiteral("Der Fingerabdruck wurde als ") +
                                             dir.filePath(written) +
                                             QStringLiteral(" gespeichert.\n\nMöchten Sie die "
                                                            "Datei jetzt öffnen?")});
    // Besides the prompts checked above, no other message was shown.
    QVERIFY(dialogs.messages().isEmpty());
}

void TestFingerprintPrinter::failedPdfKeepsTheOldFile()
{
    Restore restore;
    FingerprintFormPrinter::setPrinterNames([] { return QStringList(); });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blatt.pdf"));
    {
        QFile old(path);
        // Three bytes of old content, which must survive the failed save unchanged.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("alt") == 3);
    }

    // The page is far larger than this: the write fails part-way, even for root.
    QVERIFY(getrlimit(RLIMIT_FSIZE, &restore.fileSize) == 0);
    // Ignoring SIGXFSZ makes a write past the limit return an error instead of ending the test
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = restore.fileSize;
    // Only the soft limit is lowered to 2048 bytes, so the saved value can raise it back.
    small.rlim_cur = 2048;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    restore.limited = true;

    ScriptedPrompts dialogs;
    dialogs.choiceAnswers = {1};
    dialogs.saveFileAnswers = {path};
    FingerprintFormPrinter printer(nullptr, sampleForm(), path);
    QCOMPARE(printer.exec(), Outcome::NothingOut);

    QCOMPARE(readFileOrMissing(path), QByteArray("alt"));
    // Only blatt.pdf remains in the folder, so no partial or temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("blatt.pdf")});
    QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::Error).size(), 1);
    QVERIFY(dialogs.texts(ScriptedPrompts::Kind::Error)
                .value(0)
                .startsWith(QStringLiteral("Der Fingerabdruck konnte nicht als ") + path +
                            QStringLiteral(" gespeichert werden.")));
}

void TestFingerprintPrinter::printingFromThePreviewAsksAgain()
{
    Restore restore;
    int asked = 0;
    // A printer when the preview opens, gone when the user prints.
    FingerprintFormPrinter::setPrinterNames(
        [&asked] { return ++asked == 1 ? QStringList{QStringLiteral("PDF")} : QStringList(); });

    ScriptedPrompts dialogs;
    dialogs.choiceAnswers = {0};
    int pages = 0;
    bool fitted = false;
    // When the dialog is a preview, it is shown so that the widget lays out its pages, then its
    // page count and zoom mode are read before Print is pressed.
    dialogs.onModal = [&](QDialog* dialog) {
        if (auto* widget = dialog->findChild<QPrintPreviewWidget*>()) {
            dialog->show();
            QCoreApplication::processEvents();
            pages = widget->pageCount();
            fitted = widget->zoomMode() == QPrintPreviewWidget::FitInView;
        }
        return pressPrint(dialog);
    };
    FingerprintFormPrinter printer(nullptr, sampleForm(), QString());
    QCOMPARE(printer.exec(), Outcome::Previewed);

    QCOMPARE(pages, 1);
    QVERIFY(fitted);
    // Two lookups prove the printer list is read again at print time rather than reused from when
    // the preview opened.
    QCOMPARE(asked, 2);
    QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::Modal),
             QStringList{QStringLiteral("FingerprintPreview")}); // no print dialog
    QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::Choice), QStringList{NoPrinter});
}

void TestFingerprintPrinter::printsOnARealQueue()
{
    // Before the server runs, the system's printer list is really empty.
    QCOMPARE(FingerprintFormPrinter::printerNames(), QStringList());
    QString why;
    if (!startCups(&why))
        QSKIP(qPrintable(why));
    // The private server offers exactly one queue, named PDF.
    QCOMPARE(FingerprintFormPrinter::printerNames(), QStringList{QStringLiteral("PDF")});

    // The form of a real key, from gpg's own fingerprint listing.
    QTemporaryDir home;
    QVERIFY(TestKeys::copyHome(home.path()));
    const QStringList memo =
        runGpg1(home.path(), {QStringLiteral("--fingerprint"), TestKeys::keyIdNoPass()})
            .split(QLatin1Char('\n'));
    // The fingerprint line is the one containing " = "; the test fails if gpg printed none.
    const auto fingerprint = std::find_if(memo.begin(), memo.end(), [](const QString& line) {
        return line.contains(QLatin1String(" = "));
    });
    QVERIFY(fingerprint != memo.end());

    ScriptedPrompts dialogs;
    QString chosenPrinter;
    // A print dialog is accepted with whatever printer it preselected, and that name is recorded;
    // any other modal is the preview, where Print is pressed.
    dialogs.onModal = [&](QDialog* dialog) {
        if (auto* printDialog = qobject_cast<QPrintDialog*>(dialog)) {
            chosenPrinter = printDialog->printer()->printerName();
            return int(QDialog::Accepted);
        }
        // For a person's look: SIGILLA_SCREENSHOTS=<folder> keeps a picture of
        // the preview and the printed PDF.
        const QString shots = qEnvironmentVariable("SIGILLA_SCREENSHOTS");
        if (!shots.isEmpty()) {
            dialog->show();
            dialog->grab().save(shots + QStringLiteral("/fingerprint-preview.png"));
        }
        return pressPrint(dialog);
    };
    FingerprintFormPrinter printer(nullptr, FingerprintForm::fill(memo, QStringLiteral("qor")),
                                   QString());
    // Both modals appear in order, first the preview and then the print dialog, and no no-printer
    // prompt appears because a queue exists.
    QCOMPARE(printer.exec(), Outcome::Previewed);
    QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::Modal),
             (QStringList{QStringLiteral("FingerprintPreview"),
                          QStringLiteral("FingerprintPrintDialog")}));
    QCOMPARE(chosenPrinter, QStringLiteral("PDF"));
    QVERIFY(dialogs.texts(ScriptedPrompts::Kind::Choice).isEmpty());

    // cupsd hands the job through its filters to the queue's backend, which
    // writes a PDF.
    QTRY_VERIFY_WITH_TIMEOUT(!m_cups->outputFiles().isEmpty() && m_cups->idle(), 120000);
    const QStringList files = m_cups->outputFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY2(hasLine(files.first(), *fingerprint), qPrintable(fingerprint->simplified()));
    if (const QString shots = qEnvironmentVariable("SIGILLA_SCREENSHOTS"); !shots.isEmpty())
        QFile::copy(files.first(), shots + QStringLiteral("/fingerprint-printed.pdf"));
    // Still measured from the sheet's corner after the queue's filters. The
    // queue embeds the font anew, with other ascent figures, which moves the
    // top that pdftotext reports by up to a millimetre; a margin would move
    // it by ten.
    const QList<PdfLine> lines = pdfLines(files.first());
    const auto heading = std::find_if(lines.begin(), lines.end(), [](const PdfLine& line) {
        return line.text == QLatin1String("Fingerabdruck");
    });
    QVERIFY(heading != lines.end());
    // The expected position is the heading's box in the page test, 19.05 and 129.12 mm.
    QVERIFY2(
        std::abs(heading->box.left() - 19.05) <= 0.5 &&
            std::abs(heading->box.top() - 129.12) <= 1.5,
        qPrintable(QStringLiteral("%1/%2 mm").arg(heading->box.left()).arg(heading->box.top())));
}

bool TestFingerprintPrinter::startCups(QString* why)
{
    // Start is tried again on each call until it succeeds; why carries the reason for a skip.
    if (!m_cupsUp)
        m_cupsUp = m_cups->start(QStringLiteral("PDF"), why);
    return m_cupsUp;
}

void TestFingerprintPrinter::queueThatCannotPrint_data()
{
    QTest::addColumn<QString>("stop");   // what the administrator did to the queue
    QTest::addColumn<QString>("resume"); // and how it is undone
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("text");
    QTest::newRow("queue rejects jobs")
        << "cupsreject"
        << "cupsaccept" << true
        << QStringLiteral("Der Drucker PDF nimmt keine Druckaufträge an. Der Fingerabdruck "
                          "wurde nicht gedruckt.");
    QTest::newRow("queue stopped")
        << "cupsdisable"
        << "cupsenable" << false
        << QStringLiteral("Der Drucker PDF ist angehalten. Der Fingerabdruck wird erst "
                          "gedruckt, wenn der Drucker wieder freigegeben ist.");
}

// A queue that refuses the job, or holds it, is reported when the user
// prints; a refused job keeps the preview open for another try.
void TestFingerprintPrinter::queueThatCannotPrint()
{
    QFETCH(QString, stop);
    QFETCH(QString, resume);
    QFETCH(bool, failed);
    QFETCH(QString, text);
    QString why;
    if (!startCups(&why))
        QSKIP(qPrintable(why));
    const QStringList before = m_cups->outputFiles();
    // The command's exit status must be 0, or the queue state is not what the row expects.
    QCOMPARE(QProcess::execute(stop, {QStringLiteral("PDF")}), 0);
    // The guard resumes the queue however the test ends, so later tests find it working.
    auto undo = qScopeGuard([&] { QProcess::execute(resume, {QStringLiteral("PDF")}); });

    ScriptedPrompts dialogs;
    int previewResult = -1;
    // The print dialog is simply accepted; the preview's result is kept to see whether it closed.
    dialogs.onModal = [&](QDialog* dialog) {
        if (qobject_cast<QPrintDialog*>(dialog))
            return int(QDialog::Accepted);
        previewResult = pressPrint(dialog);
        return previewResult;
    };
    FingerprintFormPrinter printer(nullptr, sampleForm(), QString());
    QCOMPARE(printer.exec(), Outcome::Previewed);

    // A rejected job gives an error and leaves the preview unaccepted; a stopped queue gives an
    // information message and accepts the preview. Neither produces output yet.
    QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::Error),
             failed ? QStringList{text} : QStringList());
    QCOMPARE(dialogs.messages(), failed ? QStringList() : QStringList{text});
    QCOMPARE(previewResult == QDialog::Accepted, !failed);
    QCOMPARE(m_cups->outputFiles(), before);
    if (!failed) {
        // The held job prints once the queue runs again.
        QCOMPARE(QProcess::execute(resume, {QStringLiteral("PDF")}), 0);
        // Dismissed after the manual resume, so the guard does not resume the queue a second time.
        undo.dismiss();
        // Exactly one new file must appear, the held job and nothing else.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_cups->outputFiles().size() == before.size() + 1 && m_cups->idle(), 120000);
    }
}

QTEST_MAIN(TestFingerprintPrinter)
#include "tst_fingerprintprinter.moc"
