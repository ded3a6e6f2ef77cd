/*
 * Shows one window's catalogue as a searchable, sortable list under a small tool row, and swaps
 * the list for a progress, empty or no-match page as the state asks. Records pass from the view
 * model through AppListModel and AppListProxyModel to the list view. The selection is a path set
 * from outside: user choices leave as selectionRequested, and setSelectedPath() brings the value
 * in, which is shown again when rows change. Two flags, m_showingSelection and m_rowsGoing, keep
 * the view's own selection changes from being reported as the user's.
 */
#include "ui/applistview.h"

#include "base/localization.h"
#include "catalogue/applistviewmodel.h"
#include "platform/desktop.h"
#include "ui/applistdelegate.h"
#include "ui/applistmodel.h"
#include "ui/applistproxymodel.h"
#include "ui/approw.h"
#include "ui/contentunavailableview.h"
#include "ui/dismiss.h"
#include "ui/orphanfilesview.h"
#include "ui/progressview.h"
#include "ui/sheetdialog.h"
#include "ui/symbols.h"
#include "ui/textstyles.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrune {

// Members are initialised in the order of their declaration, and several initialisers use earlier
// ones: the pages take m_stack, the proxy takes m_model, and the two sort actions take
// m_sortGroup, which also puts them into that group. The declarations must keep this order.
AppListView::AppListView(AppListViewModel *viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_toolBar(new QToolBar(this))
    , m_orphansAction(new QAction(this))
    , m_refreshAction(new QAction(this))
    , m_stack(new QStackedWidget(this))
    , m_progress(new ProgressView(u"applist.searching"_s, m_stack))
    , m_list(new QListView(m_stack))
    , m_placeholder(new ContentUnavailableView(u"applist.empty.title"_s, u"questionmark.app"_s,
                                               u"applist.empty.description"_s, m_stack))
    , m_noMatches(new ContentUnavailableView(u"applist.search.empty.title"_s, u"questionmark.app"_s,
                                             u"applist.search.empty.description"_s, m_stack))
    , m_model(new AppListModel(viewModel, this))
    , m_proxy(new AppListProxyModel(m_model, this))
    , m_search(new QLineEdit(this))
    , m_sortButton(new QToolButton(this))
    , m_sortMenu(new QMenu(this))
    , m_sortGroup(new QActionGroup(this))
    , m_sortByName(new QAction(m_sortGroup))
    , m_sortBySize(new QAction(m_sortGroup))
    , m_findAction(new QAction(this))
    , m_delegate(new AppListDelegate(this))
    , m_spinnerTimer(new QTimer(this))
{
    setObjectName(u"appList"_s);
    setWindowTitle(title);

    // The sidebar's buttons sit in a tool row over the sidebar column, as the sidebar's toolbar
    // items do on the Mac; they belong to this view and act on this window's catalogue only.
    m_toolBar->setObjectName(u"sidebarToolBar"_s);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_orphansAction->setObjectName(u"orphansButton"_s);
    m_refreshAction->setObjectName(u"refreshButton"_s);
    tintIcons();
    m_toolBar->addAction(m_orphansAction);
    auto *gap = new QWidget(m_toolBar);
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar->addWidget(gap);
    m_toolBar->addAction(m_refreshAction);
    // The tool row's buttons are reached by Tab like any other button; the menu carries the same
    // actions with their shortcuts.
    for (QAction *action : {m_orphansAction, m_refreshAction}) {
        // The button exists only once its action has been added to the tool bar, so this has to
        // follow the addAction() calls.
        if (QWidget *button = m_toolBar->widgetForAction(action))
            button->setFocusPolicy(Qt::TabFocus);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    m_orphansAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_refreshAction->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    connect(m_orphansAction, &QAction::triggered, this, [this] { setShowingOrphans(true); });
    connect(m_refreshAction, &QAction::triggered, this, &AppListView::startRefresh);

    m_progress->setObjectName(u"progress"_s);
    m_placeholder->setObjectName(u"placeholder"_s);
    m_list->setObjectName(u"list"_s);
    m_noMatches->setObjectName(u"noMatches"_s);
    // Rows that go (the catalogue dropped them, or the search hides them) move or clear the view's
    // selection on the way out; that is not the user's choice. Connected before the list view's
    // own handlers, so that this runs first; the selection is shown again once they are gone.
    connect(m_proxy, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_rowsGoing = true; });
    m_list->setModel(m_proxy);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &AppListView::showRowMenu);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets the view measure one row for all of them, which holds because
    // AppListDelegate::sizeHint() ignores the index.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setTextElideMode(Qt::ElideRight);
    m_stack->addWidget(m_progress);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_noMatches);

    // The search row: the field filters as the user types, Escape empties it; the sort menu beside it.
    m_search->setObjectName(u"searchField"_s);
    m_search->setClearButtonEnabled(true);
    m_search->installEventFilter(this);
    // Fires for clear() as well as for typing, so Escape and the clear button reset the filter by
    // the same path.
    connect(m_search, &QLineEdit::textChanged, m_proxy, &AppListProxyModel::setSearchText);
    // The proxy emits this after it has filtered, so updateContent() counts the rows left by the
    // new text.
    connect(m_proxy, &AppListProxyModel::searchTextChanged, this, &AppListView::updateContent);
    m_findAction->setObjectName(u"findAction"_s);
    m_findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    m_findAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_findAction, &QAction::triggered, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    // The find action is put in no menu or tool bar here; adding it to the widget is what makes
    // its shortcut work.
    addAction(m_findAction);
    m_sortByName->setObjectName(u"sortByName"_s);
    m_sortBySize->setObjectName(u"sortBySize"_s);
    m_sortByName->setCheckable(true);
    m_sortBySize->setCheckable(true);
    m_sortByName->setChecked(true);
    m_sortGroup->setExclusive(true);
    m_sortMenu->addActions({m_sortByName, m_sortBySize});
    connect(m_sortByName, &QAction::triggered, this,
            [this] { m_proxy->setSortOrder(AppListProxyModel::SortOrder::byName); });
    connect(m_sortBySize, &QAction::triggered, this,
            [this] { m_proxy->setSortOrder(AppListProxyModel::SortOrder::bySize); });
    m_sortButton->setObjectName(u"sortButton"_s);
    m_sortButton->setMenu(m_sortMenu);
    m_sortButton->setPopupMode(QToolButton::InstantPopup);
    m_sortButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_sortButton->setAutoRaise(true);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 4, 8, 4);
    searchRow->setSpacing(4);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_sortButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addLayout(searchRow);
    layout->addWidget(m_stack, 1);

    // setModel() gives the list a new selection model, so this connection must come after it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AppListView::userSelectionChanged);
    // A replaced list loses the view's selection; the bound value still names the row to select.
    connect(m_model, &QAbstractItemModel::modelReset, this, &AppListView::showSelection);
    // Rows the search had hidden come back; the selected one among them is shown selected again.
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &AppListView::showSelection);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, [this] {
        m_rowsGoing = false;
        showSelection();
    });
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &AppListView::showSelection);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &AppListView::showSelection);
    if (m_viewModel) {
        connect(m_viewModel, &AppListViewModel::isLoadingChanged, this, &AppListView::updateContent);
        // AppListModel connected to appsChanged in its own constructor, earlier than this, so its
        // rows already match the catalogue when updateContent() counts them.
        connect(m_viewModel, &AppListViewModel::appsChanged, this, &AppListView::updateContent);
    }

    // Spinners of unmeasured rows turn while they are on screen: drawing one starts the timer,
    // and the timer stops once no visible row has a spinner.
    m_spinnerTimer->setInterval(ProgressView::frameInterval);
    connect(m_spinnerTimer, &QTimer::timeout, this, &AppListView::animateSpinners);
    m_delegate->setSpinnerPainted([this] {
        // Starting a running timer would restart its interval, and steady painting could then hold
        // the next frame back.
        if (!m_spinnerTimer->isActive())
            m_spinnerTimer->start();
    });

    retranslate();
    makeSelectionLegible();
    updateContent();
    showSelection();
}

AppListView::~AppListView()
{
    // The sheet is created with the window rather than with this view, and its callbacks refer to
    // this view, so it must not outlive it.
    delete m_orphansSheet;
}

AppListView::Content AppListView::content() const
{
    if (m_stack->currentWidget() == m_progress)
        return Content::progress;
    if (m_stack->currentWidget() == m_list)
        return Content::list;
    if (m_stack->currentWidget() == m_noMatches)
        return Content::noMatches;
    return Content::placeholder;
}

// Loading wins, even over rows already there. Otherwise the catalogue decides on the placeholder,
// and the proxy between list and no matches: 12 records with 0 rows left by the search show no
// matches, while 0 records show the placeholder whatever the search says.
void AppListView::updateContent()
{
    const bool loading = m_viewModel && m_viewModel->isLoading();
    const bool empty = !m_viewModel || m_viewModel->apps().isEmpty();
    const bool noMatches = !empty && m_proxy->rowCount() == 0;
    m_stack->setCurrentWidget(loading         ? static_cast<QWidget *>(m_progress)
                                  : noMatches ? static_cast<QWidget *>(m_noMatches)
                                  : !empty    ? static_cast<QWidget *>(m_list)
                                              : static_cast<QWidget *>(m_placeholder));
    m_refreshAction->setEnabled(!loading);
}

// Runs at the start and again on a palette change. The new palettes are set on the list and the
// field, so the PaletteChange events this causes go to them and do not re-enter this view's
// changeEvent().
void AppListView::makeSelectionLegible()
{
    // Some styles' selection colours (Fusion's blue under white) fall short of legible contrast
    // for the name on a selected row: the selection is deepened until they do not.
    QPalette palette = m_list->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor text = palette.color(group, QPalette::HighlightedText);
        const QColor selection = palette.color(group, QPalette::Highlight);
        palette.setColor(group, QPalette::Highlight, legibleColor(selection, text, minimumTextContrast + 0.3));
    }
    m_list->setPalette(palette);
    // The search field's placeholder is a hint, but it still has to be readable.
    QPalette field = m_search->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor base = field.color(group, QPalette::Base);
        field.setColor(group, QPalette::PlaceholderText,
                       legibleColor(field.color(group, QPalette::PlaceholderText), base, minimumTextContrast));
    }
    m_search->setPalette(field);
}

// The icons are made for one ink colour, so a new palette needs new icons.
void AppListView::tintIcons()
{
    const QColor ink = palette().color(QPalette::ButtonText);
    m_orphansAction->setIcon(symbolIcon(u"questionmark.folder"_s, ink));
    m_refreshAction->setIcon(symbolIcon(u"arrow.clockwise"_s, ink));
}

// Texts are fetched when this runs, so a language change has to call it again; the row menu
// fetches its own each time it is made.
void AppListView::retranslate()
{
    m_orphansAction->setText(localized(u"orphans.toolbar"_s));
    m_orphansAction->setToolTip(localized(u"orphans.toolbar.help"_s));
    m_refreshAction->setText(localized(u"applist.refresh"_s));
    m_refreshAction->setToolTip(localized(u"applist.refresh.help"_s));
    m_search->setPlaceholderText(localized(u"applist.search.placeholder"_s));
    m_search->setToolTip(localized(u"applist.search.help"_s));
    m_sortButton->setText(localized(u"applist.sort"_s));
    m_sortButton->setToolTip(localized(u"applist.sort.help"_s));
    m_sortByName->setText(localized(u"applist.sort.name"_s));
    m_sortBySize->setText(localized(u"applist.sort.size"_s));
    m_findAction->setText(localized(u"applist.search.find"_s));
}

void AppListView::startRefresh()
{
    if (m_viewModel)
        m_viewModel->refresh();
}

// Emits nothing, so setting the value does not echo back as a request. A path without a row is
// kept too, and is shown selected once its row arrives.
void AppListView::setSelectedPath(const std::optional<QString> &path)
{
    m_selectedPath = path;
    showSelection();
}

// Maps the path to a model row and on to a proxy row. An unknown path and one hidden by the search
// both give an invalid index and clear the list's selection, but m_selectedPath stays, so the row
// can be selected again when it comes back.
void AppListView::showSelection()
{
    const int row = m_selectedPath ? m_model->row(*m_selectedPath) : -1;
    const QModelIndex index = row >= 0 ? m_proxy->mapFromSource(m_model->index(row)) : QModelIndex();
    QItemSelectionModel *selectionModel = m_list->selectionModel();
    // selectionChanged arrives during the calls below; the flag makes userSelectionChanged()
    // ignore it.
    m_showingSelection = true;
    if (index.isValid()) {
        selectionModel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel->clearSelection();
    }
    m_showingSelection = false;
}

void AppListView::userSelectionChanged()
{
    if (m_showingSelection || m_rowsGoing)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        // A row hidden by the search stays the selection: the detail keeps showing it.
        const int row = m_selectedPath ? m_model->row(*m_selectedPath) : -1;
        // A model row without a proxy index means hidden, not gone. If the path is missing from
        // the model as well, the empty selection is reported.
        if (row >= 0 && !m_proxy->mapFromSource(m_model->index(row)).isValid())
            return;
        Q_EMIT selectionRequested(std::nullopt);
        return;
    }
    Q_EMIT selectionRequested(selected.first().data(AppListModel::PathRole).toString());
}

// Starts at the row under the top edge of the viewport and walks down until a row begins below the
// bottom edge, so the cost depends on the visible rows and not on the length of the list. Past the
// last row siblingAtRow() gives an invalid index, which ends the walk.
void AppListView::animateSpinners()
{
    if (!m_list->isVisible()) {
        m_spinnerTimer->stop();
        return;
    }
    const QRect viewport = m_list->viewport()->rect();
    QModelIndex index = m_list->indexAt(QPoint(0, viewport.top()));
    bool anySpinning = false;
    while (index.isValid()) {
        const QRect rowRect = m_list->visualRect(index);
        if (rowRect.top() > viewport.bottom())
            break;
        if (!index.data(AppListModel::SizeRole).isValid()) {
            anySpinning = true;
            // Repaints the spinner's rectangle alone. That paint calls the delegate's callback
            // again, which finds the timer already running.
            m_list->viewport()->update(AppRow::spinnerRect(rowRect));
        }
        index = index.siblingAtRow(index.row() + 1);
    }
    if (!anySpinning)
        m_spinnerTimer->stop();
}

void AppListView::setShowingOrphans(bool showing)
{
    if (m_showingOrphans == showing)
        return;
    // The flag changes before the sheet is opened or dismissed. If dismissing it leads to
    // finished, the handler's own call with false then finds the state already reached and
    // returns, and showingOrphansChanged is not sent twice.
    m_showingOrphans = showing;
    if (showing) {
        auto *screen = new OrphanFilesView([this] { setShowingOrphans(false); });
        auto *sheet = new SheetDialog(screen, window());
        sheet->setObjectName(u"orphansSheet"_s);
        m_orphansSheet = sheet;
        // Any dismissal (Escape, closing the sheet) ends the presentation too.
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            // Deferred, because the sheet is still emitting finished here; deleting it outright
            // would destroy it in the middle of its own signal.
            sheet->deleteLater();
            // Cleared only if it still names this sheet, so that a newer one is not forgotten.
            if (m_orphansSheet == sheet)
                m_orphansSheet = nullptr;
            setShowingOrphans(false);
        });
        sheet->open();
    } else {
        dismiss(m_orphansSheet);
    }
    Q_EMIT showingOrphansChanged();
}

// Gives an invalid index both for a path not in the catalogue and for one the search hides.
QModelIndex AppListView::shownIndex(const QString &path) const
{
    const int row = m_model->row(path);
    return row >= 0 ? m_proxy->mapFromSource(m_model->index(row)) : QModelIndex();
}

// Returns null when the index names no row, so callers must check. The actions hold the path by
// value and not the index, since rows can move or go while the menu is open. Moving to the trash
// is only requested by signal; the other two actions are carried out here.
QMenu *AppListView::makeRowMenu(const QModelIndex &index, QWidget *parent)
{
    const QString path = index.data(AppListModel::PathRole).toString();
    if (!index.isValid() || path.isEmpty())
        return nullptr;
    auto *menu = new QMenu(parent);
    menu->setObjectName(u"rowMenu"_s);
    QAction *reveal = menu->addAction(localized(u"menu.row.showInFiles"_s));
    reveal->setObjectName(u"showInFiles"_s);
    connect(reveal, &QAction::triggered, this, [path] { platform::Desktop::instance().revealItem(path); });
    QAction *copy = menu->addAction(localized(u"menu.row.copyPath"_s));
    copy->setObjectName(u"copyPath"_s);
    connect(copy, &QAction::triggered, this, [path] { QGuiApplication::clipboard()->setText(path); });
    menu->addSeparator();
    QAction *trash = menu->addAction(localized(u"menu.moveToTrash"_s));
    trash->setObjectName(u"moveToTrash"_s);
    connect(trash, &QAction::triggered, this, [this, path] { Q_EMIT moveToTrashRequested(path); });
    return menu;
}

void AppListView::showRowMenu(const QPoint &position)
{
    const QModelIndex index = m_list->indexAt(position);
    QMenu *menu = makeRowMenu(index, this);
    if (!menu)
        return;
    // popup() does not wait, so the menu deletes itself on closing; otherwise each one would stay
    // a child of this view until the view goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

bool AppListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // With an empty field Escape is not consumed here and goes on to its usual handling.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !m_search->text().isEmpty()) {
            m_search->clear();
            return true;
        }
        // Down from the field goes into the list, to the first row the search left.
        if (key->key() == Qt::Key_Down && m_proxy->rowCount() > 0 && m_list->isVisible()) {
            // The visibility test above keeps the focus out of the list while another page is on
            // top. A current row is kept, so going back to the list does not jump to the first
            // row.
            m_list->setFocus(Qt::TabFocusReason);
            if (!m_list->currentIndex().isValid())
                m_list->setCurrentIndex(m_proxy->index(0, 0));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the minimised state is not the sidebar appearing anew.
    if (!event->spontaneous())
        startRefresh();
    // Comes after the refresh was started, so that a loading state it has set shows at once.
    updateContent();
    // A focus already held in the window, say by the search field, is left alone.
    if (!window()->focusWidget())
        m_list->setFocus(Qt::OtherFocusReason);
}

void AppListView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange) {
        tintIcons();
        makeSelectionLegible();
    }
    QWidget::changeEvent(event);
}

} // namespace kestrune
