/*
 * Implements the Prompts seam for tests: construction installs the object and destruction installs
 * null. Every call appends an Event first. Questions and choosers then take the next queued
 * answer; an empty queue records a test failure and returns false, -1 or an empty string, so the
 * code under test goes on as if cancelled.
 */
#include "ScriptedPrompts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTest>

namespace {
void failUnanswered(const char* what, const QString& text)
{
    // qFail marks the running test as failed at this file; the test function itself keeps running.
    QTest::qFail(qPrintable(QStringLiteral("unexpected %1 without a scripted answer: %2")
                                .arg(QLatin1String(what), text)),
                 __FILE__, __LINE__);
}
} // namespace

ScriptedPrompts::ScriptedPrompts()
{
    Prompts::install(this);
}

ScriptedPrompts::~ScriptedPrompts()
{
    Prompts::install(nullptr);
}

QStringList ScriptedPrompts::texts(Kind kind) const
{
    QStringList result;
    for (const Event& event : events) {
        if (event.kind == kind)
            result.append(event.text);
    }
    return result;
}

void ScriptedPrompts::message(QWidget*, const QString& text)
{
    events.append({Kind::Message, text});
}

void ScriptedPrompts::error(QWidget*, const QString& text)
{
    events.append({Kind::Error, text});
}

bool ScriptedPrompts::confirm(QWidget*, const QString& text, Preset preset)
{
    events.append({Kind::Confirm, text});
    // Presets and button lists are appended even when no answer is queued, so they stay in step
    // with the Confirm and Choice events.
    confirmPresets.append(preset);
    if (confirmAnswers.isEmpty()) {
        failUnanswered("question", text);
        return false;
    }
    return confirmAnswers.takeFirst();
}

int ScriptedPrompts::choice(QWidget*, const QString& text, const QStringList& buttons)
{
    events.append({Kind::Choice, text});
    choiceButtons.append(buttons);
    if (choiceAnswers.isEmpty()) {
        failUnanswered("choice", text);
        return -1;
    }
    return choiceAnswers.takeFirst();
}

QString ScriptedPrompts::chooseFolder(QWidget*, const QString& prompt, const QString&)
{
    events.append({Kind::Folder, prompt});
    if (folderAnswers.isEmpty()) {
        failUnanswered("folder chooser", prompt);
        return {};
    }
    return folderAnswers.takeFirst();
}

QString ScriptedPrompts::chooseOpenFile(QWidget*, const QString& startDir, const QString& filter)
{
    // The start folder and filter are joined by a bar into one event text, for example /tmp|*.pdf.
    events.append({Kind::OpenFile, startDir + QLatin1Char('|') + filter});
    if (openFileAnswers.isEmpty()) {
        failUnanswered("file chooser", startDir);
        return {};
    }
    return openFileAnswers.takeFirst();
}

QString ScriptedPrompts::chooseSaveFile(QWidget*, const QString& startPath, const QString&)
{
    events.append({Kind::SaveFile, startPath});
    if (saveFileAnswers.isEmpty()) {
        failUnanswered("save chooser", startPath);
        return {};
    }
    return saveFileAnswers.takeFirst();
}

int ScriptedPrompts::execModal(QDialog* dialog)
{
    events.append({Kind::Modal, dialog->objectName()});
    if (onModal)
        return onModal(dialog);
    dialog->show();
    // processEvents delivers the events queued by show() once; no event loop of the dialog's own
    // is entered, so nothing waits for a user.
    QCoreApplication::processEvents();
    dialog->hide();
    return QDialog::Accepted;
}
