/*
 * Filters and orders the model's rows for the list without touching the model itself. The setters
 * store the new choice, have the base class filter or sort again where needed, and emit their
 * signal last, so that a listener already finds the new rows.
 */
#include "ui/applistproxymodel.h"

#include "catalogue/installedapp.h"
#include "ui/applistmodel.h"

using namespace Qt::StringLiterals;

namespace kestrune {

AppListProxyModel::AppListProxyModel(AppListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), m_source(source)
{
    setSourceModel(source);
    setDynamicSortFilter(true);
    // Sorting is always on; by name it keeps the catalogue's order (see lessThan).
    sort(0, Qt::AscendingOrder);
}

QString AppListProxyModel::foldedForSearch(const QString &text)
{
    // Decomposition splits an accented letter into letter and mark, and the marks are dropped
    // below: "Élan" becomes "elan", and so does "ELAN".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            continue;
        default:
            folded.append(c);
        }
    }
    return folded.toCaseFolded();
}

void AppListProxyModel::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    const QString folded = foldedForSearch(text.trimmed());
    // Going from "mail" to "Mail " changes the stored text but not the folded one, so the rows are
    // not filtered again.
    if (folded != m_foldedSearch) {
        m_foldedSearch = folded;
        invalidateFilter();
    }
    Q_EMIT searchTextChanged();
}

void AppListProxyModel::setSortOrder(SortOrder order)
{
    if (m_sortOrder == order)
        return;
    m_sortOrder = order;
    invalidate();
    Q_EMIT sortOrderChanged();
}

bool AppListProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_foldedSearch.isEmpty())
        return true;
    const InstalledApp *app = m_source->app(m_source->index(sourceRow, 0, sourceParent));
    if (!app)
        return false;
    if (foldedForSearch(app->name).contains(m_foldedSearch))
        return true;
    return app->bundleIdentifier && foldedForSearch(*app->bundleIdentifier).contains(m_foldedSearch);
}

bool AppListProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Returning true puts left above right: sizes 5, none and 20 come out as 20, 5, none.
    if (m_sortOrder == SortOrder::bySize) {
        const QVariant leftSize = left.data(AppListModel::SizeRole);
        const QVariant rightSize = right.data(AppListModel::SizeRole);
        // Largest first, unmeasured last; equal sizes keep the catalogue's order.
        if (leftSize.isValid() != rightSize.isValid())
            return leftSize.isValid();
        if (leftSize.isValid() && leftSize.toLongLong() != rightSize.toLongLong())
            return leftSize.toLongLong() > rightSize.toLongLong();
    }
    // Two rows of the source never share a number, so ties have a fixed outcome.
    return left.row() < right.row();
}

} // namespace kestrune
