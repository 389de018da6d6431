#pragma once

#include <QIcon>
#include <QString>

class QApplication;

// Static libraries drop their Qt resources unless someone asks for them.
// The functions below call it themselves; calling it more than once is harmless.
void initSigillaResources();

// One of the thirteen images of the key manager, by its index (0..12); a null
// icon for any other index.
QIcon keyListImage(int index);

QIcon appIcon();

// ":/icons/<name>.svg", or a null icon when there is no such icon.
QIcon toolIcon(const QString& name);

// Switches the application to the look <name>: Fusion with the flat parts the
// toolbox shows, and the sheet ":/style/<name>.qss" kept for the dialogs.
// Returns false and leaves the look alone when there is no such style.
bool applyStyle(QApplication& app, const QString& name);

// Puts the kept sheet on the application, once a window other than the
// toolbox is built: the toolbox alone starts faster and smaller without it.
// Harmless when called again, or before applyStyle.
void applyDialogSheet();
