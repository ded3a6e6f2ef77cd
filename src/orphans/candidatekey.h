#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// How the leftovers search reads a folder entry's name as a bundle identifier. Kept apart from the
// search itself: it is pure text work, which the fuzz targets build on their own.
namespace kestrune::OrphanFinder {

// Name endings removed before a name is read as an identifier, in the order they are tried.
const QStringList &strippedSuffixes();
// Identifier families that are never reported: frameworks, updaters, crash reporters, analytics.
const QStringList &ignoredIdentifierPrefixes();

// The identifier-like key of a folder entry's name (one known ending removed, the case kept), or
// nothing when the name is no identifier or belongs to an ignored family.
std::optional<QString> candidateKey(const QString &name);

} // namespace kestrune::OrphanFinder
