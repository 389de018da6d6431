/*
 * Declares the Qt-backed prompts: plain and error messages, a yes/no question whose default button
 * follows a preset, a choice among labelled buttons, folder and file pickers, and modal execution
 * of a prepared dialog.
 */
#pragma once

#include "Prompts.h"

// Qt's dialogs, German through Qt's own translations.
class QtPrompts final : public Prompts
{
public:
    void message(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text, Preset preset = Preset::Yes) override;
    int choice(QWidget* parent, const QString& text, const QStringList& buttons) override;
    QString chooseFolder(QWidget* parent, const QString& prompt, const QString& startDir) override;
    QString chooseOpenFile(QWidget* parent, const QString& startDir,
                           const QString& filter) override;
    QString chooseSaveFile(QWidget* parent, const QString& startPath,
                           const QString& filter) override;
    int execModal(QDialog* dialog) override;
};
