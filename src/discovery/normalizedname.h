#pragma once

#include <QString>

namespace kestrune::RelatedFilesFinder {

// Lower case, letters and numbers only (Unicode classes, by code point).
QString normalizedName(const QString &name);

} // namespace kestrune::RelatedFilesFinder
