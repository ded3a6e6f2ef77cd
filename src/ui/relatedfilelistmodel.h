#pragma once

#include "catalogue/installedapp.h"
#include "discovery/relatedfile.h"
#include "ui/appbundlerow.h"

#include <functional>
#include <optional>

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

namespace kestrune {

class OrphanViewModel;
class UninstallViewModel;

// The rows of a list of related items as a Qt item model. Over an uninstall model it has two
// sections: the "Application" header with the bundle's row, then the "Related Files" header with
// one row per item (or one row with the empty text). Over a leftovers model it has the item rows
// alone. Ticking an item row (Qt::CheckStateRole) writes the tick straight into the owning model;
// items that cannot be read have no check state and cannot be ticked.
class RelatedFileListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class RowType { sectionHeader, appBundle, file, emptyFiles };

    enum Role {
        RowTypeRole = Qt::UserRole + 1, // RowType as int
        PathRole, // the item's or the bundle's path
        SizeRole, // qint64; invalid while unknown
        SymbolRole, // the kind's symbol name (item rows)
        KindRole, // RelatedFile::Kind as int (item rows)
        RestrictedRole, // bool: the item could not be read
        RequiresAdminRole, // bool: the item needs administrator rights
        FuzzyMatchRole, // bool: matched by a loose rule
        WillBeRemovedRole, // bool: the bundle goes with the uninstall (bundle row)
    };

    explicit RelatedFileListModel(UninstallViewModel *viewModel, QObject *parent = nullptr);
    explicit RelatedFileListModel(OrphanViewModel *viewModel, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    RowType rowType(int row) const;
    // The item shown in a row; nothing for headers, the bundle row and the empty row.
    const RelatedFile *file(const QModelIndex &index) const;
    // The row of an item, found by its id; -1 when it is not listed.
    int row(const QString &id) const;
    // The row of the bundle; -1 over a leftovers model.
    int appBundleRow() const;
    // The bundle's row as shown; nothing over a leftovers model.
    std::optional<AppBundleRow> appBundle() const;

    // Tells the views that every text changed (the interface language did).
    void retranslate();

private:
    void resetFiles();
    void fileChanged(int fileIndex);
    void appChanged();
    int firstFileRow() const;
    bool isRow(const QModelIndex &index) const;

    std::function<QList<RelatedFile>()> m_readFiles;
    std::function<void(const QString &id, bool selected)> m_writeSelection;
    QPointer<UninstallViewModel> m_uninstall;
    bool m_hasSections;
    // Copies of what is shown, replaced only between the model's own change notifications.
    QList<RelatedFile> m_files;
    InstalledApp m_app;
    bool m_willRemoveApp = false;
};

} // namespace kestrune
