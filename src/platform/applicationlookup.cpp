/*
 * Answers which bundle carries an identifier out of an in-memory index built by walking the
 * application folders. A lookup uses the published index while its last confirmation is recent,
 * then compares stored stamps with the disk, and walks again if they differ. The walk collects
 * bundles in order, reads their identifiers in parallel and merges the results on one thread, so
 * the outcome doesn't depend on timing. Indexes and offered identifiers are swapped in through
 * atomic shared pointers, so a thread still using an older one keeps it alive.
 */
#include "platform/applicationlookup.h"

#include "platform/filesystem.h"
#include "platform/locations.h"
#include "platform/pathstamp.h"
#include "platform/propertylist.h"
#include "platform/sidebyside.h"

#include <QFile>
#include <QHash>
#include <QList>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

// Serves the trust interval, which must not jump when the wall clock is set. These values can't be
// compared with the wall-clock times that build() and the offers use.
qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool isBundleName(const QString &name)
{
    // The length test turns away an entry named just ".app": "a.app" has 5 characters and passes.
    // The suffix is matched with its case, so "A.APP" is treated like an ordinary entry.
    return name.size() > 4 && name.endsWith(u".app"_s);
}

// Read as the catalogue reads it: only the root dictionary's strings, without building the tree.
std::optional<QString> bundleIdentifier(const QString &infoPlistPath)
{
    // Built once and then only read. Initialisation of function statics is thread-safe, which
    // matters because readBundles() calls this from parallel work.
    static const QString identifierKey = u"CFBundleIdentifier"_s;
    static const QStringList keys {identifierKey};
    const std::optional<QHash<QString, QString>> strings = readPropertyListStrings(infoPlistPath, keys);
    if (!strings)
        return std::nullopt;
    // A missing key gives an empty string here, so a missing and an empty identifier both end as
    // nothing.
    QString identifier = strings->value(identifierKey);
    if (identifier.isEmpty())
        return std::nullopt;
    return identifier;
}

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(ApplicationLookup, IndexedApplicationLookup)

std::optional<ApplicationLookup::Answer> ApplicationLookup::answerFromMemory(const QString &)
{
    // Nothing means "not known". An Answer whose bundle is empty is a different result: known, and
    // no such application.
    return std::nullopt;
}

void ApplicationLookup::offerReadIdentifiers(ReadIdentifiers)
{ }

// Filled by IndexBuilder and shared as const once published, so threads read it without a lock.
// The atomic confirmedAt is the one field still written after that.
struct IndexedApplicationLookup::Index
{
    // The first roots.size() entries of `folders` are the stamps of these roots in the same order;
    // isCurrent() tells roots from subfolders by position alone.
    QStringList roots;
    // Every folder the walk listed or tried to list, the roots among them.
    QList<std::pair<QByteArray, PathStamp>> folders;
    // The Info.plist of every bundle that gave no identifier.
    QList<std::pair<QByteArray, PathStamp>> unreadInfoPlists;
    // Lower-cased identifier to the first bundle found with it.
    QHash<QString, QString> bundles;
    // Set when some stamp lies too close to the start of the walk to be relied on. isCurrent()
    // then refuses the index, so it serves for one trust interval at most and is then rebuilt.
    bool isTooRecent = false;
    // When the folders were last found as the walk left them (steady clock, nanoseconds).
    mutable std::atomic<qint64> confirmedAt {0};

    bool isCurrent(const QStringList &currentRoots) const
    {
        // The order of the roots counts too, because it decides which of two bundles with one
        // identifier wins. Both tests come before the first status call.
        if (isTooRecent || roots != currentRoots)
            return false;
        for (qsizetype i = 0; i < folders.size(); ++i) {
            // The roots are listed through links; anything below was entered as a real folder.
            const bool isRoot = i < roots.size();
            if (stampOf(folders[i].first, isRoot) != folders[i].second)
                return false;
        }
        // An Info.plist that arrives inside a bundle leaves the stamp of the folder holding the
        // bundle as it was, so these files need a check of their own.
        for (const auto &[path, stamp] : unreadInfoPlists) {
            if (stampOf(path, true) != stamp)
                return false;
        }
        return true;
    }
};

namespace {

// Good for one build(): the constructor takes the roots, the walk fills m_found, and readBundles()
// turns that into the index. infoPlistReads() has its count only after build().
class IndexBuilder
{
public:
    IndexBuilder(QStringList roots, int maxDepth, std::shared_ptr<const ApplicationLookup::ReadIdentifiers> offered)
        : m_index(std::make_shared<IndexedApplicationLookup::Index>())
        , m_maxDepth(maxDepth)
        , m_offered(std::move(offered))
    {
        m_index->roots = std::move(roots);
        // An empty offer is dropped so that a null m_offered stands for "nothing to take".
        // offeredIdentifier() dereferences it unchecked and relies on being reached only with
        // wayUnchanged true, which needs an offer.
        if (m_offered && m_offered->identifierByBundle.isEmpty())
            m_offered.reset();
    }

    std::shared_ptr<IndexedApplicationLookup::Index> build()
    {
        // Taken before the first stamp, so that changes made during the walk are judged against
        // its beginning.
        const qint64 started = wallClockNanoseconds();
        // The roots' stamps come first, in order, so that checking knows which to follow links for.
        QList<std::optional<QList<DirectoryEntry>>> rootListings;
        for (const QString &root : std::as_const(m_index->roots)) {
            const QByteArray encoded = QFile::encodeName(root);
            // Appended even if the listing then fails. This keeps the positions in roots, folders
            // and rootListings equal, and lets a root that is missing now be noticed when it
            // appears.
            m_index->folders.append({encoded, stampOf(encoded, true)});
            rootListings.append(listDirectory(root));
        }
        for (qsizetype i = 0; i < m_index->roots.size(); ++i) {
            if (rootListings[i])
                visitEntries(*rootListings[i], 0, isUnchangedSinceOffer(m_index->folders[i].second));
        }
        readBundles();
        for (const auto &[path, stamp] : std::as_const(m_index->folders)) {
            if (isTooRecent(stamp, started))
                m_index->isTooRecent = true;
        }
        for (const auto &[path, stamp] : std::as_const(m_index->unreadInfoPlists)) {
            if (isTooRecent(stamp, started))
                m_index->isTooRecent = true;
        }
        return m_index;
    }

    int infoPlistReads() const { return m_infoPlistReads; }

private:
    bool isUnchangedSinceOffer(const PathStamp &stamp) const
    {
        return m_offered && isUnchangedSince(stamp, m_offered->readSince);
    }

    // `wayUnchanged`: no folder from the root down to these entries has changed since the offered
    // identifiers were read.
    void visitEntries(const QList<DirectoryEntry> &entries, int depth, bool wayUnchanged)
    {
        for (const DirectoryEntry &entry : entries) {
            // Tested before the depth and the entry type, so a bundle at the deepest listed level
            // is still recorded. With a maximum depth of 1, root/x/b.app is found, since x has
            // depth 0 and is listed, but root/x/y has depth 1 and is not entered.
            if (isBundleName(entry.name)) {
                addBundle(entry.path, wayUnchanged);
                continue;
            }
            if (depth >= m_maxDepth)
                continue;
            bool isFolder = entry.type == EntryType::directory;
            // The listing could not tell the type, so the path is asked directly; a failed answer
            // counts as no folder.
            if (entry.type == EntryType::unknown)
                isFolder = isDirectory(entry.path).value_or(false);
            if (!isFolder)
                continue;
            // Stamped before listing: a change made while the folder is read shows on the next check.
            const QByteArray encoded = QFile::encodeName(entry.path);
            const PathStamp stamp = stampOf(encoded, false);
            m_index->folders.append({encoded, stamp});
            // One changed folder rules out the offer for everything below it, since another bundle
            // may now stand at the same path.
            if (const auto listing = listDirectory(entry.path))
                visitEntries(*listing, depth + 1, wayUnchanged && isUnchangedSinceOffer(stamp));
        }
    }

    // The identifier offered for the bundle, if the bundle, its Contents folder and its Info.plist
    // are as they were when it was read.
    std::optional<QString> offeredIdentifier(const QString &bundlePath, const PathStamp &infoPlistStamp) const
    {
        const auto offered = m_offered->identifierByBundle.constFind(bundlePath);
        if (offered == m_offered->identifierByBundle.constEnd() || offered->isEmpty() || !infoPlistStamp.exists)
            return std::nullopt;
        // The file's own stamp is not enough: an older Info.plist or Contents folder moved into
        // place changes the folder around it. The stamp already at hand is tested first, which can
        // spare two status calls.
        if (!isUnchangedSinceOffer(infoPlistStamp)
            || !isUnchangedSinceOffer(stampOf(QFile::encodeName(bundlePath), false))
            || !isUnchangedSinceOffer(stampOf(QFile::encodeName(bundlePath + u"/Contents"_s), false)))
            return std::nullopt;
        return *offered;
    }

    void addBundle(const QString &bundlePath, bool wayUnchanged) { m_found.append({bundlePath, wayUnchanged}); }

    // The bundles in the order the walk found them; their Info.plists are read side by side, each
    // into its own place, and the first bundle of an identifier is the one kept.
    void readBundles()
    {
        struct Reading
        {
            QByteArray infoPlist;
            PathStamp stamp;
            std::optional<QString> identifier;
            bool wasRead = false;
        };
        // Sized before the parallel part, so no worker moves another's element. Workers write only
        // to their own element and just read m_found and m_offered.
        std::vector<Reading> readings(size_t(m_found.size()));
        forEachSideBySide(m_found.size(), [&](qsizetype i) {
            const auto &[bundlePath, wayUnchanged] = m_found.at(i);
            Reading &reading = readings[size_t(i)];
            const QString infoPlist = bundlePath + u"/Contents/Info.plist"_s;
            reading.infoPlist = QFile::encodeName(infoPlist);
            // Stamped before reading, so a file that changes while it is read differs at the next
            // check.
            reading.stamp = stampOf(reading.infoPlist, true);
            if (wayUnchanged)
                reading.identifier = offeredIdentifier(bundlePath, reading.stamp);
            if (!reading.identifier) {
                reading.identifier = bundleIdentifier(infoPlist);
                reading.wasRead = true;
            }
        });
        for (qsizetype i = 0; i < m_found.size(); ++i) {
            Reading &reading = readings[size_t(i)];
            // Counted here rather than in the parallel part because m_infoPlistReads is a plain
            // int.
            if (reading.wasRead)
                ++m_infoPlistReads;
            if (!reading.identifier) {
                m_index->unreadInfoPlists.append({reading.infoPlist, reading.stamp});
                continue;
            }
            const QString key = reading.identifier->toLower();
            // If "Org.Demo" is found first and "org.demo" later, both give the key "org.demo" and
            // the first path stays.
            if (!m_index->bundles.contains(key))
                m_index->bundles.insert(key, m_found.at(i).first);
        }
    }

    std::shared_ptr<IndexedApplicationLookup::Index> m_index;
    int m_maxDepth;
    std::shared_ptr<const ApplicationLookup::ReadIdentifiers> m_offered;
    int m_infoPlistReads = 0;
    QList<std::pair<QString, bool>> m_found;
};

} // namespace

IndexedApplicationLookup::IndexedApplicationLookup(std::chrono::milliseconds trustInterval)
    : m_trustInterval(trustInterval)
{ }

IndexedApplicationLookup::~IndexedApplicationLookup() = default;

QStringList IndexedApplicationLookup::searchedFolders()
{
    const Locations &locations = Locations::instance();
    QStringList folders = locations.applicationFolders();
    folders.append(locations.systemPath(u"/System/Applications"_s));
    // Keeps the first mention of a folder, so the order of preference holds and no folder is
    // walked twice.
    folders.removeDuplicates();
    return folders;
}

std::shared_ptr<const IndexedApplicationLookup::Index> IndexedApplicationLookup::currentIndex()
{
    const QStringList roots = searchedFolders();
    // Taken before the check or walk, so time spent there counts towards the interval. With 250 ms
    // and a walk of 100 ms, the new index is trusted for 150 ms after the walk ends.
    const qint64 now = steadyNanoseconds();
    std::shared_ptr<const Index> index = m_index.load(std::memory_order_acquire);
    if (index && index->roots == roots) {
        const qint64 confirmed = index->confirmedAt.load(std::memory_order_relaxed);
        // With 250 ms, an index confirmed at 1000 ms is returned unchecked at 1249 ms and checked
        // at 1250 ms.
        if (now - confirmed < std::chrono::nanoseconds(m_trustInterval).count())
            return index;
        if (index->isCurrent(roots)) {
            index->confirmedAt.store(now, std::memory_order_relaxed);
            return index;
        }
    }
    // Two threads that find the index stale at once both walk; the later one's index is kept.
    IndexBuilder builder(roots, maxFolderDepth, m_offered.load(std::memory_order_acquire));
    std::shared_ptr<Index> fresh = builder.build();
    // Must precede publishing: with the initial 0, other threads would normally take the new index
    // for long expired.
    fresh->confirmedAt.store(now, std::memory_order_relaxed);
    m_walkCount.fetch_add(1, std::memory_order_relaxed);
    m_infoPlistReadCount.fetch_add(builder.infoPlistReads(), std::memory_order_relaxed);
    // The release pairs with the acquire loads, so a thread that sees the pointer also sees the
    // finished index.
    m_index.store(fresh, std::memory_order_release);
    return fresh;
}

std::optional<QString> IndexedApplicationLookup::bundleFor(const Index &index, const QString &bundleIdentifier)
{
    const auto found = index.bundles.constFind(bundleIdentifier.toLower());
    if (found == index.bundles.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> IndexedApplicationLookup::urlForApplication(const QString &bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return std::nullopt;
    // The temporary shared pointer lives to the end of this expression, which keeps the index
    // alive until the path has been copied out.
    return bundleFor(*currentIndex(), bundleIdentifier);
}

std::optional<ApplicationLookup::Answer> IndexedApplicationLookup::answerFromMemory(const QString &bundleIdentifier)
{
    // An empty identifier has a definite answer, no bundle, so the caller need not go on to the
    // slower lookup.
    if (bundleIdentifier.isEmpty())
        return Answer {};
    const std::shared_ptr<const Index> index = m_index.load(std::memory_order_acquire);
    if (!index)
        return std::nullopt;
    const qint64 confirmed = index->confirmedAt.load(std::memory_order_relaxed);
    // Comparing stamps would touch the disk, so an expired index gives no answer here;
    // urlForApplication() is what renews it.
    if (steadyNanoseconds() - confirmed >= std::chrono::nanoseconds(m_trustInterval).count())
        return std::nullopt;
    if (index->roots != searchedFolders())
        return std::nullopt;
    return Answer {bundleFor(*index, bundleIdentifier)};
}

void IndexedApplicationLookup::offerReadIdentifiers(ReadIdentifiers identifiers)
{
    // Replaces an earlier offer and leaves the present index alone. The next walk to start picks
    // it up, while one already running keeps the offer it loaded.
    m_offered.store(std::make_shared<const ReadIdentifiers>(std::move(identifiers)), std::memory_order_release);
}

} // namespace kestrune::platform
