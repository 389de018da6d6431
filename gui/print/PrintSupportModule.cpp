// The module "sigilla-print.so": Qt's print support behind the program's
// PrintSupport interface. It links Qt only, none of the program's libraries.
#include "PrintSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>

namespace {

// Owns the printer and the preview dialog drawing on it; the caller's paint function draws the
// document whenever the dialog asks, with the printer as its device, so the page layout and
// document name set here reach both preview and print.
class QtPrintPreview final : public PrintPreview
{
public:
    QtPrintPreview(QWidget* parent, const QPageLayout& layout, const QString& documentName,
                   std::function<void(QPagedPaintDevice&)> paint)
        : m_printer(QPrinter::HighResolution), m_dialog(&m_printer, parent)
    {
        m_printer.setPageLayout(layout);
        m_printer.setDocName(documentName);
        QObject::connect(&m_dialog, &QPrintPreviewDialog::paintRequested, &m_dialog,
                         [paint = std::move(paint)](QPrinter* target) { paint(*target); });
    }

    QDialog& dialog() override { return m_dialog; }

    QAction* printAction() override
    {
        // Found by the caption Qt gives it.
        const QString caption = QCoreApplication::translate("QPrintPreviewDialog", "Print");
        // Returns null when the dialog's tool bar or preview widget cannot be found, or when no
        // tool-bar action carries the translated caption, so callers must cope with no action.
        const auto* toolBar = m_dialog.findChild<QToolBar*>();
        if (!toolBar || !m_dialog.findChild<QPrintPreviewWidget*>())
            return nullptr;
        const auto actions = toolBar->actions();
        for (QAction* action : actions) {
            if (action->text() == caption)
                return action;
        }
        return nullptr;
    }

    std::unique_ptr<QDialog> printerDialog() override
    {
        // Choices made in this dialog change m_printer, the same printer the preview paints on and
        // queue reads.
        return std::make_unique<QPrintDialog>(&m_printer, &m_dialog);
    }

    QString queue() const override
    {
        // Names the printer only for output to a system queue; PDF output or a set output file
        // gives an empty string.
        const bool toQueue = m_printer.outputFormat() == QPrinter::NativeFormat &&
                             m_printer.outputFileName().isEmpty();
        return toQueue ? m_printer.printerName() : QString();
    }

    void print() override
    {
        // Does nothing when no preview widget is found.
        if (auto* preview = m_dialog.findChild<QPrintPreviewWidget*>())
            preview->print();
    }

private:
    // The dialog goes first, then the printer it prints on.
    QPrinter m_printer;
    // Built after m_printer, so the dialog is handed a printer that is already constructed.
    QPrintPreviewDialog m_dialog;
};

class QtPrintSupport final : public PrintSupport
{
public:
    QStringList printerNames() const override { return QPrinterInfo::availablePrinterNames(); }

    std::unique_ptr<PrintPreview> preview(QWidget* parent, const QPageLayout& layout,
                                          const QString& documentName,
                                          std::function<void(QPagedPaintDevice&)> paint) override
    {
        return std::make_unique<QtPrintPreview>(parent, layout, documentName, std::move(paint));
    }
};

} // namespace

extern "C" Q_DECL_EXPORT PrintSupport* sigillaPrintSupport()
{
    // One instance per process, made on the first call; every caller gets the same pointer, which
    // stays valid and must not be deleted.
    static QtPrintSupport support;
    return &support;
}
