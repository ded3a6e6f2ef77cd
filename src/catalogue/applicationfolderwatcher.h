#pragma once

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

class QFileSystemWatcher;
class QTimer;

namespace kestrune {

// Watches the folders the catalogue scan lists and tells, once things have settled, that their
// contents changed: a bundle was added, removed or renamed there, or a folder came or went. The
// watched folders are listed again after every change, off the UI thread.
class ApplicationFolderWatcher final : public QObject
{
    Q_OBJECT

public:
    // How long the folders must stay quiet before a change is told; a copy of a bundle makes many.
    static constexpr int defaultSettleDelayMs = 500;

    explicit ApplicationFolderWatcher(QObject *parent = nullptr);

    // Lists the folders and starts watching them; foldersChanged() follows a change seen after this.
    void start();
    void setSettleDelay(int milliseconds);
    QStringList watchedFolders() const;

Q_SIGNALS:
    void foldersChanged();
    // The folders have been listed (again) and are being watched.
    void watching();

private:
    QCoro::Task<> watchFolders();
    void changeSeen();

    QFileSystemWatcher *m_watcher;
    QTimer *m_settle;
};

} // namespace kestrune
