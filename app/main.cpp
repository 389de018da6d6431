#include "HauptForm.h"
#include "Startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sigilla"));
    Startup::installGermanTranslations(app);
    Startup::applyLook(app);

    const QStringList args = QApplication::arguments();
    Startup::createForms(args.size() > 1 ? args.at(1) : QString());
    fHauptForm->show();
    const int result = QApplication::exec();
    Startup::destroyForms();
    return result;
}
