#pragma once

#include "catalogue/installedapp.h"
#include "catalogue/installedidentifiers.h"
#include "discovery/relatedfile.h"
#include "removal/removalresult.h"

#include <chrono>
#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QProperty>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrune {

// The state of uninstalling one application: its related items with the user's ticks, the bundle's
// owner and running state, and the two long operations of the detail screen, the search and the
// uninstall itself. Lives on the UI thread; observers hear of a field only when it really changes.
class UninstallViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool isZapping READ isZapping NOTIFY isZappingChanged)
    Q_PROPERTY(bool isAppProtected READ isAppProtected NOTIFY isAppProtectedChanged)
    Q_PROPERTY(bool isAppRunning READ isAppRunning NOTIFY isAppRunningChanged)
    Q_PROPERTY(bool isWaitingForQuit READ isWaitingForQuit NOTIFY isWaitingForQuitChanged)

public:
    // How long a running application is given to quit before the user is told it did not.
    static constexpr std::chrono::milliseconds quitTimeout {std::chrono::seconds(8)};

    // How quitRunningInstances() ends the running instances: asking them (they may refuse), or
    // ending them at once, which only the user's explicit choice after a refusal may ask for.
    enum class QuitRequest { ask, force };

    // The counts of one uninstall; the bundle counts as one item.
    struct ZapSummary
    {
        int succeeded = 0;
        int failed = 0;
        bool appRemoved = false;
        int launchAgentBootoutFailures = 0; // agents whose unloading failed; their files were still moved
        // The bundle first, then every ticked readable item in list order: moved, failed (with the
        // reason), or skipped because the bundle did not move.
        QList<RemovalResult> results {};
        // The removal history's record of what moved, for putting it back; nothing when nothing
        // moved or the history could not be written.
        std::optional<QString> historyId {};

        friend bool operator==(const ZapSummary &, const ZapSummary &) = default;
    };

    explicit UninstallViewModel(InstalledApp app, QObject *parent = nullptr);

    const InstalledApp &app() const { return m_app; }
    // A record with another path replaces the application; one with the same path is the same
    // application and changes nothing.
    void setApp(const InstalledApp &app);
    // The bundle's size as the host measured it, written into the record in place.
    void setBundleSizeBytes(std::optional<qint64> bytes);

    const QList<RelatedFile> &relatedFiles() const { return m_relatedFiles; }
    // Replaces the whole list (what scan() does with the finder's result).
    void setRelatedFiles(const QList<RelatedFile> &files);
    // Ticks or unticks the item with that id; false when no item has it.
    bool setSelected(const QString &id, bool selected);

    bool isScanning() const { return m_isScanning.value(); }
    bool isZapping() const { return m_isZapping.value(); }
    bool isAppProtected() const { return m_isAppProtected.value(); }
    bool isAppRunning() const { return m_isAppRunning.value(); }
    // True while quitRunningInstances() waits for the instances to go.
    bool isWaitingForQuit() const { return m_isWaitingForQuit.value(); }

    // The ticked items that can be read, in list order, each path once. Unreadable items are never
    // removed, whatever their tick says.
    QList<RelatedFile> selectedFiles() const;
    // The sizes of selectedFiles(); an unknown size counts as 0.
    qint64 selectedBytes() const;
    // False for the running program's own bundle and for bundles under "/System/".
    bool canRemoveApp() const;

    // The catalogue's last reading of the installed identifiers: the search takes them while the
    // application folders still look as they did, and walks the folders itself otherwise.
    void setInstalledIdentifiers(std::shared_ptr<const InstalledIdentifiers> identifiers)
    {
        m_installedIdentifiers = std::move(identifiers);
    }

    // Reads the bundle's owner and running state, then replaces the items by the finder's result.
    QCoro::Task<> scan();
    // Moves the bundle, then the ticked items (unloading their launch agents first), to the Trash.
    // Never fails: every outcome is in the summary, with one result per item.
    QCoro::Task<ZapSummary> zap();
    void refreshRunningState();
    // The step before an uninstall of a running application: asks its instances to quit and waits up
    // to quitTimeout (or ends them and waits up to RunningAppService::forceQuitTimeout), then reads
    // the running state again. True when no instance is left.
    QCoro::Task<bool> quitRunningInstances(QuitRequest request = QuitRequest::ask);

Q_SIGNALS:
    void appChanged();
    void relatedFilesChanged();
    // One item's tick changed; `row` is its index in relatedFiles().
    void relatedFileChanged(int row);
    void isScanningChanged();
    void isZappingChanged();
    void isAppProtectedChanged();
    void isAppRunningChanged();
    void isWaitingForQuitChanged();

private:
    InstalledApp m_app;
    QList<RelatedFile> m_relatedFiles;
    Q_OBJECT_BINDABLE_PROPERTY(UninstallViewModel, bool, m_isScanning, &UninstallViewModel::isScanningChanged)
    Q_OBJECT_BINDABLE_PROPERTY(UninstallViewModel, bool, m_isZapping, &UninstallViewModel::isZappingChanged)
    Q_OBJECT_BINDABLE_PROPERTY(UninstallViewModel, bool, m_isAppProtected, &UninstallViewModel::isAppProtectedChanged)
    Q_OBJECT_BINDABLE_PROPERTY(UninstallViewModel, bool, m_isAppRunning, &UninstallViewModel::isAppRunningChanged)
    Q_OBJECT_BINDABLE_PROPERTY(UninstallViewModel, bool, m_isWaitingForQuit,
                               &UninstallViewModel::isWaitingForQuitChanged)
    std::shared_ptr<const InstalledIdentifiers> m_installedIdentifiers;
};

} // namespace kestrune
