#pragma once

#include "Prompts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;

// The test double of the dialog seam: records every text shown and answers
// from queues the test fills. An unanswered question or chooser fails the
// test loudly instead of blocking it.
class ScriptedPrompts final : public Prompts
{
public:
    enum class Kind
    {
        Message,
        Error,
        Confirm,
        Choice,
        Folder,
        OpenFile,
        SaveFile,
        Modal
    };
    struct Event
    {
        Kind kind;
        QString text; // message, question, prompt, start path, or the dialog's objectName
    };

    ScriptedPrompts();           // installs itself
    ~ScriptedPrompts() override; // restores Qt's dialogs

    // Answers, consumed in order.
    QList<bool> confirmAnswers;
    QList<int> choiceAnswers;    // index of the button pressed
    QStringList saveFileAnswers; // "" = cancelled
    QStringList folderAnswers;   // "" = cancelled
    QStringList openFileAnswers; // "" = cancelled
    // What a modal showing does; by default the window is shown, its show
    // handlers run, it is hidden again and the result is 1.
    std::function<int(QDialog*)> onModal;

    QList<Event> events;
    // The button Return would press, per question, in order.
    QList<Preset> confirmPresets;
    // The buttons offered by each choice, in order.
    QList<QStringList> choiceButtons;

    // Only the texts of one kind, in order.
    QStringList texts(Kind kind) const;
    QStringList messages() const { return texts(Kind::Message); }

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
