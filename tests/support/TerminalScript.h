#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

// Answers the questions of a program running in the terminal that an
// interactive run opens, from inside the run's wait: each answer is typed
// only once a process below the terminal waits for input from it, since gpg
// discards what was typed ahead of a hidden passphrase prompt. Start it with
// QTimer::singleShot(0, ..., [&] { script.run(); }) before the run.
struct TerminalScript
{
    // `title`: the terminal's title, the program's path; `answers`: typed in
    // order, each followed by Return (Interrupt: Ctrl+C instead); `gpgDir`:
    // whose console colours to note while the run waits.
    TerminalScript(QString terminalTitle, QStringList typedAnswers, QString gpgFolder = QString())
        : title(std::move(terminalTitle)), answers(std::move(typedAnswers)),
          gpgDir(std::move(gpgFolder))
    {
    }

    // As an answer: the user presses Ctrl+C at that question.
    static inline const QString Interrupt = QStringLiteral("<Strg+C>");

    QString title;
    QStringList answers;
    QString gpgDir;
    // Called once while the first question waits, with the terminal's window.
    std::function<void(const QString& window)> atFirstQuestion;

    // What the test reads afterwards.
    std::optional<int> colorsDuringRun;
    QColor background; // of the terminal, read while the first question waits
    QString failure;   // empty when every answer was taken
    qint64 terminalPid = 0;

    void run();

private:
    void answer(const QString& window);
};
