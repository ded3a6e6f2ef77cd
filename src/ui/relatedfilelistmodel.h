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
// grouped under the name of the application that left them (the identifier read from the item's
// name), each group behind a header with its count and a tick for the whole group, the largest
// group first. Ticking an item row (Qt::CheckStateRole) writes the tick straight into the owning model;
// items that cannot be read have no check state and cannot be ticked.
class RelatedFileListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class RowType { sectionHeader, appBundle, file, emptyFiles, groupHeader };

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
        GroupCountRole, // int: the items of a group (group header)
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

    // Ticks or unticks every item that can be ticked.
    void setAllSelected(bool selected);
    // Whether any item can be ticked (restricted ones cannot).
    bool hasSelectableFiles() const;

    // The group of an item of a leftovers list: the identifier its name reads as (or the name
    // itself), and what the group's header shows.
    static QString groupName(const RelatedFile &file);

    // Tells the views that every text changed (the interface language did).
    void retranslate();

private:
    struct Group
    {
        QString name;
        QList<int> files; // indexes into m_files, in list order
        qint64 bytes = 0;
    };
    struct Row
    {
        RowType type;
        int index; // into m_files or m_groups
    };

    void rebuildRows();
    Qt::CheckState groupState(const Group &group) const;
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
    // Leftovers only: the groups and the rows they make, rebuilt with m_files.
    QList<Group> m_groups;
    QList<Row> m_rows;
    QList<int> m_rowOfFile;
    QList<int> m_groupOfFile;
};

} // namespace kestrune
