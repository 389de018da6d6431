/*
 * Gets the fingerprint form out through a modal print preview or, when no printer is found, into a
 * PDF file the user picks. exec() loads the print support and checks the printer list before it
 * builds the preview, whose paint callback draws m_form through FingerprintPage. The preview's
 * print action is rewired to a lambda that checks for printers again, runs the printer dialog
 * through Prompts and asks PrintQueue how the job fared. printerNames() prefers the replacement
 * held in a function-local static, so setPrinterNames() acts on every instance.
 */
#include "FingerprintFormPrinter.h"

#include "FingerprintPage.h"
#include "Log.h"
#include "PrintQueue.h"
#include "PrintSupport.h"
#include "Prompts.h"
#include "UserCommand.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScreen>

namespace {

// A function-local static, so the replacement exists before its first use and is shared by all
// callers; an empty function means the print support is asked.
std::function<QStringList()>& printerSource()
{
    static std::function<QStringList()> source;
    return source;
}

const QString DocumentName = QStringLiteral("Fingerabdruck");

void sizeForPage(QDialog& preview, QWidget* parent)
{
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Tall enough that the whole page, fitted, stays readable, and wide
    // enough for the whole tool bar with its print command.
    const QRect area = screen->availableGeometry();
    // On a 1920×1040 work area: width = max(hint, 1040*3/4 = 780), capped at 1920, and height =
    // 1040*9/10 = 936.
    const int width = qMax(preview.sizeHint().width(), area.height() * 3 / 4);
    preview.resize(qMin(area.width(), width), area.height() * 9 / 10);
}

} // namespace

FingerprintFormPrinter::FingerprintFormPrinter(QWidget* parent, const FingerprintForm& form,
                                               const QString& pdfProposal)
    : m_parent(parent), m_form(form), m_pdfProposal(pdfProposal)
{
}

FingerprintFormPrinter::Outcome FingerprintFormPrinter::exec()
{
    QString why;
    PrintSupport* support = PrintSupport::load(&why);
    if (!support) {
        qCWarning(lcPrint).noquote() << "print support not loaded:" << why;
        Prompts::current().error(m_parent, moduleMissingMessage());
        return Outcome::NothingOut;
    }
    // Without a printer no preview is built; the outcome then depends only on whether
    // reportNoPrinter wrote a PDF.
    if (printerNames().isEmpty())
        return reportNoPrinter(m_parent) ? Outcome::SavedAsPdf : Outcome::NothingOut;

    // The callback captures this, so the printer object must outlive the preview, which is
    // destroyed when exec() returns.
    const std::unique_ptr<PrintPreview> preview = support->preview(
        m_parent, FingerprintPage::pageLayout(), DocumentName,
        [this](QPagedPaintDevice& target) { FingerprintPage::print(target, m_form); });
    QDialog& window = preview->dialog();
    window.setObjectName(QStringLiteral("FingerprintPreview"));
    sizeForPage(window, m_parent);

    // Printing goes through our own command, so that it finds out first
    // whether a printer is still there and its printer dialog goes through
    // the prompt seam.
    if (QAction* print = preview->printAction()) {
        // Drops every connection from the action's triggered signal to the preview dialog, so the
        // preview's own printing does not run beside the lambda below.
        QObject::disconnect(print, &QAction::triggered, &window, nullptr);
        // Captures preview and window by reference; it runs from within the modal loop started
        // below.
        QObject::connect(print, &QAction::triggered, &window, [&] {
            if (printerNames().isEmpty()) {
                reportNoPrinter(&window);
                return;
            }
            const std::unique_ptr<QDialog> printDialog = preview->printerDialog();
            printDialog->setObjectName(QStringLiteral("FingerprintPrintDialog"));
            // Any answer but Accepted, such as cancelling, leaves the preview open without
            // printing.
            if (Prompts::current().execModal(printDialog.get()) != QDialog::Accepted)
                return;
            // A print server refuses quietly as far as Qt goes: ask it how
            // the job fared. A failed job keeps the preview open for
            // another try.
            const QString queue = preview->queue();
            // The newest job before printing lets problemAfterPrinting judge only what this print
            // added; with no queue name no job check is made.
            const int jobBefore = queue.isEmpty() ? 0 : PrintQueue::newestJob(queue);
            preview->print();
            bool failed = false;
            const QString problem =
                queue.isEmpty() ? QString()
                                : PrintQueue::problemAfterPrinting(queue, jobBefore, &failed);
            // A problem that failed the job is an error and keeps the preview open; any other
            // problem is only a message, and the preview then closes.
            if (!problem.isEmpty() && failed) {
                Prompts::current().error(&window, problem);
                return;
            }
            if (!problem.isEmpty())
                Prompts::current().message(&window, problem);
            window.accept();
        });
    }

    // Previewed is returned whatever the dialog's result, whether or not anything was printed.
    Prompts::current().execModal(&window);
    return Outcome::Previewed;
}

QString FingerprintFormPrinter::pdfProposal(const QString& homeDir, const QString& keyId)
{
    // For homeDir "/h" and keyId "AB12" this gives "/h/export/AB12_Fingerabdruck.pdf".
    return homeDir + QStringLiteral("/export/") + keyId + QStringLiteral("_Fingerabdruck.pdf");
}

bool FingerprintFormPrinter::writePdf(const FingerprintForm& form, const QString& path,
                                      QString* error)
{
    // QSaveFile writes to a temporary file that only commit() puts in place of path, which is how
    // an existing file stays as it was on failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    bool painted = false;
    {
        // The writer is scoped so it is gone before the file is committed or cancelled.
        QPdfWriter writer(&file);
        writer.setPageLayout(FingerprintPage::pageLayout());
        writer.setTitle(DocumentName);
        painted = FingerprintPage::print(writer, form);
    }
    if (!painted) {
        // Discards the temporary file so nothing appears at path.
        file.cancelWriting();
        *error = QStringLiteral("Die Seite konnte nicht erzeugt werden.");
        return false;
    }
    if (!file.flush() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QStringList FingerprintFormPrinter::printerNames()
{
    // A set replacement wins; otherwise the print support is loaded, and when it cannot be, the
    // empty list counts as no printer.
    if (printerSource())
        return printerSource()();
    PrintSupport* support = PrintSupport::load(nullptr);
    return support ? support->printerNames() : QStringList();
}

QString FingerprintFormPrinter::moduleMissingMessage()
{
    return QStringLiteral("Der Fingerabdruck kann nicht gedruckt werden: Die Druckfunktion des "
                          "Programms fehlt (") +
           PrintSupport::moduleFile() +
           QStringLiteral(").\nBitte installieren Sie das Programm neu.");
}

void FingerprintFormPrinter::setPrinterNames(std::function<QStringList()> source)
{
    printerSource() = std::move(source);
}

bool FingerprintFormPrinter::reportNoPrinter(QWidget* parent) const
{
    Prompts& dialogs = Prompts::current();
    const int answer =
        dialogs.choice(parent, QStringLiteral("Momentan ist kein Drucker installiert"),
                       {QStringLiteral("OK"), QStringLiteral("Als PDF speichern...")});
    // Index 1 is the second button, the PDF choice; any other answer writes nothing.
    if (answer != 1)
        return false;
    // The export folder, made if missing as at a first start: a proposal
    // in a folder that is not there would leave the chooser in the
    // program's working folder.
    QString proposal = m_pdfProposal;
    const QFileInfo proposed(proposal);
    // When the folder cannot be made, the same file name is proposed in the home folder instead.
    if (!QDir().mkpath(proposed.absolutePath()))
        proposal = QDir::home().filePath(proposed.fileName());
    QString path = dialogs.chooseSaveFile(parent, proposal, QStringLiteral("PDF-Dateien (*.pdf)"));
    if (path.isEmpty())
        return false;
    // A name without an extension gets .pdf; one with another extension keeps it.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    QString reason;
    if (!writePdf(m_form, path, &reason)) {
        dialogs.error(parent, QStringLiteral("Der Fingerabdruck konnte nicht als ") +
                                  QDir::toNativeSeparators(path) +
                                  QStringLiteral(" gespeichert werden.\n\n") + reason);
        return false;
    }
    // The result is true once the file exists, whether or not the user opens it.
    if (dialogs.confirm(parent, savedQuestion(path)))
        UserCommand::openWithDesktop(parent, path, OpenFailure::Target::File);
    return true;
}

QString FingerprintFormPrinter::savedQuestion(const QString& path)
{
    return QStringLiteral("Der Fingerabdruck wurde als ") + QDir::toNativeSeparators(path) +
           QStringLiteral(" gespeichert.\n\nMöchten Sie die Datei jetzt öffnen?");
}
