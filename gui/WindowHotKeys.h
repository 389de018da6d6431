#pragma once

class QWidget;

namespace WindowHotKeys {

// The window's keys act wherever the focus is:
// - its own shortcuts (the actions added to it): a text field neither takes
//   them for itself (Ctrl+V pasting over the field) nor, while the command
//   is disabled, receives the key;
// - the access keys of its buttons come before the same letter of a menu
//   title, as controls do in a Windows dialog; the menu stays reachable
//   with Alt or F10 and the arrow keys.
void actEverywhere(QWidget* window);

} // namespace WindowHotKeys
