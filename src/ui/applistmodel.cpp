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
    m_decodeTimer->setSingleShot(true);
    m_decodeTimer->setInterval(0);
    connect(m_decodeTimer, &QTimer::timeout, this, &AppListModel::decodePendingIcons);
    connect(viewModel, &AppListViewModel::appsChanged, this, &AppListModel::reset);
    connect(viewModel, &AppListViewModel::appSizeChanged, this, &AppListModel::sizeChanged);
    reset();
}

int AppListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_viewModel)
        return 0;
    return int(m_viewModel->apps().size());
}

const InstalledApp *AppListModel::app(const QModelIndex &index) const
{
    if (!m_viewModel || !index.isValid() || index.model() != this || index.column() != 0)
        return nullptr;
    const QList<InstalledApp> &apps = m_viewModel->apps();
    if (index.row() < 0 || index.row() >= apps.size())
        return nullptr;
    return &apps.at(index.row());
}

int AppListModel::row(const QString &path) const
{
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
        if (!m_queued.contains(record->icon.get())) {
            m_queued.insert(record->icon.get());
            m_pending.append({record->icon, record->path});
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

void AppListModel::reset()
{
    beginResetModel();
    m_rows.clear();
    // Icons of records that are gone need no decoding; decoded ones of records kept stay known.
    m_pending.clear();
    m_queued.clear();
    m_decoded.removeIf([](const auto &entry) { return entry.value().expired(); });
    if (m_viewModel) {
        const QList<InstalledApp> &apps = m_viewModel->apps();
        m_rows.reserve(apps.size());
        for (qsizetype index = 0; index < apps.size(); ++index) {
            if (!m_rows.contains(apps.at(index).path))
                m_rows.insert(apps.at(index).path, int(index));
        }
    }
    endResetModel();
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
    while (!m_pending.isEmpty() && spent.elapsed() < iconDecodingBudgetMs) {
        const PendingIcon next = m_pending.takeFirst();
        const std::shared_ptr<const platform::BundleIcon> icon = next.icon.lock();
        if (!icon)
            continue;
        m_queued.remove(icon.get());
        icon->icon(); // decodes and keeps the picture
        m_decoded.insert(icon.get(), icon);
        const int changed = row(next.path);
        if (changed >= 0) {
            const QModelIndex at = index(changed);
            Q_EMIT dataChanged(at, at, {Qt::DecorationRole});
        }
    }
    if (!m_pending.isEmpty())
        m_decodeTimer->start();
}

void AppListModel::sizeChanged(const QString &path)
{
    const int changed = row(path);
    if (changed < 0)
        return;
    const QModelIndex at = index(changed);
    Q_EMIT dataChanged(at, at, {SizeRole});
}

} // namespace kestrune
