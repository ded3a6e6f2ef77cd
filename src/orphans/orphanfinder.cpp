#include "orphans/orphanfinder.h"
#include "orphans/orphanfinder_p.h"

#include "catalogue/catalogscan.h"
#include "catalogue/diskusage.h"
#include "discovery/launchagentservice.h"
#include "discovery/pathnames.h"
#include "discovery/relatedfilesfinder.h"
#include "platform/applicationlookup.h"
#include "platform/filesystem.h"
#include "platform/locations.h"
#include "platform/pools.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

#include <QRunnable>
#include <QSemaphore>

using namespace Qt::StringLiterals;

namespace kestrune::OrphanFinder {

namespace {

RelatedFile leftover(const QString &path, RelatedFile::Kind kind, std::optional<QString> label = std::nullopt,
                     RelatedFile::FoundBy foundBy = RelatedFile::FoundBy::identifier)
{
    return RelatedFile {path,  kind,  std::nullopt, false, RelatedFile::MatchConfidence::exact, false, std::move(label),
                        false, false, foundBy};
}

// Folders nested in ~/Library whose entries are named after the identifier of the application that
// wrote them: the lists of recent documents and the caches of two crash-reporting frameworks. The
// entries' names go through candidateKey() like any other, so the system's own (com.apple.) never
// count, and the folders themselves, named in the com.apple. and ignored families, are never
// reported as leftovers of their own.
struct NestedLeftovers
{
    QString folder;
    RelatedFile::Kind kind;
    RelatedFile::FoundBy foundBy;
    QStringList endings; // removed before the name is read as an identifier
};

const QList<NestedLeftovers> &nestedLeftovers()
{
    using Kind = RelatedFile::Kind;
    using FoundBy = RelatedFile::FoundBy;
    static const QList<NestedLeftovers> table {
        {u"Application Support/com.apple.sharedfilelist/com.apple.LSSharedFileList.ApplicationRecentDocuments"_s,
         Kind::applicationSupport,
         FoundBy::recentDocuments,
         {u".sfl3"_s, u".sfl2"_s, u".sfl"_s}},
        {u"Caches/com.plausiblelabs.crashreporter.data"_s, Kind::caches, FoundBy::crashReport, {}},
        {u"Caches/com.crashlytics.data"_s, Kind::caches, FoundBy::crashReport, {}},
    };
    return table;
}

std::optional<QString> nestedKey(const QString &name, const QStringList &endings)
{
    for (const QString &ending : endings) {
        if (name.endsWith(ending, Qt::CaseInsensitive))
            return candidateKey(name.chopped(ending.size()));
    }
    return endings.isEmpty() ? candidateKey(name) : std::nullopt;
}

// The plist names a Mac path; on this platform "/" stands for the platform root. Programs are
// looked for both where the path points and under the root, and only one missing in both places
// counts as gone: a leftover is reported only when there is no doubt.
bool isProgramMissing(const QString &program)
{
    if (RelatedFilesFinder::accessState(program) != AccessState::missing)
        return false;
    const QString underRoot = platform::Locations::instance().systemPath(program);
    return underRoot == program || RelatedFilesFinder::accessState(underRoot) == AccessState::missing;
}

// Stands for the lookup pool's own lock, under which a question reaches its worker: a fixed address,
// so that the worker takes the start over before it reads anything of the question.
char lookupStart = 0;

// Reads the installed identifiers on a pool thread while the search lists the Library folders, or
// on the search's own thread when no pool thread has taken it up by the time they are needed.
class IdentifierReading final : public QRunnable
{
public:
    IdentifierReading()
    {
        setAutoDelete(false);
        platform::handOff(this);
        platform::userInitiatedPool().start(this);
    }

    InstalledIdentifiers take()
    {
        if (platform::userInitiatedPool().tryTake(this))
            run();
        m_done.acquire();
        platform::takeOver(this);
        return std::move(m_read);
    }

    void run() override
    {
        platform::takeOver(this);
        m_read = CatalogScan::readInstalledIdentifiers();
        platform::handOff(this);
        m_done.release();
    }

private:
    InstalledIdentifiers m_read;
    QSemaphore m_done;
};

// A listed entry whose name reads as an identifier, waiting to be judged.
struct Candidate
{
    QString path;
    QString key;
    qsizetype location;
};

} // namespace

const QList<OrphanLocation> &orphanLocations()
{
    using Kind = RelatedFile::Kind;
    static const QList<OrphanLocation> locations {
        {u"Application Support"_s, Kind::applicationSupport},
        {u"Caches"_s, Kind::caches},
        {u"Preferences"_s, Kind::preferences},
        {u"Saved Application State"_s, Kind::savedApplicationState},
        {u"Containers"_s, Kind::container},
        {u"HTTPStorages"_s, Kind::httpStorages},
        {u"WebKit"_s, Kind::webKit},
        {u"Application Scripts"_s, Kind::applicationScripts},
        {u"Cookies"_s, Kind::cookies},
    };
    return locations;
}

InstalledFamilies::InstalledFamilies(const QSet<QString> &installedIdentifiers) : identifiers(installedIdentifiers)
{
    for (const QString &identifier : installedIdentifiers) {
        for (qsizetype dot = identifier.indexOf(u'.'); dot >= 0; dot = identifier.indexOf(u'.', dot + 1))
            dottedBeginnings.insert(identifier.left(dot + 1));
    }
}

LookupState::LookupState(Limits limits)
    : deadline(std::chrono::steady_clock::now() + limits.scanBudget), lookupTimeout(limits.lookupTimeout)
{ }

bool isOrphan(const QString &key, const InstalledFamilies &installed,
              const std::function<bool(const QString &)> &isInstalled)
{
    const QList<QStringView> parts = QStringView(key).split(u'.', Qt::SkipEmptyParts);
    // The key cut after `count` parts: for a.b.c.d and 3, a.b.c.
    const auto candidate = [&parts](qsizetype count) {
        QString text;
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0)
                text += u'.';
            text += parts[i];
        }
        return text;
    };

    // When the parts are exactly the pieces between the dots, an installed candidate and an
    // installed identifier extending the key both begin with the first two parts, and the vendor
    // rule below answers for them; only other keys need the two rules on their own.
    const bool isRegular = parts.size() == key.count(u'.') + 1;
    if (!isRegular) {
        for (qsizetype count = parts.size(); count >= 3; --count) {
            if (installed.identifiers.contains(candidate(count).toLower()))
                return false;
        }
        if (installed.dottedBeginnings.contains(key.toLower() + u'.'))
            return false;
    }
    const QString vendor = candidate(std::min<qsizetype>(parts.size(), 2)).toLower() + u'.';
    if (installed.dottedBeginnings.contains(vendor))
        return false;

    // No candidates (fewer than three parts): nothing to ask, and nothing installed claims the key.
    for (qsizetype count = parts.size(); count >= 3; --count) {
        if (isInstalled(candidate(count)))
            return false;
    }
    return true;
}

bool isInstalled(const QString &identifier, LookupState &state)
{
    if (const auto cached = state.cache.constFind(identifier); cached != state.cache.constEnd())
        return *cached;
    if (state.hasTimedOut)
        return true;
    if (std::chrono::steady_clock::now() > state.deadline)
        return true;
    switch (lookUpApplication(identifier, state.lookupTimeout)) {
    case LookupResult::timedOut:
        state.hasTimedOut = true;
        return true;
    case LookupResult::found:
        state.cache.insert(identifier, true);
        return true;
    case LookupResult::notFound:
        state.cache.insert(identifier, false);
        return false;
    }
    return true;
}

LookupResult lookUpApplication(const QString &identifier, std::chrono::milliseconds timeout)
{
    // An answer the workspace holds in memory costs less than handing the question to another thread.
    if (const auto answer = platform::ApplicationLookup::instance().answerFromMemory(identifier))
        return answer->bundle ? LookupResult::found : LookupResult::notFound;

    auto box = std::make_shared<LookupBox>();
    auto answered = std::make_shared<QSemaphore>(0);
    std::function<void()> ask = [box, answered, identifier] {
        platform::takeOver(&lookupStart);
        box->answer.store(platform::ApplicationLookup::instance().urlForApplication(identifier).has_value(),
                          std::memory_order_release);
        answered->release();
    };
    platform::handOff(&lookupStart);
    platform::lookupPool().start(std::move(ask));
    if (!answered->tryAcquire(1, int(std::clamp<qint64>(timeout.count(), 0, std::numeric_limits<int>::max()))))
        return LookupResult::timedOut;
    return box->answer.load(std::memory_order_acquire) ? LookupResult::found : LookupResult::notFound;
}

std::optional<RelatedFile> orphanLaunchAgent(const QString &path)
{
    const QString name = path.section(u'/', -1);
    if (PathNames::pathExtension(name) != u"plist"_s || name.toLower().startsWith(u"com.apple."_s))
        return std::nullopt;
    const std::optional<LaunchPlist> plist = LaunchAgentService::readLaunchPlist(path);
    if (!plist)
        return std::nullopt;
    const std::optional<QString> &program = plist->program ? plist->program : plist->firstArgument;
    if (!program || !program->startsWith(u'/'))
        return std::nullopt;
    if (!isProgramMissing(*program))
        return std::nullopt;
    return leftover(path, RelatedFile::Kind::launchAgent, plist->label, RelatedFile::FoundBy::launchAgentProgram);
}

QList<RelatedFile> search(Limits limits)
{
    // The listing needs no identifiers, so the folders are listed while they are read; nothing is
    // judged before both are done, in the order the folders list their entries.
    IdentifierReading reading;
    const QString library = platform::Locations::instance().userLibraryPath();
    const QList<OrphanLocation> &locations = orphanLocations();
    QStringList folders;
    QList<Candidate> candidates;
    for (qsizetype i = 0; i < locations.size(); ++i) {
        folders.append(library + u'/' + locations[i].folder);
        const auto entries = platform::listDirectory(folders.last());
        if (!entries)
            continue;
        for (const platform::DirectoryEntry &entry : *entries) {
            if (std::optional<QString> key = candidateKey(entry.name))
                candidates.append(Candidate {entry.path, std::move(*key), i});
        }
    }

    InstalledIdentifiers read = reading.take();
    // The workspace looks through the same bundles and more; it need not read their Info.plists again.
    platform::ApplicationLookup::instance().offerReadIdentifiers({read.readSince, std::move(read.identifierByBundle)});
    const InstalledFamilies installed(read.identifiers);
    LookupState state(limits);
    const auto isInstalledInThisRun = [&state](const QString &identifier) { return isInstalled(identifier, state); };

    QList<RelatedFile> found;
    for (const Candidate &candidate : std::as_const(candidates)) {
        // A listed name cannot lead out of its folder; the check stays as the guard of everything
        // later moved, made for what is reported only.
        if (isOrphan(candidate.key, installed, isInstalledInThisRun)
            && RelatedFilesFinder::isDirectChild(candidate.path, folders[candidate.location]))
            found.append(leftover(candidate.path, locations[candidate.location].kind));
    }

    for (const NestedLeftovers &nested : nestedLeftovers()) {
        const QString folder = library + u'/' + nested.folder;
        const auto entries = platform::listDirectory(folder);
        if (!entries)
            continue;
        for (const platform::DirectoryEntry &entry : *entries) {
            const std::optional<QString> key = nestedKey(entry.name, nested.endings);
            if (key && isOrphan(*key, installed, isInstalledInThisRun)
                && RelatedFilesFinder::isDirectChild(entry.path, folder))
                found.append(leftover(entry.path, nested.kind, std::nullopt, nested.foundBy));
        }
    }

    const QString launchAgents = library + u"/LaunchAgents"_s;
    if (const auto entries = platform::listDirectory(launchAgents)) {
        for (const platform::DirectoryEntry &entry : *entries) {
            if (!RelatedFilesFinder::isDirectChild(entry.path, launchAgents))
                continue;
            if (std::optional<RelatedFile> agent = orphanLaunchAgent(entry.path))
                found.append(std::move(*agent));
        }
    }

    found = RelatedFilesFinder::reachedAsNamed(std::move(found));
    // Measured after the lookups, so that a large leftover does not use up their time.
    for (RelatedFile &file : found)
        file.sizeBytes = DiskUsage::allocatedSize(file.path);
    std::stable_sort(found.begin(), found.end(), [](const RelatedFile &a, const RelatedFile &b) {
        return a.sizeBytes.value_or(0) > b.sizeBytes.value_or(0);
    });
    return found;
}

QCoro::Task<QList<RelatedFile>> find(Limits limits)
{
    // A named task: g++ 12 destroys a temporary twice when it dies inside the co_await expression.
    QCoro::Task<QList<RelatedFile>> searching
        = platform::runOn(platform::utilityPool(), [limits] { return search(limits); });
    QList<RelatedFile> found = co_await std::move(searching);
    co_return found;
}

} // namespace kestrune::OrphanFinder
