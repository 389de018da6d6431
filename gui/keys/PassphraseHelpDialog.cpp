#include "PassphraseHelpDialog.h"
#include "ui_PassphraseHelpDialog.h"

#include "RegularFile.h"
#include "Resources.h"
#include "RtfReader.h"

#include "WindowPlacement.h"

#include <QFile>
#include <QScreen>

PassphraseHelpDialog::PassphraseHelpDialog() : ui(new Ui::PassphraseHelpDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ui->closeButton->setIcon(toolIcon(QStringLiteral("help_close")));
    connect(ui->closeButton, &QPushButton::clicked, this, &PassphraseHelpDialog::closeHelp);
}

PassphraseHelpDialog::~PassphraseHelpDialog()
{
    delete ui;
}

bool PassphraseHelpDialog::loadFromFile(const QString& path)
{
    // A help text is a few pages; whatever the folder holds under its name,
    // the window never waits on it nor takes in more.
    constexpr qint64 MaxHelpBytes = 16 * 1024 * 1024;
    const std::optional<QByteArray> rtf = RegularFile::read(path, MaxHelpBytes);
    if (!rtf)
        return false;
    loadRtf(*rtf, *ui->helpText->document());
    ui->helpText->moveCursor(QTextCursor::Start);
    return true;
}

QString PassphraseHelpDialog::text() const
{
    return ui->helpText->toPlainText();
}

void PassphraseHelpDialog::closeHelp()
{
    close();
}

void PassphraseHelpDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    WindowPlacement::centreOnScreen(this);
}

// However the window goes away (button, close box, Escape), it closes.
void PassphraseHelpDialog::hideEvent(QHideEvent* event)
{
    ui->helpText->clear();
    QDialog::hideEvent(event);
}
