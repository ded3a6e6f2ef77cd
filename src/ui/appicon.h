#pragma once

#include <QIcon>

namespace kestrune {

// Kestrune's own icon, from the resources; a theme icon if the file cannot be read.
QIcon applicationIcon();

} // namespace kestrune
