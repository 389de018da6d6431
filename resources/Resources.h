#pragma once

// Static libraries drop their Qt resources unless someone asks for them.
void initSigillaResources();
