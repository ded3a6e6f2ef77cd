#pragma once

#include <QString>

namespace kestrune {

// Opens the system settings at the Full Disk Access list of the privacy settings. Fire and forget:
// whether anything could open the link is not reported (on Linux nothing handles it).
void openFullDiskAccessSettings();

// What stands between the program and items it could not read. On the Mac that is Full Disk
// Access, granted in the system settings; elsewhere it is the user's own rights, which no settings
// list grants, so the prompts name those and show the folder instead.
bool readsWithFullDiskAccess();
// The text for `count` unreadable items (the singular text, without a number, for one).
QString unreadableItemsText(int count);
// The label of the button that helps with them: the settings on the Mac, the folder elsewhere.
QString unreadableItemsButtonText();
// The command that shows an item in the file manager: "Show in Finder" on the Mac, "Show in Files"
// elsewhere.
QString revealInFileManagerText();

} // namespace kestrune
