#pragma once

#include <QString>

// A user's first start: the folders under <appdata> and gnu.ini, either with
// default values or taken over from an older installation's legacy key.
// Nothing happens once gnu.ini exists. Errors of the legacy key or a refused
// write leave as SettingsError after the values written so far.
namespace FirstStart {

// True when this start created gnu.ini.
bool createUserSettings();

// "Sigilla Toolbox " + upper-case arz + " " + version, from inst.ini.
QString toolboxCaption();

} // namespace FirstStart
