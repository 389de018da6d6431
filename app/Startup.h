#pragma once

#include <QString>

class QApplication;

namespace Startup {

inline const QString StyleName = QStringLiteral("Windows10");

// German texts for Qt's own dialogs and buttons, German number and date forms.
void installGermanTranslations(QApplication& app);
// The program's look; tells the user when it is missing.
void applyLook(QApplication& app);
// Creates the nine windows once, in their fixed order; the toolbox first.
void createForms(const QString& commandLineFile);
void destroyForms();

} // namespace Startup
