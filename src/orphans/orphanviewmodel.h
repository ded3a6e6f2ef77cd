#pragma once

#include "discovery/relatedfile.h"
#include "removal/removalresult.h"

#include <optional>

#include <QList>
#include <QObject>
#include <QProperty>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrune {

// The leftovers screen's state: what the last search found, less what has been moved since, with
// the user's ticks. Lives on the UI thread; observers hear of a field only when it really changes.
class OrphanViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool isZapping READ isZapping NOTIFY isZappingChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)

public:
    // The counts of one clean-up.
    struct Summary
    {
        int succeeded = 0; // moved to the Trash
        int failed = 0; // still in place
        // One per ticked item, in list order: moved, or failed with the reason.
        QList<RemovalResult> results {};
        // The removal history's record of what moved; nothing when nothing moved.
        std::optional<QString> historyId {};

        friend bool operator==(const Summary &, const Summary &) = default;
    };

    explicit OrphanViewModel(QObject *parent = nullptr);

    const QList<RelatedFile> &files() const { return m_files; }
    bool isScanning() const { return m_isScanning.value(); }
    bool isZapping() const { return m_isZapping.value(); }
    bool hasScanned() const { return m_hasScanned.value(); }

    // Ticks or unticks the item with that id; false when no item has it.
    bool setSelected(const QString &id, bool selected);
    // The ticked items, in list order.
    QList<RelatedFile> selectedFiles() const;
    // The sizes of selectedFiles(); an unknown size counts as 0.
    qint64 selectedBytes() const;

    // Takes items found some other way (those of an application the user trashed elsewhere) as if
    // a search had found them.
    void showFound(QList<RelatedFile> files);

    // Replaces the list by what the leftovers search finds; the search runs off the UI thread.
    QCoro::Task<> scan();
    // Moves the ticked items to the Trash one after another, in list order, unloading a labelled
    // launch agent first; moved items leave the list, the others stay ticked. Never fails.
    QCoro::Task<Summary> zap();

Q_SIGNALS:
    // The list was replaced, or moved items left it.
    void filesChanged();
    // One item's tick changed; `row` is its index in files().
    void fileChanged(int row);
    void isScanningChanged();
    void isZappingChanged();
    void hasScannedChanged();

private:
    void setFiles(QList<RelatedFile> files);

    QList<RelatedFile> m_files;
    // A write of the value already held emits nothing.
    Q_OBJECT_BINDABLE_PROPERTY(OrphanViewModel, bool, m_isScanning, &OrphanViewModel::isScanningChanged)
    Q_OBJECT_BINDABLE_PROPERTY(OrphanViewModel, bool, m_isZapping, &OrphanViewModel::isZappingChanged)
    Q_OBJECT_BINDABLE_PROPERTY(OrphanViewModel, bool, m_hasScanned, &OrphanViewModel::hasScannedChanged)
};

} // namespace kestrune
