#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// Every message box, question, chooser and modal showing of the program goes
// through here. The program uses Qt's dialogs; tests install a scripted
// double that records each text and answers as the test says.
class Prompts
{
public:
    virtual ~Prompts() = default;

    // A plain message box with an OK button.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // The application's general error box, for errors a handler does not catch.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // The button that Return presses in a question.
    enum class Preset
    {
        Yes,
        No // where "Ja" gives something up for good
    };
    // A question with the buttons "Ja" and "Nein"; true for "Ja".
    virtual bool confirm(QWidget* parent, const QString& text, Preset preset = Preset::Yes) = 0;
    // A message with one button per label; the index of the button pressed,
    // -1 when the box was closed without one.
    virtual int choice(QWidget* parent, const QString& text, const QStringList& buttons) = 0;
    // A folder browser; an empty text when the user cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& prompt,
                                 const QString& startDir) = 0;
    // A file-open dialog for one file; an empty text when the user cancelled.
    virtual QString chooseOpenFile(QWidget* parent, const QString& startDir,
                                   const QString& filter) = 0;
    // A file-save dialog proposing `startPath`; it asks before replacing a
    // file. An empty text when the user cancelled.
    virtual QString chooseSaveFile(QWidget* parent, const QString& startPath,
                                   const QString& filter) = 0;
    // Shows one of the program's own windows modally and returns its result.
    virtual int execModal(QDialog* dialog) = 0;

    // The instance in use; Qt's dialogs unless a test installed another.
    // Defined with Qt's dialogs in the window layer; commands are handed
    // their prompts instead.
    static Prompts& current();
    // Installs `dialogs` (not owned); nullptr restores Qt's dialogs.
    static void install(Prompts* dialogs);
};
