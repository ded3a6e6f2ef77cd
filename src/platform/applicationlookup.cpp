#include "platform/applicationlookup.h"

#include "platform/filesystem.h"
#include "platform/locations.h"
#include "platform/propertylist.h"

#include <algorithm>
#include <ctime>

#include <sys/stat.h>

#include <QFile>
#include <QHash>
#include <QList>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

// What a folder or file looked like when the index was built. Adding, removing or renaming an
// entry changes a folder's modification time; a change of rights changes its status-change time;
// a folder replaced by another has another inode.
struct Stamp
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedSeconds = 0;
    qint64 changedNanoseconds = 0;

    friend bool operator==(const Stamp &, const Stamp &) = default;
};

// Paths are kept encoded: every lookup checks every folder, and should not pay for encoding them.
Stamp stampOf(const QByteArray &encodedPath, bool followLinks)
{
    struct stat status {};
    const int result = followLinks ? ::stat(encodedPath.constData(), &status) : ::lstat(encodedPath.constData(), &status);
    if (result != 0)
        return {};
    return Stamp{true,
                 quint64(status.st_dev),
                 quint64(status.st_ino),
                 qint64(status.st_mtim.tv_sec),
                 qint64(status.st_mtim.tv_nsec),
                 qint64(status.st_ctim.tv_sec),
                 qint64(status.st_ctim.tv_nsec)};
}

qint64 nanosecondsOf(qint64 seconds, qint64 nanoseconds)
{
    return seconds * 1'000'000'000 + nanoseconds;
}

qint64 nowInNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanosecondsOf(now.tv_sec, now.tv_nsec);
}

// File times advance in clock ticks (a few milliseconds; whole seconds on some file systems), so a
// change made in the same tick as the walk's look at a folder leaves its time as it was. A stamp
// that close to the walk is not trusted: the next lookup walks again. A time well in the future
// (a wrong clock somewhere) is trusted: any later change sets an earlier one.
bool isTooRecent(const Stamp &stamp, qint64 walkStarted)
{
    if (!stamp.exists)
        return false;
    const bool wholeSeconds = stamp.modifiedNanoseconds == 0 && stamp.changedNanoseconds == 0;
    const qint64 tick = wholeSeconds ? 2'000'000'000 : 100'000'000;
    const qint64 latest = std::max(nanosecondsOf(stamp.modifiedSeconds, stamp.modifiedNanoseconds),
                                   nanosecondsOf(stamp.changedSeconds, stamp.changedNanoseconds));
    return latest > walkStarted - tick && latest < walkStarted + tick;
}

bool isBundleName(const QString &name)
{
    return name.size() > 4 && name.endsWith(u".app"_s);
}

// Read as the catalogue reads it: only the root dictionary's strings, without building the tree.
std::optional<QString> bundleIdentifier(const QString &infoPlistPath)
{
    static const QString identifierKey = u"CFBundleIdentifier"_s;
    static const QStringList keys{identifierKey};
    const std::optional<QHash<QString, QString>> strings = readPropertyListStrings(infoPlistPath, keys);
    if (!strings)
        return std::nullopt;
    QString identifier = strings->value(identifierKey);
    if (identifier.isEmpty())
        return std::nullopt;
    return identifier;
}

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(ApplicationLookup, IndexedApplicationLookup)

struct IndexedApplicationLookup::Index
{
    QStringList roots;
    // Every folder the walk listed or tried to list, the roots among them.
    QList<std::pair<QByteArray, Stamp>> folders;
    // The Info.plist of every bundle that gave no identifier.
    QList<std::pair<QByteArray, Stamp>> unreadInfoPlists;
    // Lower-cased identifier to the first bundle found with it.
    QHash<QString, QString> bundles;
    bool isTooRecent = false;
    // When the folders were last found as the walk left them (steady clock, nanoseconds).
    mutable std::atomic<qint64> confirmedAt{0};

    bool isCurrent(const QStringList &currentRoots) const
    {
        if (isTooRecent || roots != currentRoots)
            return false;
        for (qsizetype i = 0; i < folders.size(); ++i) {
            // The roots are listed through links; anything below was entered as a real folder.
            const bool isRoot = i < roots.size();
            if (stampOf(folders[i].first, isRoot) != folders[i].second)
                return false;
        }
        for (const auto &[path, stamp] : unreadInfoPlists) {
            if (stampOf(path, true) != stamp)
                return false;
        }
        return true;
    }
};

namespace {

class IndexBuilder
{
public:
    IndexBuilder(QStringList roots, int maxDepth)
        : m_index(std::make_shared<IndexedApplicationLookup::Index>())
        , m_maxDepth(maxDepth)
    {
        m_index->roots = std::move(roots);
    }

    std::shared_ptr<IndexedApplicationLookup::Index> build()
    {
        const qint64 started = nowInNanoseconds();
        // The roots' stamps come first, in order, so that checking knows which to follow links for.
        QList<std::optional<QList<DirectoryEntry>>> rootListings;
        for (const QString &root : std::as_const(m_index->roots)) {
            const QByteArray encoded = QFile::encodeName(root);
            m_index->folders.append({encoded, stampOf(encoded, true)});
            rootListings.append(listDirectory(root));
        }
        for (qsizetype i = 0; i < m_index->roots.size(); ++i) {
            if (rootListings[i])
                visitEntries(*rootListings[i], 0);
        }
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

private:
    void visitEntries(const QList<DirectoryEntry> &entries, int depth)
    {
        for (const DirectoryEntry &entry : entries) {
            if (isBundleName(entry.name)) {
                addBundle(entry.path);
                continue;
            }
            if (depth >= m_maxDepth)
                continue;
            bool isFolder = entry.type == EntryType::directory;
            if (entry.type == EntryType::unknown)
                isFolder = isDirectory(entry.path).value_or(false);
            if (!isFolder)
                continue;
            // Stamped before listing: a change made while the folder is read shows on the next check.
            const QByteArray encoded = QFile::encodeName(entry.path);
            m_index->folders.append({encoded, stampOf(encoded, false)});
            if (const auto listing = listDirectory(entry.path))
                visitEntries(*listing, depth + 1);
        }
    }

    void addBundle(const QString &bundlePath)
    {
        const QString infoPlist = bundlePath + u"/Contents/Info.plist"_s;
        const QByteArray encoded = QFile::encodeName(infoPlist);
        const Stamp stamp = stampOf(encoded, true);
        const std::optional<QString> identifier = bundleIdentifier(infoPlist);
        if (!identifier) {
            m_index->unreadInfoPlists.append({encoded, stamp});
            return;
        }
        const QString key = identifier->toLower();
        if (!m_index->bundles.contains(key))
            m_index->bundles.insert(key, bundlePath);
    }

    std::shared_ptr<IndexedApplicationLookup::Index> m_index;
    int m_maxDepth;
};

} // namespace

IndexedApplicationLookup::IndexedApplicationLookup(std::chrono::milliseconds trustInterval)
    : m_trustInterval(trustInterval)
{
}

IndexedApplicationLookup::~IndexedApplicationLookup() = default;

QStringList IndexedApplicationLookup::searchedFolders()
{
    const Locations &locations = Locations::instance();
    QStringList folders{locations.systemPath(u"/Applications"_s)};
    if (const std::optional<QString> user = locations.userApplicationsPath())
        folders.append(*user);
    folders.append(locations.systemPath(u"/System/Applications"_s));
    folders.removeDuplicates();
    return folders;
}

std::shared_ptr<const IndexedApplicationLookup::Index> IndexedApplicationLookup::currentIndex()
{
    const QStringList roots = searchedFolders();
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
    std::shared_ptr<const Index> index = m_index.load(std::memory_order_acquire);
    if (index && index->roots == roots) {
        const qint64 confirmed = index->confirmedAt.load(std::memory_order_relaxed);
        if (now - confirmed < std::chrono::nanoseconds(m_trustInterval).count())
            return index;
        if (index->isCurrent(roots)) {
            index->confirmedAt.store(now, std::memory_order_relaxed);
            return index;
        }
    }
    // Two threads that find the index stale at once both walk; the later one's index is kept.
    std::shared_ptr<Index> fresh = IndexBuilder(roots, maxFolderDepth).build();
    fresh->confirmedAt.store(now, std::memory_order_relaxed);
    m_walkCount.fetch_add(1, std::memory_order_relaxed);
    m_index.store(fresh, std::memory_order_release);
    return fresh;
}

std::optional<QString> IndexedApplicationLookup::urlForApplication(const QString &bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return std::nullopt;
    const std::shared_ptr<const Index> index = currentIndex();
    const auto found = index->bundles.constFind(bundleIdentifier.toLower());
    if (found == index->bundles.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace kestrune::platform
