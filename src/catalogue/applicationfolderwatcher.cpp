/*
 * Keeps a QFileSystemWatcher on the folders that matter and turns bursts of changes into one
 * signal. A change restarts the settle timer; its timeout announces the change and lists the
 * folders again. The listing runs on a pool thread, and its result is applied as a difference from
 * what is watched, so unchanged folders stay watched throughout.
 */
#include "catalogue/applicationfolderwatcher.h"

#include "catalogue/catalogscan.h"
#include "platform/filesystem.h"
#include "platform/pools.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>

namespace kestrune {

namespace {

// The scanned folders, and for an application folder that does not exist yet the nearest folder
// above it that does, so that its creation is seen too.
QStringList foldersToWatch()
{
    QStringList folders = CatalogScan::scannedFolders();
    for (const QString &top : CatalogScan::applicationFolders()) {
        if (folders.contains(top))
            continue;
        QString parent = QFileInfo(top).path();
        // With only /a present, /a/b/c leads from /a/b to /a. A failed query counts as no folder,
        // and the second test ends the climb at the root.
        while (!platform::isDirectory(parent).value_or(false) && parent != QFileInfo(parent).path())
            parent = QFileInfo(parent).path();
        if (platform::isDirectory(parent).value_or(false) && !folders.contains(parent))
            folders.append(parent);
    }
    return folders;
}

} // namespace

ApplicationFolderWatcher::ApplicationFolderWatcher(QObject *parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)), m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(defaultSettleDelayMs);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ApplicationFolderWatcher::changeSeen);
    connect(m_settle, &QTimer::timeout, this, [this] {
        // The task runs on after its object is gone. foldersChanged() does not wait for it, so a
        // receiver may run before the new folders are watched.
        [[maybe_unused]] QCoro::Task<> listing = watchFolders();
        Q_EMIT foldersChanged();
    });
}

void ApplicationFolderWatcher::start()
{
    [[maybe_unused]] QCoro::Task<> listing = watchFolders();
}

void ApplicationFolderWatcher::setSettleDelay(int milliseconds)
{
    m_settle->setInterval(milliseconds);
}

QStringList ApplicationFolderWatcher::watchedFolders() const
{
    return m_watcher->directories();
}

void ApplicationFolderWatcher::changeSeen()
{
    // Starting a running timer begins its wait anew: with 500 ms, changes at 0, 200 and 400 ms
    // give one signal at 900 ms.
    m_settle->start();
}

QCoro::Task<> ApplicationFolderWatcher::watchFolders()
{
    // The watcher may be destroyed during the wait, so no member is touched afterwards until this
    // is checked.
    const QPointer<ApplicationFolderWatcher> self(this);
    QCoro::Task<QStringList> listing = platform::runOn(platform::utilityPool(), [] { return foldersToWatch(); });
    const QStringList folders = co_await std::move(listing);
    if (!self)
        co_return;
    // QFileSystemWatcher drops a deleted folder by itself, so one created again is missing here
    // and gets added below.
    const QStringList watched = m_watcher->directories();
    QStringList gone;
    for (const QString &folder : watched) {
        if (!folders.contains(folder))
            gone.append(folder);
    }
    if (!gone.isEmpty())
        m_watcher->removePaths(gone);
    QStringList added;
    for (const QString &folder : folders) {
        if (!watched.contains(folder))
            added.append(folder);
    }
    if (!added.isEmpty())
        m_watcher->addPaths(added);
    Q_EMIT watching();
}

} // namespace kestrune
