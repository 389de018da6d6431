#pragma once

#include "FingerprintForm.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Puts the fingerprint form on paper: a modal print preview from which the
// user prints it. Without a printer there is nothing to print on; the user is
// told so and may save the form as a PDF file instead, to print elsewhere.
class FingerprintFormPrinter
{
public:
    enum class Outcome
    {
        Previewed,  // the preview was shown; printing was up to the user
        SavedAsPdf, // no printer, the form went into a PDF file
        NothingOut  // no printer and no PDF file
    };

    // `pdfProposal` is the file the PDF choice proposes (see pdfProposal()).
    FingerprintFormPrinter(QWidget* parent, const FingerprintForm& form,
                           const QString& pdfProposal);

    // Checks for a printer and shows the preview; returns once it is closed.
    // Printing from the preview checks for a printer again.
    Outcome exec();

    // <homeDir>/export/<keyId>_Fingerabdruck.pdf
    static QString pdfProposal(const QString& homeDir, const QString& keyId);
    // The question after a PDF was saved, whether to open it.
    static QString savedQuestion(const QString& path);

    // Writes the form to `path` as a one-page PDF. The file appears whole or
    // not at all: a failure leaves an existing file as it was and sets
    // `error` to the reason.
    static bool writePdf(const FingerprintForm& form, const QString& path, QString* error);

    // The names of the installed printers.
    static QStringList printerNames();
    // Tests replace where the names come from; an empty function restores
    // the system's printer list.
    static void setPrinterNames(std::function<QStringList()> source);
    // The error when the program's print module cannot be loaded.
    static QString moduleMissingMessage();

private:
    // The no-printer message with its PDF choice; true when a file was written.
    bool reportNoPrinter(QWidget* parent) const;

    QWidget* m_parent;
    FingerprintForm m_form;
    QString m_pdfProposal;
};
