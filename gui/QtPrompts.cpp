/*
 * Implements the program's prompts with Qt message boxes and file dialogs, and keeps a
 * process-wide choice of which prompts are current. Prompts::current returns an installed
 * replacement when one is set, and otherwise one static Qt-backed instance. Each box first applies
 * the dialog style sheet, then runs modally over its parent.
 */
#include "QtPrompts.h"

#include "Resources.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
Prompts*& installed()
{
    // Not owned: install only stores the pointer, and installing null returns current to the Qt
    // dialogs.
    static Prompts* value = nullptr;
    return value;
}

QString boxTitle()
{
    // The application's name, as the message boxes of the toolbox always showed.
    const QString name = QGuiApplication::applicationDisplayName();
    // An empty display name falls back to a fixed title.
    return name.isEmpty() ? QStringLiteral("Sigilla") : name;
}
} // namespace

Prompts& Prompts::current()
{
    static QtPrompts qtDialogs;
    return installed() ? *installed() : qtDialogs;
}

void Prompts::install(Prompts* dialogs)
{
    installed() = dialogs;
}

// Each box may be the first window after the toolbox, so each brings the
// dialogs' sheet.
void QtPrompts::message(QWidget* parent, const QString& text)
{
    applyDialogSheet();
    // A standard button looks for its icon in the desktop's icon themes
    // first (the upload's answer waited for that); the same words, no icon.
    QMessageBox box(QMessageBox::NoIcon, boxTitle(), text, QMessageBox::NoButton, parent);
    box.addButton(QCoreApplication::translate("QPlatformTheme", "OK"), QMessageBox::AcceptRole);
    box.exec();
}

void QtPrompts::error(QWidget* parent, const QString& text)
{
    applyDialogSheet();
    QMessageBox box(QMessageBox::Critical, boxTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtPrompts::confirm(QWidget* parent, const QString& text, Preset preset)
{
    applyDialogSheet();
    QMessageBox box(QMessageBox::Question, boxTitle(), text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(preset == Preset::Yes ? yes : no);
    box.exec();
    // Only the yes button counts as consent; any other answer, including a box closed without a
    // click, yields false.
    return box.clickedButton() == yes;
}

int QtPrompts::choice(QWidget* parent, const QString& text, const QStringList& buttons)
{
    applyDialogSheet();
    QMessageBox box(QMessageBox::NoIcon, boxTitle(), text, QMessageBox::NoButton, parent);
    QList<QPushButton*> added;
    for (const QString& label : buttons)
        added.append(box.addButton(label, QMessageBox::AcceptRole));
    if (!added.isEmpty()) {
        box.setDefaultButton(added.first());
        // Escape clicks the first button, so a dismissed box answers 0, just as choosing that
        // button does.
        box.setEscapeButton(added.first());
    }
    box.exec();
    // A clicked button that is not in the list, as when no labels were given at all, gives -1 from
    // indexOf.
    return int(added.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

QString QtPrompts::chooseFolder(QWidget* parent, const QString& prompt, const QString& startDir)
{
    applyDialogSheet();
    // An empty string means the user cancelled.
    return QFileDialog::getExistingDirectory(parent, prompt, startDir, QFileDialog::ShowDirsOnly);
}

QString QtPrompts::chooseOpenFile(QWidget* parent, const QString& startDir, const QString& filter)
{
    applyDialogSheet();
    return QFileDialog::getOpenFileName(parent, QString(), startDir, filter);
}

QString QtPrompts::chooseSaveFile(QWidget* parent, const QString& startPath, const QString& filter)
{
    applyDialogSheet();
    return QFileDialog::getSaveFileName(parent, QString(), startPath, filter);
}

int QtPrompts::execModal(QDialog* dialog)
{
    applyDialogSheet();
    return dialog->exec();
}
