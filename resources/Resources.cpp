#include "Resources.h"

#include <QtGlobal>

void initSigillaResources() { Q_INIT_RESOURCE(resources); }
