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

// Switches the whole application to the look ":/style/<name>.qss" on top of
// Fusion. Returns false and leaves the look alone when there is no such style.
bool applyStyle(QApplication& app, const QString& name);
