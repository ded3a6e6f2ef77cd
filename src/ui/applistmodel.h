#pragma once

#include "catalogue/installedapp.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>

namespace kestrune {

class AppListViewModel;

namespace platform {
class BundleIcon;
}

// The catalogue of one window as a Qt item model: one row per record, in the catalogue's order.
// The model keeps its own copy of the list and follows each change of the catalogue with the
// rows removed, inserted or changed, so that views keep their selection, scroll and decoded icons;
// only a change of order resets it.
// Icons are decoded only for rows that are drawn, and never inside a paint: a row asking for an
// icon that is not decoded yet gets none at first, the icon is decoded on a later turn of the event
// loop (a few at a time, so a screenful of new rows cannot stall the window) and the row is redrawn.
class AppListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole + 1, // the record's id, also the row's selection tag
        VersionRole, // the version text, invalid when the record has none
        SizeRole, // the bundle size in bytes (qint64), invalid until measured
    };

    explicit AppListModel(AppListViewModel *viewModel, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The record of a row; nothing for an index outside the list.
    const InstalledApp *app(const QModelIndex &index) const;
    // The row of a path, or -1.
    int row(const QString &path) const;

    // How long one turn of the event loop may spend decoding icons.
    static constexpr int iconDecodingBudgetMs = 8;

private:
    struct PendingIcon
    {
        std::weak_ptr<const platform::BundleIcon> icon;
        const platform::BundleIcon *key; // the icon's address, still known once it has gone
        QString path;
    };

    void follow();
    void removeRows(int first, int last);
    void dropGoneIcons();
    void sizeChanged(const QString &path);
    bool isDecoded(const std::shared_ptr<const platform::BundleIcon> &icon) const;
    void decodePendingIcons();

    QPointer<AppListViewModel> m_viewModel;
    QList<InstalledApp> m_apps; // the rows as the views have been told them
    mutable QHash<QString, int> m_rows; // path → row; paths are unique in the catalogue
    mutable bool m_rowsStale = true;
    // Icons this model has decoded, by address; the weak pointer tells a reused address apart.
    QHash<const platform::BundleIcon *, std::weak_ptr<const platform::BundleIcon>> m_decoded;
    mutable QList<PendingIcon> m_pending;
    mutable QSet<const platform::BundleIcon *> m_queued;
    QTimer *m_decodeTimer;
};

} // namespace kestrune
