#pragma once

// The steps of OrphanFinder::find(), open for tests; not part of the service.

#include "orphans/candidatekey.h"
#include "orphans/orphanfinder.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include <QHash>
#include <QSet>
#include <QString>

namespace kestrune::OrphanFinder {

// The installed identifiers (lower case), with every beginning of one that ends in "." gathered
// once, so that asking whether an installed identifier begins with a family costs one look-up.
struct InstalledFamilies
{
    InstalledFamilies(const QSet<QString> &identifiers); // NOLINT: implicit, any set will do

    QSet<QString> identifiers;
    QSet<QString> dottedBeginnings;
};

enum class LookupResult { notFound, found, timedOut };

// Written once by the worker of one workspace lookup before it signals; read by the waiting side
// only after a successful wait. Shared, so that a worker that answers late writes into a box that
// still exists.
struct LookupBox
{
    std::atomic<bool> answer {false};
};

// What the lookups of one run share; touched only by the thread of that run.
struct LookupState
{
    explicit LookupState(Limits limits = {});

    QHash<QString, bool> cache;
    bool hasTimedOut = false;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::milliseconds lookupTimeout;
};

// Whether the key names a leftover; `isInstalled` is asked only when the local tests leave it open,
// for the longest candidate first.
bool isOrphan(const QString &key, const InstalledFamilies &installed,
              const std::function<bool(const QString &)> &isInstalled);

// The cached, time-limited workspace lookup of one run: once a lookup has timed out, or after the
// deadline, every identifier not yet answered counts as installed.
bool isInstalled(const QString &identifier, LookupState &state);

// The workspace's answer from its memory when it has one at once; otherwise asks on the lookup pool
// and waits at most `timeout`, dropping a later answer.
LookupResult lookUpApplication(const QString &identifier, std::chrono::milliseconds timeout);

// The record of a user launch agent whose absolute program is missing, or nothing.
std::optional<RelatedFile> orphanLaunchAgent(const QString &path);

} // namespace kestrune::OrphanFinder
