#pragma once

#include "discovery/relatedfile.h"

#include <QString>

namespace kestrune {

// The interface text of a kind, in the chosen language, read afresh on every call.
QString localizedName(RelatedFile::Kind kind);
// The symbol shown for a kind.
QString symbolName(RelatedFile::Kind kind);

} // namespace kestrune
