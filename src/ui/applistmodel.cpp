/*
 * Holds a private copy of the catalogue's records and serves them to Qt views. When the catalogue
 * reports a change, follow() turns the difference between the old copy and the new list into row
 * removals, insertions and updates, or into a reset. Drawing a row queues its icon, a zero-delay
 * timer decodes it and dataChanged asks for the redraw. The path-to-row map is rebuilt lazily, so
 * whatever moves rows must mark it stale before the views are told.
 */
#include "ui/applistmodel.h"

#include "catalogue/applistviewmodel.h"
#include "catalogue/sizetext.h"
#include "platform/bundleicon.h"
#include "platform/localeservice.h"

#include <QElapsedTimer>
#include <QIcon>

using namespace Qt::StringLiterals;

namespace kestrune {

AppListModel::AppListModel(AppListViewModel *viewModel, QObject *parent)
    : QAbstractListModel(parent), m_viewModel(viewModel), m_decodeTimer(new QTimer(this))
{
    // Single shot at interval 0: the timeout comes on a later turn of the event loop, and starting
    // the timer again while it waits still gives one timeout.
    m_decodeTimer->setSingleShot(true);
    m_decodeTimer->setInterval(0);
    connect(m_decodeTimer, &QTimer::timeout, this, &AppListModel::decodePendingIcons);
    connect(viewModel, &AppListViewModel::appsChanged, this, &AppListModel::follow);
    connect(viewModel, &AppListViewModel::appSizeChanged, this, &AppListModel::sizeChanged);
    if (viewModel)
        m_apps = viewModel->apps();
}

int AppListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_apps.size());
}

// Refuses indexes of another model, so an index from the proxy has to be mapped to the source
// first. The pointer leads into m_apps and must not be kept across a change of the list.
const InstalledApp *AppListModel::app(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.column() != 0)
        return nullptr;
    if (index.row() < 0 || index.row() >= m_apps.size())
        return nullptr;
    return &m_apps.at(index.row());
}

int AppListModel::row(const QString &path) const
{
    // Rebuilt on the first lookup after rows moved, not at each move. If a path occurs twice the
    // first row wins, the same rule as in follow().
    if (m_rowsStale) {
        m_rows.clear();
        m_rows.reserve(m_apps.size());
        for (qsizetype index = 0; index < m_apps.size(); ++index) {
            if (!m_rows.contains(m_apps.at(index).path))
                m_rows.insert(m_apps.at(index).path, int(index));
        }
        m_rowsStale = false;
    }
    return m_rows.value(path, -1);
}

QVariant AppListModel::data(const QModelIndex &index, int role) const
{
    const InstalledApp *record = app(index);
    if (!record)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return record->name;
    case Qt::AccessibleDescriptionRole: {
        // The version and the size, as the row shows them beside the name.
        QStringList parts;
        if (record->version)
            parts.append(*record->version);
        if (record->bundleSizeBytes)
            parts.append(sizeText(*record->bundleSizeBytes, platform::LocaleService::instance().locale()));
        return parts.join(u", "_s);
    }
    case Qt::ToolTipRole:
    case PathRole:
        return record->path;
    case Qt::DecorationRole:
        if (!record->icon)
            return platform::BundleIcon::genericIcon();
        if (isDecoded(record->icon))
            return record->icon->icon();
        // The queue holds an icon once, however often its row is painted before the timer fires.
        if (!m_queued.contains(record->icon.get())) {
            m_queued.insert(record->icon.get());
            m_pending.append({record->icon, record->icon.get(), record->path});
            m_decodeTimer->start();
        }
        return QIcon();
    case VersionRole:
        return record->version ? QVariant(*record->version) : QVariant();
    case SizeRole:
        return record->bundleSizeBytes ? QVariant(*record->bundleSizeBytes) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> AppListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(PathRole, "path");
    names.insert(VersionRole, "version");
    names.insert(SizeRole, "bundleSizeBytes");
    return names;
}

namespace {

std::optional<QString> iconFileName(const InstalledApp &app)
{
    return app.icon ? app.icon->iconFileName() : std::nullopt;
}

// Icons are compared by file name and not by pointer, so a fresh BundleIcon object for the same
// file does not count as a change.
bool showsSame(const InstalledApp &a, const InstalledApp &b)
{
    return a.path == b.path && a.name == b.name && a.bundleIdentifier == b.bundleIdentifier && a.version == b.version
        && a.bundleSizeBytes == b.bundleSizeBytes && iconFileName(a) == iconFileName(b);
}

} // namespace

void AppListModel::follow()
{
    const QList<InstalledApp> next = m_viewModel ? m_viewModel->apps() : QList<InstalledApp>();
    QHash<QString, qsizetype> nextRows;
    nextRows.reserve(next.size());
    for (qsizetype index = 0; index < next.size(); ++index) {
        if (!nextRows.contains(next.at(index).path))
            nextRows.insert(next.at(index).path, index);
    }

    // The rows that went, from the bottom up, each run of neighbours at once.
    for (qsizetype last = m_apps.size() - 1; last >= 0; --last) {
        // Going upwards leaves the rows still to be checked at their old numbers. With A, X, Y, B
        // where X and Y went, last is 2, first becomes 1, and one call removes rows 1 to 2.
        if (nextRows.contains(m_apps.at(last).path))
            continue;
        qsizetype first = last;
        while (first > 0 && !nextRows.contains(m_apps.at(first - 1).path))
            --first;
        removeRows(int(first), int(last));
        last = first;
    }

    // The rows kept must come in the new order; otherwise (a renamed record moved, or the list
    // names a path twice) the views are told the whole list is new.
    bool sameOrder = nextRows.size() == next.size();
    // Positions in the new list must rise strictly: kept rows A and B found at 0 and 2 pass, found
    // at 2 and 0 they force a reset.
    for (qsizetype index = 1; sameOrder && index < m_apps.size(); ++index)
        sameOrder = nextRows.value(m_apps.at(index - 1).path) < nextRows.value(m_apps.at(index).path);
    if (!sameOrder) {
        beginResetModel();
        m_apps = next;
        m_rowsStale = true;
        endResetModel();
        dropGoneIcons();
        return;
    }

    // The new rows, each run of neighbours at once, and the kept rows whose record changed.
    qsizetype row = 0;
    while (row < next.size()) {
        if (row < m_apps.size() && m_apps.at(row).path == next.at(row).path) {
            // A record that shows the same keeps the old one and its decoded icon.
            if (!showsSame(m_apps.at(row), next.at(row))) {
                m_apps[row] = next.at(row);
                const QModelIndex at = index(int(row));
                Q_EMIT dataChanged(at, at);
            }
            ++row;
            continue;
        }
        // Up to the next kept row, or to the end.
        const qsizetype end = row < m_apps.size() ? nextRows.value(m_apps.at(row).path) : next.size();
        beginInsertRows({}, int(row), int(end - 1));
        const QList<InstalledApp> below = m_apps.sliced(row);
        m_apps.remove(row, m_apps.size() - row);
        m_apps.append(next.sliced(row, end - row));
        m_apps.append(below);
        // Set before endInsertRows(), because its listeners look rows up by path at once, as
        // AppListView::showSelection() does.
        m_rowsStale = true;
        endInsertRows();
        row = end;
    }
    dropGoneIcons();
}

void AppListModel::removeRows(int first, int last)
{
    beginRemoveRows({}, first, last);
    m_apps.remove(first, last - first + 1);
    m_rowsStale = true;
    endRemoveRows();
}

void AppListModel::dropGoneIcons()
{
    // Icons of records that are gone need no decoding, and their addresses may be taken again.
    m_pending.removeIf([this](const PendingIcon &pending) {
        if (!pending.icon.expired())
            return false;
        // A key left here would keep a later icon at the same address from being queued.
        m_queued.remove(pending.key);
        return true;
    });
    m_decoded.removeIf([](const auto &entry) { return entry.value().expired(); });
}

bool AppListModel::isDecoded(const std::shared_ptr<const platform::BundleIcon> &icon) const
{
    const auto found = m_decoded.constFind(icon.get());
    return found != m_decoded.cend() && found->lock() == icon;
}

void AppListModel::decodePendingIcons()
{
    QElapsedTimer spent;
    spent.start();
    // The time is checked between icons, so one slow icon can exceed the budget; the rest wait for
    // the next timeout.
    while (!m_pending.isEmpty() && spent.elapsed() < iconDecodingBudgetMs) {
        const PendingIcon next = m_pending.takeFirst();
        m_queued.remove(next.key);
        const std::shared_ptr<const platform::BundleIcon> icon = next.icon.lock();
        if (!icon)
            continue;
        icon->icon(); // decodes and keeps the picture
        m_decoded.insert(icon.get(), icon);
        // Looked up by path again, since the row may have moved or gone while the icon waited.
        const int changed = row(next.path);
        if (changed >= 0) {
            const QModelIndex at = index(changed);
            Q_EMIT dataChanged(at, at, {Qt::DecorationRole});
        }
    }
    if (!m_pending.isEmpty())
        m_decodeTimer->start();
}

// Copies just the size into the row's record, so name, icon and position stay untouched; a path
// that has no row is ignored.
void AppListModel::sizeChanged(const QString &path)
{
    const int changed = row(path);
    if (changed < 0 || !m_viewModel)
        return;
    const std::optional<InstalledApp> measured = m_viewModel->app(path);
    if (!measured)
        return;
    m_apps[changed].bundleSizeBytes = measured->bundleSizeBytes;
    const QModelIndex at = index(changed);
    Q_EMIT dataChanged(at, at, {SizeRole});
}

} // namespace kestrune
