/*
 * Holds the application to uninstall with its related files, and drives the removal. scan() fills
 * the list and sets the protection flag, ticks narrow the list down to selectedFiles(), and zap()
 * moves the bundle first and those files only once it has gone. The flag decides whether the
 * bundle goes by the authorised route, so a scan comes before zap(). The coroutines may outlive
 * the model: after a wait they reach its members only through a QPointer that they have checked.
 */
#include "removal/uninstallviewmodel.h"

#include "base/localization.h"
#include "catalogue/catalogscan.h"
#include "discovery/relatedfilesfinder.h"
#include "platform/filesystem.h"
#include "platform/locations.h"
#include "platform/pathtext.h"
#include "removal/removalhistory.h"
#include "removal/removalsteps.h"
#include "removal/runningappservice.h"
#include "removal/trashservice.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace kestrune {

UninstallViewModel::UninstallViewModel(InstalledApp app, QObject *parent) : QObject(parent), m_app(std::move(app))
{ }

void UninstallViewModel::setApp(const InstalledApp &app)
{
    if (app == m_app)
        return;
    m_app = app;
    Q_EMIT appChanged();
}

void UninstallViewModel::setBundleSizeBytes(std::optional<qint64> bytes)
{
    if (m_app.bundleSizeBytes == bytes)
        return;
    m_app.bundleSizeBytes = bytes;
    Q_EMIT appChanged();
}

void UninstallViewModel::setRelatedFiles(const QList<RelatedFile> &files)
{
    m_relatedFiles = files;
    Q_EMIT relatedFilesChanged();
}

bool UninstallViewModel::setSelected(const QString &id, bool selected)
{
    return RemovalSteps::setSelected(m_relatedFiles, id, selected, [this](int row) { Q_EMIT relatedFileChanged(row); });
}

QList<RelatedFile> UninstallViewModel::selectedFiles() const
{
    QList<RelatedFile> selected;
    QSet<QString> seen;
    for (const RelatedFile &item : m_relatedFiles) {
        // A restricted item stays out even when it is ticked, so it is neither moved nor counted
        // in selectedBytes().
        if (!item.isSelected || item.isAccessRestricted)
            continue;
        // A path listed twice is moved once: a second move of it could only fail.
        const QString id = item.id();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        selected.append(item);
    }
    return selected;
}

qint64 UninstallViewModel::selectedBytes() const
{
    // Summing selectedFiles() rather than the raw list counts a repeated id once, and an unknown
    // size adds nothing: 500 bytes, the same item again and one of unknown size give 500. The
    // bundle's own size is not included.
    qint64 total = 0;
    for (const RelatedFile &item : selectedFiles())
        total += item.sizeBytes.value_or(0);
    return total;
}

namespace {

// The bundle's location as the file system reaches it: links of its folders resolved, ".", ".." and
// doubled slashes gone. The bundle's own name is kept, so that a link named like a bundle is judged
// by where it lies, not by where it points (moving it moves only the link).
QString reachedLocation(const QString &path)
{
    const QString trimmed = platform::withoutTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    const QString name = slash < 0 ? trimmed : trimmed.mid(slash + 1);
    // A last part of "." or ".." is no name to keep: appended to the resolved parent it would stay
    // in the result and defeat the prefix test in canRemoveApp().
    if (slash <= 0 || name.isEmpty() || name == u"."_s || name == u".."_s)
        return platform::resolvedPath(trimmed);
    const QString parent = platform::resolvedPath(trimmed.left(slash));
    // A parent of "/" already ends in the separator. "/Applications/../Foo.app" thus gives
    // "/Foo.app" and not "//Foo.app".
    return parent == u"/"_s ? parent + name : parent + u'/' + name;
}

} // namespace

bool UninstallViewModel::canRemoveApp() const
{
    if (CatalogScan::isCurrentApplication(m_app.path))
        return false;
    // "<root>/Applications/../System/…" and "<root>//System/…" are the system's folder too.
    const QString systemFolder = platform::resolvedPath(platform::Locations::instance().systemPath(u"/System"_s));
    const QString location = reachedLocation(m_app.path);
    // The slash at the end limits the match to whole folder names: "/System/Foo.app" is refused,
    // while "/SystemTools/Foo.app" is not.
    return !location.startsWith(systemFolder == u"/"_s ? systemFolder : systemFolder + u'/');
}

void UninstallViewModel::refreshRunningState()
{
    m_isAppRunning = !RunningAppService::runningInstances(m_app).isEmpty();
}

QCoro::Task<bool> UninstallViewModel::quitRunningInstances(QuitRequest request)
{
    QPointer<UninstallViewModel> self(this);
    // This copy lives in the coroutine's frame, so the wait keeps to one application even if
    // setApp() is called or the model is destroyed meanwhile.
    const InstalledApp app = m_app;
    m_isWaitingForQuit = true;
    bool quit = false;
    if (request == QuitRequest::force)
        quit = co_await RunningAppService::forceQuit(app, RunningAppService::forceQuitTimeout);
    else
        quit = co_await RunningAppService::quit(app, quitTimeout);
    if (!self)
        co_return quit;
    // The state is read afresh before the waiting flag drops, because the answer below depends on
    // it as well as on `quit`.
    self->refreshRunningState();
    self->m_isWaitingForQuit = false;
    // An instance started meanwhile is still one that would lose its bundle while it runs.
    co_return quit && !self->isAppRunning();
}

QCoro::Task<> UninstallViewModel::scan()
{
    QPointer<UninstallViewModel> self(this);
    m_isScanning = true;
    const std::optional<unsigned> owner = platform::ownerId(m_app.path);
    // User id 0 is root. An owner that cannot be read counts as unprotected, so zap() then tries
    // the move with the user's own rights.
    m_isAppProtected = owner.has_value() && *owner == 0;
    refreshRunningState();

    const InstalledApp snapshot = m_app;
    RelatedFilesFinder::Searches searches = RelatedFilesFinder::Searches::standard();
    if (m_installedIdentifiers) {
        // The identifiers are captured by copy under their own name, not through `this`, so the
        // search can still call this after the model is gone.
        searches.installedIdentifiers
            = [lastRead = m_installedIdentifiers] { return CatalogScan::currentInstalledIdentifiers(lastRead); };
    }
    QList<RelatedFile> found = co_await RelatedFilesFinder::find(snapshot, std::move(searches));
    if (!self)
        co_return;
    // The whole list is replaced, so ticks set on the previous one do not survive a new scan.
    setRelatedFiles(found);
    m_isScanning = false;
}

namespace {

// The bundle did not go, so nothing of it was touched.
void skipAll(UninstallViewModel::ZapSummary &summary, const QList<RelatedFile> &items)
{
    const QString reason = localized(u"removal.error.appNotMoved"_s);
    for (const RelatedFile &item : items)
        summary.results.append(RemovalResult {item.path, RemovalResult::Outcome::skipped, reason});
}

void count(UninstallViewModel::ZapSummary &summary, const RemovalResult &result)
{
    if (result.outcome == RemovalResult::Outcome::moved)
        ++summary.succeeded;
    else
        ++summary.failed;
}

} // namespace

QCoro::Task<UninstallViewModel::ZapSummary> UninstallViewModel::zap()
{
    ZapSummary summary;
    if (!canRemoveApp()) {
        // Only the bundle is counted. With three files selected, `failed` is 1 while `results`
        // holds four entries, three of them skipped.
        summary.failed = 1;
        summary.results.append(
            RemovalResult {m_app.path, RemovalResult::Outcome::failed, localized(u"removal.error.notRemovable"_s)});
        skipAll(summary, selectedFiles());
        co_return summary;
    }

    // Everything below works on copies, so that an uninstall the user confirmed runs to its end even
    // when the screen and its model go away meanwhile.
    QPointer<UninstallViewModel> self(this);
    const QString bundlePath = m_app.path;
    const QString appName = m_app.name;
    const bool isProtected = m_isAppProtected.value();
    QList<RelatedFile> selected = selectedFiles();
    m_isZapping = true;

    RemovalResult bundle {bundlePath, RemovalResult::Outcome::failed, std::nullopt};
    if (isProtected) {
        const QStringList bundleList {bundlePath};
        const QList<TrashService::Result> results = co_await TrashService::trashWithAuthorization(bundleList);
        // One path was passed, so one result is expected; with any other number `bundle` keeps the
        // failed outcome it started with.
        if (results.size() == 1)
            bundle = RemovalSteps::removalResult(results.first());
    } else {
        const TrashService::Result result = co_await RemovalSteps::trashInBackground(bundlePath);
        bundle = RemovalSteps::removalResult(result);
    }
    summary.results.append(bundle);
    if (bundle.outcome != RemovalResult::Outcome::moved) {
        if (self) {
            // Read again so that the skipped entries match the ticks as they stand now; without
            // the model, the copy taken before the move serves.
            selected = self->selectedFiles();
            self->m_isZapping = false;
        }
        summary.failed = 1;
        skipAll(summary, selected);
        co_return summary;
    }
    // Ticks may have changed while the bundle was moving, so the current selection replaces the
    // earlier copy if the model still exists. From here on `selected` stays fixed, since the
    // indexes below point into it.
    if (self)
        selected = self->selectedFiles();
    summary.succeeded = 1;

    // Results are kept in list order although the items needing rights move last, in one batch.
    // The others move in a batch of their own, in list order, each agent unloaded just before its plist.
    QList<RemovalResult> itemResults(selected.size());
    // Both lists hold positions in `selected`. If only the first of three files needs rights,
    // needingRights is [0] and plain is [1, 2]; results[1] of the plain batch then lands in
    // itemResults[2].
    QList<qsizetype> needingRights;
    QList<qsizetype> plain;
    QList<RelatedFile> plainItems;
    for (qsizetype index = 0; index < selected.size(); ++index) {
        if (selected.at(index).requiresAdmin) {
            needingRights.append(index);
        } else {
            plain.append(index);
            plainItems.append(selected.at(index));
        }
    }
    if (!plainItems.isEmpty()) {
        const RemovalSteps::BatchOutcome moved = co_await RemovalSteps::trashAllInBackground(plainItems);
        for (qsizetype position = 0; position < plain.size(); ++position) {
            const qsizetype index = plain.at(position);
            // A failed unloading is counted apart from the move, which goes ahead regardless, so
            // one agent can add to both this counter and `succeeded`.
            if (!moved.unloaded.value(position, true))
                ++summary.launchAgentBootoutFailures;
            // A position without a result is reported as failed, so no slot keeps its default,
            // pathless entry.
            itemResults[index] = position < moved.results.size()
                ? RemovalSteps::removalResult(moved.results.at(position))
                : RemovalResult {selected.at(index).path, RemovalResult::Outcome::failed, std::nullopt};
            count(summary, itemResults.at(index));
        }
    }

    if (!needingRights.isEmpty()) {
        // Every agent of the batch is unloaded before any of its items moves.
        for (const qsizetype index : std::as_const(needingRights)) {
            const RelatedFile &item = selected.at(index);
            if (!RemovalSteps::isLabelledLaunchAgent(item))
                continue;
            const bool unloaded = co_await RemovalSteps::bootoutInBackground(*item.launchAgentLabel);
            if (!unloaded)
                ++summary.launchAgentBootoutFailures;
        }
        QStringList paths;
        for (const qsizetype index : std::as_const(needingRights))
            paths.append(selected.at(index).path);
        // All paths go in a single call, so whatever needs administrator rights is handed over in
        // one authorised move and not file by file.
        const QList<TrashService::Result> results = co_await TrashService::trashWithAuthorization(paths);
        for (qsizetype position = 0; position < needingRights.size(); ++position) {
            const qsizetype index = needingRights.at(position);
            itemResults[index] = position < results.size()
                ? RemovalSteps::removalResult(results.at(position))
                : RemovalResult {paths.at(position), RemovalResult::Outcome::failed, std::nullopt};
            count(summary, itemResults.at(index));
        }
    }

    // The bundle's result was added earlier, so it stays first and the files follow in the order
    // of `selected`.
    summary.results.append(itemResults);
    // This tells only that the bundle went; files that failed show up in `failed` and in their own
    // results.
    summary.appRemoved = true;
    const std::optional<RemovalHistory::Removal> recorded
        = co_await RemovalHistory::recordInBackground(appName, summary.results);
    // If the history could not be written, the id is left unset and the uninstall still counts as
    // done.
    if (recorded)
        summary.historyId = recorded->id;
    // The flag drops only after the history has been dealt with, so the model counts as busy until
    // then.
    if (self)
        self->m_isZapping = false;
    co_return summary;
}

} // namespace kestrune
