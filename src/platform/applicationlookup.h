#pragma once

#include "platform/service.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>

namespace kestrune::platform {

// The workspace's answer to "where is the application with this bundle identifier?".
class ApplicationLookup
{
    KESTRUNE_PLATFORM_SERVICE(ApplicationLookup)

public:
    // The bundle of an application whose identifier equals `bundleIdentifier` ignoring case, or
    // nothing. May take a while; callers that must stay responsive bound the wait themselves.
    // Safe to call from several threads at once.
    virtual std::optional<QString> urlForApplication(const QString &bundleIdentifier) = 0;

    // The answer of urlForApplication() when it can be given from memory, without touching the
    // disk or waiting for anything; nothing when it cannot. Callers that bound their wait ask this
    // first on their own thread. The default never knows.
    struct Answer
    {
        std::optional<QString> bundle;
    };
    virtual std::optional<Answer> answerFromMemory(const QString &bundleIdentifier);

    // Identifiers the caller has just read from bundles' Info.plists, by bundle path, and when that
    // reading began (wall clock, nanoseconds since the epoch). A lookup that reads the same bundles
    // may take them instead of reading the files again, as long as nothing changed since. The
    // default ignores them.
    struct ReadIdentifiers
    {
        qint64 readSince = 0;
        QHash<QString, QString> identifierByBundle;
    };
    virtual void offerReadIdentifiers(ReadIdentifiers identifiers);
};

// Looks through the application folders and "<root>/System/Applications" at any depth, the way
// the catalogue reads bundles: hidden entries are skipped, a "*.app" entry is a bundle whose
// Contents/Info.plist gives its identifier and which is never entered, links to folders are not
// followed. The identifiers are kept in an index, so that a thousand lookups cost one walk.
//
// The index is checked against the folders it was built from: when any of them has been modified,
// replaced, created or removed since, or a bundle that had no readable identifier has since got its
// Info.plist (one still being copied), the folders are walked again. The check costs a status call
// per listed folder, so it is made at most once per trust interval: an application installed while
// the program runs is found by lookups made that long after it arrived, and a burst of lookups
// costs one walk and a few checks. Until the check is due, answers come from memory at once.
//
// Identifiers offered by a caller that has just read them are taken instead of reading an
// Info.plist again when neither the file nor any folder on the way to it has changed since that
// reading began.
class IndexedApplicationLookup final : public ApplicationLookup
{
public:
    // Deeper than any real arrangement of applications in folders; the walk lists no folder
    // below it. An absurdly wide tree only makes lookups slow, and callers bound their wait.
    static constexpr int maxFolderDepth = 12;

    static constexpr std::chrono::milliseconds defaultTrustInterval {250};

    explicit IndexedApplicationLookup(std::chrono::milliseconds trustInterval = defaultTrustInterval);
    ~IndexedApplicationLookup() override;

    std::optional<QString> urlForApplication(const QString &bundleIdentifier) override;
    std::optional<Answer> answerFromMemory(const QString &bundleIdentifier) override;
    void offerReadIdentifiers(ReadIdentifiers identifiers) override;

    // The folders looked through, in order: the catalogue's application folders, then
    // "<root>/System/Applications". Applications earlier in this order win over later ones.
    static QStringList searchedFolders();
    // How many times the folders have been walked, and how many Info.plists the walks have read;
    // for tests and benchmarks.
    int walkCount() const { return m_walkCount.load(std::memory_order_relaxed); }
    int infoPlistReadCount() const { return m_infoPlistReadCount.load(std::memory_order_relaxed); }

    // What one walk found; defined with the walk.
    struct Index;

private:
    std::shared_ptr<const Index> currentIndex();
    static std::optional<QString> bundleFor(const Index &index, const QString &bundleIdentifier);

    std::chrono::milliseconds m_trustInterval;
    std::atomic<std::shared_ptr<const Index>> m_index;
    std::atomic<std::shared_ptr<const ReadIdentifiers>> m_offered;
    std::atomic<int> m_walkCount {0};
    std::atomic<int> m_infoPlistReadCount {0};
};

} // namespace kestrune::platform
