#pragma once

#include "removal/removalresult.h"

#include <QList>
#include <QStringList>

namespace kestrune {

// The lines of a removal alert that name the items that did not move and say why.
namespace FailedRemovals {

// Items listed by name before the rest are only counted.
constexpr int listedItems = 5;

// "name: reason" for the first few failed results in their order, then "and N more" for the rest;
// nothing when no result failed.
QStringList lines(const QList<RemovalResult> &results);

} // namespace FailedRemovals

} // namespace kestrune
