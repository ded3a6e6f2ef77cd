#pragma once

#include "discovery/relatedfile.h"

#include <chrono>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrune {

// A folder under ~/Library searched for leftovers, and the kind of what is found in it.
struct OrphanLocation
{
    QString folder;
    RelatedFile::Kind kind;
};

// Finds leftovers of applications that are no longer installed: items in the user's Library folder
// named after a bundle identifier that no installed application owns, and user launch agents whose
// program is gone. It errs on the side of keeping things: when in doubt, nothing is reported.
namespace OrphanFinder {

using namespace std::chrono_literals;

// How long one workspace lookup may take before the run stops asking.
constexpr std::chrono::milliseconds lookupTimeout = 1500ms;
// How long after the start of a run lookups are still made.
constexpr std::chrono::milliseconds scanBudget = 8s;

// The time limits of one run; tests shorten them.
struct Limits
{
    std::chrono::milliseconds lookupTimeout = OrphanFinder::lookupTimeout;
    std::chrono::milliseconds scanBudget = OrphanFinder::scanBudget;
};

const QList<OrphanLocation> &orphanLocations();

// Every leftover, unticked, largest first. Runs off the caller's thread on the utility pool and may
// take several seconds; never fails.
QCoro::Task<QList<RelatedFile>> find(Limits limits = {});
// The same search on the calling thread, blocking it.
QList<RelatedFile> search(Limits limits = {});

} // namespace OrphanFinder

} // namespace kestrune
