#pragma once

#include <QSortFilterProxyModel>

namespace kestrune {

class AppListModel;

// What the sidebar shows of the catalogue: the rows whose name or identifier holds the search
// text (case and accents ignored), in the catalogue's own order or by size. The catalogue itself
// is never reordered or filtered; only this view of it is.
class AppListProxyModel final : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    enum class SortOrder { byName, bySize };

    explicit AppListProxyModel(AppListModel *source, QObject *parent = nullptr);

    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(SortOrder order);

    // The text as the search compares it: case folded, accents and other marks removed.
    static QString foldedForSearch(const QString &text);

Q_SIGNALS:
    void searchTextChanged();
    void sortOrderChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    AppListModel *m_source;
    QString m_searchText;
    QString m_foldedSearch;
    SortOrder m_sortOrder = SortOrder::byName;
};

} // namespace kestrune
