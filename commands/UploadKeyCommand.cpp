/*
 * Sends the exported key file through the upload service and shows the answer. begin() marks the
 * view as sending, links the service's finished signal once and starts the send; answered() clears
 * the mark, shows the text, tells the view on success and ends the command.
 */
#include "UploadKeyCommand.h"

#include "KeyUploadService.h"
#include "Prompts.h"

const QString UploadKeyCommand::NoUploaderText =
    QStringLiteral("Beim Senden der Schlüsseldatei ist ein Fehler aufgetreten!\n\r"
                   "Versuchen Sie es später nocheinmal, oder geben Sie \n\r"
                   "die Datei auf Datenträger aus.");

UploadKeyCommand::UploadKeyCommand(Prompts& prompts, Runner& runner, DeliveryView& view,
                                   KeyUploadService* service, QString keyFile, QString uid,
                                   QObject* parent)
    : CommandBase(prompts, runner, view, parent), m_view(view), m_service(service),
      m_keyFile(std::move(keyFile)), m_uid(std::move(uid))
{
}

void UploadKeyCommand::begin()
{
    if (!m_service) {
        prompts().message(dialogParent(), NoUploaderText);
        finish();
        return;
    }
    m_view.setSending(true);
    // The single-shot link means one answer ends the command, and a later signal is not delivered
    // here.
    connect(m_service, &KeyUploadService::finished, this, &UploadKeyCommand::answered,
            Qt::SingleShotConnection);
    m_service->send(m_keyFile, m_uid);
}

void UploadKeyCommand::cancel()
{
    if (!isRunning() || !m_service)
        return;
    // Disconnecting before the service's own cancel keeps any answer it emits from reaching
    // answered(), so nothing is shown.
    disconnect(m_service, &KeyUploadService::finished, this, &UploadKeyCommand::answered);
    m_service->cancel();
    m_view.setSending(false);
    finish();
}

void UploadKeyCommand::answered(bool ok, const QString& text)
{
    step([&] {
        m_view.setSending(false);
        prompts().message(dialogParent(), text);
        if (ok)
            m_view.delivered();
        finish();
    });
}
