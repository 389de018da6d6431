#include "Startup.h"

#include "DateiEntschluesselnForm.h"
#include "Dialogs.h"
#include "HauptForm.h"
#include "KeyManagerForm.h"
#include "NewKeyForm.h"
#include "OnlineParameterForm.h"
#include "OptionenForm.h"
#include "PublicKeyExportForm.h"
#include "ReportForm.h"
#include "Resources.h"
#include "TippForm.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Startup {

void installGermanTranslations(QApplication& app)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    auto* translator = new QTranslator(&app);
    if (translator->load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

void applyLook(QApplication& app)
{
    initSigillaResources();
    if (!applyStyle(app, StyleName))
        Dialogs::current().message(nullptr, QStringLiteral("Stil '%1' nicht gefunden").arg(StyleName));
}

void createForms(const QString& commandLineFile)
{
    // Windows without a parent open centred on the screen, not over the
    // toolbox in its corner.
    fHauptForm = new TfHauptForm(commandLineFile);
    fNewKey = new TfNewKey;
    fKeyManager = new TfKeyManager;
    fOptionen = new TfOptionen;
    fTipp = new TfTipp;
    fPublicKeyExport = new TfPublicKeyExport;
    fReport = new TfReport;
    fDateiEntschluesseln = new TfDateiEntschluesseln;
    fOnlineParameter = new TfOnlineParameter;
}

void destroyForms()
{
    delete fOnlineParameter;
    fOnlineParameter = nullptr;
    delete fDateiEntschluesseln;
    fDateiEntschluesseln = nullptr;
    delete fReport;
    fReport = nullptr;
    delete fPublicKeyExport;
    fPublicKeyExport = nullptr;
    delete fTipp;
    fTipp = nullptr;
    delete fOptionen;
    fOptionen = nullptr;
    delete fKeyManager;
    fKeyManager = nullptr;
    delete fNewKey;
    fNewKey = nullptr;
    delete fHauptForm;
    fHauptForm = nullptr;
}

} // namespace Startup
