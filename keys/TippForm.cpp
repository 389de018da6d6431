/*
 * Loads an RTF file into the dialog's text view through loadRtf, centres the window each time it
 * is shown, and empties the view whenever it is hidden. The close button only calls close(), which
 * reaches the same hide handling, so the text is there only while the window is up.
 */
#include "TippForm.h"
#include "ui_TippForm.h"

#include "Resources.h"
#include "RtfReader.h"

#include "platform/System.h"

#include <QFile>
#include <QScreen>

TfTipp* fTipp = nullptr;

TfTipp::TfTipp(QWidget* parent) : QDialog(parent), ui(new Ui::TfTipp)
{
    ui->setupUi(this);
    // CustomizeWindowHint drops the default buttons, leaving a title bar with system menu and
    // close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ui->SpeedButton1->setIcon(toolIcon(QStringLiteral("help_close")));
    connect(ui->SpeedButton1, &QPushButton::clicked, this, &TfTipp::SpeedButton1Click);
}

TfTipp::~TfTipp()
{
    delete ui;
}

bool TfTipp::LoadFromFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file returns false and leaves the view untouched.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    loadRtf(file.readAll(), *ui->RichEdit1->document());
    // Puts the cursor at the top of the loaded text.
    ui->RichEdit1->moveCursor(QTextCursor::Start);
    return true;
}

QString TfTipp::text() const
{
    return ui->RichEdit1->toPlainText();
}

void TfTipp::SpeedButton1Click()
{
    close();
}

void TfTipp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    System::centreOnScreen(this);
}

// However the window goes away (button, close box, Escape), it closes.
void TfTipp::hideEvent(QHideEvent* event)
{
    FormClose();
    QDialog::hideEvent(event);
}

void TfTipp::FormClose()
{
    ui->RichEdit1->clear();
}
