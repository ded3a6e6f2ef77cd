/*
 * Presents related files as a flat list model in one of two layouts, chosen by the constructor.
 * For an UninstallViewModel the rows are fixed sections around the application and its files; for
 * an OrphanViewModel the files are grouped under headers. m_files is a snapshot that rows are
 * computed from, and it is refreshed by resetFiles or, for a single entry, fileChanged. Ticks
 * travel the other way: setData and setAllSelected write to the view model, and its signals bring
 * the change back into the snapshot.
 */
#include "ui/relatedfilelistmodel.h"

#include "base/localization.h"
#include "base/textformat.h"
#include "orphans/candidatekey.h"
#include "orphans/orphanviewmodel.h"
#include "platform/pathtext.h"
#include "removal/uninstallviewmodel.h"
#include "ui/appbundlerow.h"
#include "ui/kindpresentation.h"
#include "ui/relatedfilerow.h"

#include <QFileInfo>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

// Section headers, bundle row, section header; the item rows follow.
constexpr int sectionRowsBeforeFiles = 3;

} // namespace

// The closures hold the view model through a guarded pointer, so once it is gone reads give an
// empty list and writes do nothing. rebuildRows() is not needed here, as this layout derives its
// rows from the row number.
RelatedFileListModel::RelatedFileListModel(UninstallViewModel *viewModel, QObject *parent)
    : QAbstractListModel(parent), m_uninstall(viewModel), m_hasSections(true)
{
    const QPointer<UninstallViewModel> model(viewModel);
    m_readFiles = [model] { return model ? model->relatedFiles() : QList<RelatedFile> {}; };
    m_writeSelection = [model](const QString &id, bool selected) {
        if (model)
            model->setSelected(id, selected);
    };
    m_files = viewModel->relatedFiles();
    m_app = viewModel->app();
    m_willRemoveApp = viewModel->canRemoveApp();
    connect(viewModel, &UninstallViewModel::relatedFilesChanged, this, &RelatedFileListModel::resetFiles);
    connect(viewModel, &UninstallViewModel::relatedFileChanged, this, &RelatedFileListModel::fileChanged);
    connect(viewModel, &UninstallViewModel::appChanged, this, &RelatedFileListModel::appChanged);
}

// Unlike the other layout, this one looks rows up in m_rows, so they have to be built from the
// files already present before a view asks for them.
RelatedFileListModel::RelatedFileListModel(OrphanViewModel *viewModel, QObject *parent)
    : QAbstractListModel(parent), m_hasSections(false)
{
    const QPointer<OrphanViewModel> model(viewModel);
    m_readFiles = [model] { return model ? model->files() : QList<RelatedFile> {}; };
    m_writeSelection = [model](const QString &id, bool selected) {
        if (model)
            model->setSelected(id, selected);
    };
    m_files = viewModel->files();
    rebuildRows();
    connect(viewModel, &OrphanViewModel::filesChanged, this, &RelatedFileListModel::resetFiles);
    connect(viewModel, &OrphanViewModel::fileChanged, this, &RelatedFileListModel::fileChanged);
}

int RelatedFileListModel::firstFileRow() const
{
    return m_hasSections ? sectionRowsBeforeFiles : 0;
}

// With sections, an empty list still gives 3 + 1 = 4 rows, the last being the row that says so;
// five files give 8. The grouped layout has no such row and can be empty.
int RelatedFileListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (!m_hasSections)
        return int(m_rows.size());
    return sectionRowsBeforeFiles + int(m_files.isEmpty() ? 1 : m_files.size());
}

RelatedFileListModel::RowType RelatedFileListModel::rowType(int row) const
{
    // A row outside the list is reported as a file here, so callers check isRow() first.
    if (!m_hasSections)
        return row >= 0 && row < m_rows.size() ? m_rows.at(row).type : RowType::file;
    {
        if (row == 0 || row == 2)
            return RowType::sectionHeader;
        if (row == 1)
            return RowType::appBundle;
        if (m_files.isEmpty())
            return RowType::emptyFiles;
    }
    return RowType::file;
}

// The -1 of the grouped layout turns into an invalid index when passed to index().
int RelatedFileListModel::appBundleRow() const
{
    return m_hasSections ? 1 : -1;
}

std::optional<AppBundleRow> RelatedFileListModel::appBundle() const
{
    if (!m_hasSections)
        return std::nullopt;
    return AppBundleRow(m_app, m_willRemoveApp);
}

const RelatedFile *RelatedFileListModel::file(const QModelIndex &index) const
{
    if (!isRow(index))
        return nullptr;
    if (rowType(index.row()) != RowType::file)
        return nullptr;
    // With sections, row 5 is file 5 - 3 = 2. In the grouped layout the position comes from
    // m_rows. The pointer returned leads into m_files and must not be kept across a change or
    // reset of the model.
    const qsizetype at = m_hasSections ? index.row() - firstFileRow() : m_rows.at(index.row()).index;
    return at >= 0 && at < m_files.size() ? &m_files.at(at) : nullptr;
}

// Turns away indexes of other models, such as a proxy's, and stale ones whose row no longer
// exists. The lookups in m_rows and m_groups rely on this check.
bool RelatedFileListModel::isRow(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && !index.parent().isValid() && index.column() == 0
        && index.row() >= 0 && index.row() < rowCount();
}

// The id is compared without trailing slashes, so a folder path written with one still finds its
// row. The result is a row of the current layout, or -1 if no file matches.
int RelatedFileListModel::row(const QString &id) const
{
    const QString wanted = platform::withoutTrailingSlashes(id);
    for (qsizetype at = 0; at < m_files.size(); ++at) {
        if (m_files.at(at).id() == wanted)
            return m_hasSections ? firstFileRow() + int(at) : m_rowOfFile.value(at, -1);
    }
    return -1;
}

QVariant RelatedFileListModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const RowType type = rowType(index.row());
    if (role == RowTypeRole)
        return int(type);

    // File rows are the one type that leaves this switch; they are answered by the second switch
    // below, after the lookup of their item.
    switch (type) {
    case RowType::sectionHeader:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return localized(index.row() == 0 ? u"relatedfiles.section.app"_s : u"relatedfiles.section.files"_s);
        return {};
    case RowType::emptyFiles:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return localized(u"relatedfiles.empty.title"_s);
        return {};
    case RowType::appBundle: {
        const AppBundleRow bundle(m_app, m_willRemoveApp);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return bundle.title();
        case Qt::AccessibleDescriptionRole:
            return bundle.accessibleDescription();
        case Qt::ToolTipRole:
        case PathRole:
            return m_app.path;
        case SizeRole:
            // An unknown size is passed on as an invalid value, so a delegate can tell it from a
            // size of zero.
            return m_app.bundleSizeBytes ? QVariant::fromValue(*m_app.bundleSizeBytes) : QVariant();
        case SymbolRole:
            return bundle.markSymbol();
        case WillBeRemovedRole:
            return m_willRemoveApp;
        default:
            return {};
        }
    }
    case RowType::groupHeader: {
        // What `index` in m_rows refers to depends on the row's type: a position in m_groups for a
        // header, one in m_files for a file.
        const Group &group = m_groups.at(m_rows.at(index.row()).index);
        switch (role) {
        case Qt::DisplayRole:
            return group.name;
        case Qt::AccessibleTextRole:
            return group.files.size() == 1
                ? formatText(localized(u"orphans.group.singular"_s), {group.name})
                : formatText(localized(u"orphans.group.plural"_s), {group.name, int(group.files.size())});
        case GroupCountRole:
            return int(group.files.size());
        case SizeRole:
            return QVariant::fromValue(group.bytes);
        case Qt::CheckStateRole: {
            // A group made up of restricted files has no check state at all. setData() and flags()
            // ask for this role, so all three agree on whether the header can be ticked.
            const bool tickable = std::any_of(group.files.cbegin(), group.files.cend(),
                                              [this](int at) { return !m_files.at(at).isAccessRestricted; });
            return tickable ? QVariant(groupState(group)) : QVariant();
        }
        default:
            return {};
        }
    }
    case RowType::file:
        break;
    }

    const RelatedFile *item = file(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return localizedName(item->kind);
    case Qt::AccessibleDescriptionRole:
        return RelatedFileRow(*item).accessibleDescription();
    case Qt::ToolTipRole:
        return RelatedFileRow(*item).toolTipText();
    case PathRole:
        return item->path;
    case Qt::CheckStateRole:
        // No value rather than Unchecked, so that no check box is offered for a file that cannot
        // be selected.
        if (item->isAccessRestricted)
            return {};
        return item->isSelected ? Qt::Checked : Qt::Unchecked;
    case SizeRole:
        return item->sizeBytes ? QVariant::fromValue(*item->sizeBytes) : QVariant();
    case SymbolRole:
        return symbolName(item->kind);
    case KindRole:
        return int(item->kind);
    case RestrictedRole:
        return item->isAccessRestricted;
    case RequiresAdminRole:
        return item->requiresAdmin;
    case FuzzyMatchRole:
        return item->matchConfidence == RelatedFile::MatchConfidence::fuzzy;
    default:
        return {};
    }
}

bool RelatedFileListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole)
        return false;
    if (isRow(index) && rowType(index.row()) == RowType::groupHeader) {
        if (!data(index, Qt::CheckStateRole).isValid())
            return false;
        // Only Checked selects; a partial state passed in clears the group just as Unchecked does.
        const bool selected = value.value<Qt::CheckState>() == Qt::Checked;
        // The ids are gathered before the first write, because a write can come back through the
        // view model's signals and replace m_files and m_groups while the loop would still be
        // walking them.
        QStringList ids;
        for (const int at : m_groups.at(m_rows.at(index.row()).index).files) {
            if (!m_files.at(at).isAccessRestricted)
                ids.append(m_files.at(at).id());
        }
        for (const QString &id : std::as_const(ids))
            m_writeSelection(id, selected);
        return true;
    }
    const RelatedFile *item = file(index);
    // file() gives null for rows that are not files, so this also refuses ticks on section headers
    // and the application's row.
    if (!item || item->isAccessRestricted)
        return false;
    const bool selected = value.value<Qt::CheckState>() == Qt::Checked;
    // The owner tells this model (and every other observer) about the change.
    m_writeSelection(item->id(), selected);
    return true;
}

// No row is selectable in the item-view sense; selection here means the check state alone, and
// only rows that data() gives one are checkable.
Qt::ItemFlags RelatedFileListModel::flags(const QModelIndex &index) const
{
    if (!isRow(index))
        return Qt::NoItemFlags;
    switch (rowType(index.row())) {
    case RowType::sectionHeader:
    case RowType::emptyFiles:
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    case RowType::appBundle:
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    case RowType::groupHeader:
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
            | (data(index, Qt::CheckStateRole).isValid() ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
    case RowType::file:
        break;
    }
    const RelatedFile *item = file(index);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (item && !item->isAccessRestricted)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QHash<int, QByteArray> RelatedFileListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(RowTypeRole, "rowType");
    names.insert(PathRole, "path");
    names.insert(SizeRole, "sizeBytes");
    names.insert(SymbolRole, "symbolName");
    names.insert(KindRole, "kind");
    names.insert(RestrictedRole, "isAccessRestricted");
    names.insert(RequiresAdminRole, "requiresAdmin");
    names.insert(FuzzyMatchRole, "isFuzzyMatch");
    names.insert(WillBeRemovedRole, "willBeRemoved");
    names.insert(GroupCountRole, "groupCount");
    return names;
}

void RelatedFileListModel::retranslate()
{
    // The texts are looked up on each data() call, so it is enough to announce the rows as
    // changed. Leaving out the roles means that all of them may have changed. An empty list has no
    // first or last row to name.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

// The snapshot and the derived rows are replaced together inside the reset, so views do not see
// new files with old row positions.
void RelatedFileListModel::resetFiles()
{
    beginResetModel();
    m_files = m_readFiles();
    rebuildRows();
    endResetModel();
}

QString RelatedFileListModel::groupName(const RelatedFile &file)
{
    const QString name = RelatedFileRow::lastPathComponent(file.path);
    // Files whose names lead to the same candidate key share a group; a name without a key stands
    // for itself.
    return OrphanFinder::candidateKey(name).value_or(name);
}

// Derives the groups, the rows and both lookup lists from m_files, and has to run after each
// replacement of that list. With sections everything stays empty.
void RelatedFileListModel::rebuildRows()
{
    m_groups.clear();
    m_rows.clear();
    m_rowOfFile.clear();
    m_groupOfFile.clear();
    if (m_hasSections)
        return;
    QHash<QString, int> groupByKey;
    for (qsizetype at = 0; at < m_files.size(); ++at) {
        const RelatedFile &file = m_files.at(at);
        const QString name = groupName(file);
        // Identifiers are compared in lower case; the group keeps the spelling it was first seen in.
        const QString key = name.toLower();
        auto found = groupByKey.constFind(key);
        if (found == groupByKey.cend()) {
            found = groupByKey.insert(key, int(m_groups.size()));
            m_groups.append({name, {}, 0});
        }
        Group &group = m_groups[*found];
        group.files.append(int(at));
        // A file of unknown size adds nothing, so the group's total covers the known sizes only.
        group.bytes += file.sizeBytes.value_or(0);
    }
    QList<int> order(m_groups.size());
    std::iota(order.begin(), order.end(), 0);
    // Largest group first. The stable sort keeps groups of equal size in the order they were first
    // seen: totals 10, 40, 40 give the order 1, 2, 0. The positions in groupByKey are those before
    // sorting and must not be used from here on.
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return m_groups.at(a).bytes > m_groups.at(b).bytes; });
    QList<Group> sorted;
    sorted.reserve(m_groups.size());
    for (const int at : std::as_const(order))
        sorted.append(m_groups.at(at));
    m_groups = std::move(sorted);
    m_rowOfFile.fill(-1, m_files.size());
    m_groupOfFile.fill(-1, m_files.size());
    // If the first group holds files 0 and 2 and the second file 1, the rows are header, 0, 2,
    // header, 1. m_rowOfFile is then {1, 4, 2} and m_groupOfFile, which stores the header's row
    // and not the group's position, is {0, 3, 0}.
    for (qsizetype groupIndex = 0; groupIndex < m_groups.size(); ++groupIndex) {
        const int headerRow = int(m_rows.size());
        m_rows.append({RowType::groupHeader, int(groupIndex)});
        for (const int at : std::as_const(m_groups.at(groupIndex).files)) {
            m_rowOfFile[at] = int(m_rows.size());
            m_groupOfFile[at] = headerRow;
            m_rows.append({RowType::file, at});
        }
    }
}

// Restricted files are left out of both counts: with three files, one of them restricted, two
// ticks make the group Checked and one makes it PartiallyChecked. A group without tickable files
// comes out Unchecked, but data() does not ask in that case.
Qt::CheckState RelatedFileListModel::groupState(const Group &group) const
{
    int ticked = 0;
    int tickable = 0;
    for (const int at : group.files) {
        const RelatedFile &file = m_files.at(at);
        if (file.isAccessRestricted)
            continue;
        ++tickable;
        ticked += file.isSelected ? 1 : 0;
    }
    if (ticked == 0)
        return Qt::Unchecked;
    return ticked == tickable ? Qt::Checked : Qt::PartiallyChecked;
}

void RelatedFileListModel::setAllSelected(bool selected)
{
    // Collected first for the same reason as in setData(). Files already in the wanted state are
    // skipped, which spares the view model needless writes.
    QStringList ids;
    for (const RelatedFile &file : std::as_const(m_files)) {
        if (!file.isAccessRestricted && file.isSelected != selected)
            ids.append(file.id());
    }
    for (const QString &id : std::as_const(ids))
        m_writeSelection(id, selected);
}

bool RelatedFileListModel::hasSelectableFiles() const
{
    return std::any_of(m_files.cbegin(), m_files.cend(),
                       [](const RelatedFile &file) { return !file.isAccessRestricted; });
}

void RelatedFileListModel::fileChanged(int fileIndex)
{
    const QList<RelatedFile> current = m_readFiles();
    // `fileIndex` counts files in the view model's list, not rows. If the two lists differ in
    // length, or the index is out of range, a single-row update could hit the wrong file, so the
    // model starts over.
    if (current.size() != m_files.size() || fileIndex < 0 || fileIndex >= current.size()) {
        resetFiles();
        return;
    }
    // Has to come before the signals, since views answer them by reading data() again.
    m_files[fileIndex] = current.at(fileIndex);
    if (!m_hasSections) {
        const QModelIndex changed = index(m_rowOfFile.value(fileIndex, -1));
        const QModelIndex header = index(m_groupOfFile.value(fileIndex, -1));
        // The header's check state is computed from its files, so a tick on one of them can change
        // it too. Only the check state is announced; changes to sizes or grouping need
        // resetFiles().
        if (header.isValid())
            Q_EMIT dataChanged(header, header, {Qt::CheckStateRole});
        if (changed.isValid())
            Q_EMIT dataChanged(changed, changed, {Qt::CheckStateRole});
        return;
    }
    // With sections file 4 sits in row 3 + 4 = 7.
    const QModelIndex changed = index(firstFileRow() + fileIndex);
    Q_EMIT dataChanged(changed, changed, {Qt::CheckStateRole});
}

void RelatedFileListModel::appChanged()
{
    // Without an UninstallViewModel there is no application row to refresh.
    if (!m_uninstall)
        return;
    m_app = m_uninstall->app();
    m_willRemoveApp = m_uninstall->canRemoveApp();
    const QModelIndex changed = index(appBundleRow());
    // Announced for all roles, because the title, path, size and removal mark may each differ for
    // the new application.
    Q_EMIT dataChanged(changed, changed);
}

} // namespace kestrune
