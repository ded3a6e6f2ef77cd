#pragma once

#include "catalogue/installedapp.h"

#include <QList>
#include <QSet>
#include <QString>

namespace kestrune {

// What the other installed applications (and the system's own bundles) are known by, for the
// finder's loose rules: an item that fits one of them is never offered for this application.
struct InstalledNeighbours
{
    QSet<QString> identifiers; // lower case
    QSet<QString> executables; // lower case
    QSet<QString> normalizedNames; // normalizedName() of names and executables, at least 3 long

    // Every installed bundle, and the bundles of the system's own application folders.
    static QList<InstalledBundleMarks> collect();
    // The marks of every bundle of `bundles` but `app` itself (links resolved).
    static InstalledNeighbours of(const InstalledApp &app, const QList<InstalledBundleMarks> &bundles);

    // Whether an identifier other than `own` (lower case) is `prefix` without its final dot or
    // begins with `prefix`; `installed` counts too, so that callers without the walk still ask.
    bool claimsFamily(const QString &prefix, const QString &own, const QSet<QString> &installed) const;
    // Whether the normalised name begins with another application's name or executable.
    bool fitsName(const QString &normalized) const;
};

} // namespace kestrune
