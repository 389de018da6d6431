#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QPageLayout;
class QPagedPaintDevice;
class QWidget;

// Qt's print support lives in a module beside the program, loaded when the
// fingerprint form is first printed: linked in, its loading and symbol
// binding cost every start about 0.3 ms, for a command most starts never use.
// The module holds no state of the program's; the program keeps the flow,
// its prompts and the print server's questions.

// A print preview of one page and the printer it prints on.
class PrintPreview
{
public:
    virtual ~PrintPreview() = default;
    virtual QDialog& dialog() = 0;
    // The preview's own print command, for the program to take over; null
    // when Qt's preview has none.
    virtual QAction* printAction() = 0;
    // Qt's printer dialog for the preview's printer, over the preview.
    virtual std::unique_ptr<QDialog> printerDialog() = 0;
    // The print server's queue the printer sends to; empty when it writes a
    // file.
    virtual QString queue() const = 0;
    // Prints the previewed page on the printer.
    virtual void print() = 0;
};

class PrintSupport
{
public:
    virtual ~PrintSupport() = default;
    virtual QStringList printerNames() const = 0;
    // `paint` draws the page on whatever device the preview or the printer
    // hands it.
    virtual std::unique_ptr<PrintPreview>
    preview(QWidget* parent, const QPageLayout& layout, const QString& documentName,
            std::function<void(QPagedPaintDevice&)> paint) = 0;

    // The support from the module, loaded on the first call; null when the
    // module cannot be loaded, with the reason in `error`.
    static PrintSupport* load(QString* error);
    // "sigilla-print.so" beside the program.
    static QString moduleFile();
    // Tests put a module elsewhere, or none; an empty path restores the
    // default. A module once loaded stays.
    static void setModuleFile(const QString& path);
};

// The module's one entry point.
extern "C" PrintSupport* sigillaPrintSupport();
