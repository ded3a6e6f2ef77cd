#pragma once

class QWidget;

namespace kestrune {

// Installs, once per process, the accessible interfaces of Kestrune's own widgets: the item
// lists with checkable rows, the progress indicators (busy while shown) and the sheets (named
// by their content). Widgets that need them call it when they are made.
void ensureAccessibleInterfaces();

// Tells assistive technologies that a progress indicator started or stopped being busy.
void announceBusyChange(QWidget *indicator);

} // namespace kestrune
