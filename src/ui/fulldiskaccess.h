#pragma once

namespace kestrune {

// Opens the system settings at the Full Disk Access list of the privacy settings. Fire and forget:
// whether anything could open the link is not reported (on Linux nothing handles it).
void openFullDiskAccessSettings();

} // namespace kestrune
