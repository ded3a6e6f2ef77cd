#include "ui/applistview.h"

#include "base/localization.h"
#include "catalogue/applistviewmodel.h"
#include "ui/applistdelegate.h"
#include "ui/applistmodel.h"
#include "ui/approw.h"
#include "ui/contentunavailableview.h"
#include "ui/dismiss.h"
#include "ui/orphanfilesview.h"
#include "ui/progressview.h"
#include "ui/sheetdialog.h"
#include "ui/symbols.h"
#include "ui/textstyles.h"

#include <QAction>
#include <QEvent>
#include <QListView>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrune {

AppListView::AppListView(AppListViewModel *viewModel, Binding<std::optional<QString>> selection, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_selection(std::move(selection))
    , m_toolBar(new QToolBar(this))
    , m_orphansAction(new QAction(this))
    , m_refreshAction(new QAction(this))
    , m_stack(new QStackedWidget(this))
    , m_progress(new ProgressView(u"applist.searching"_s, m_stack))
    , m_list(new QListView(m_stack))
    , m_placeholder(new ContentUnavailableView(u"applist.empty.title"_s, u"questionmark.app"_s,
                                               u"applist.empty.description"_s, m_stack))
    , m_model(new AppListModel(viewModel, this))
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
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setTextElideMode(Qt::ElideRight);
    m_stack->addWidget(m_progress);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_placeholder);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_stack, 1);

    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AppListView::userSelectionChanged);
    // A replaced list loses the view's selection; the bound value still names the row to select.
    connect(m_model, &QAbstractItemModel::modelReset, this, &AppListView::showSelection);
    if (m_viewModel) {
        connect(m_viewModel, &AppListViewModel::isLoadingChanged, this, &AppListView::updateContent);
        connect(m_viewModel, &AppListViewModel::appsChanged, this, &AppListView::updateContent);
    }

    // Spinners of unmeasured rows turn while they are on screen: drawing one starts the timer,
    // and the timer stops once no visible row has a spinner.
    m_spinnerTimer->setInterval(ProgressView::frameInterval);
    connect(m_spinnerTimer, &QTimer::timeout, this, &AppListView::animateSpinners);
    m_delegate->setSpinnerPainted([this] {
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
    delete m_orphansSheet;
}

AppListView::Content AppListView::content() const
{
    if (m_stack->currentWidget() == m_progress)
        return Content::progress;
    if (m_stack->currentWidget() == m_list)
        return Content::list;
    return Content::placeholder;
}

void AppListView::updateContent()
{
    const bool loading = m_viewModel && m_viewModel->isLoading();
    const bool empty = !m_viewModel || m_viewModel->apps().isEmpty();
    m_stack->setCurrentWidget(loading      ? static_cast<QWidget *>(m_progress)
                                  : !empty ? static_cast<QWidget *>(m_list)
                                           : static_cast<QWidget *>(m_placeholder));
    m_refreshAction->setEnabled(!loading);
}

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
}

void AppListView::tintIcons()
{
    const QColor ink = palette().color(QPalette::ButtonText);
    m_orphansAction->setIcon(symbolIcon(u"questionmark.folder"_s, ink));
    m_refreshAction->setIcon(symbolIcon(u"arrow.clockwise"_s, ink));
}

void AppListView::retranslate()
{
    m_orphansAction->setText(localized(u"orphans.toolbar"_s));
    m_orphansAction->setToolTip(localized(u"orphans.toolbar.help"_s));
    m_refreshAction->setText(localized(u"applist.refresh"_s));
    m_refreshAction->setToolTip(localized(u"applist.refresh.help"_s));
}

void AppListView::startRefresh()
{
    if (m_viewModel)
        m_viewModel->refresh();
}

void AppListView::selectionDidChange()
{
    showSelection();
}

void AppListView::showSelection()
{
    const std::optional<QString> selected = m_selection.get ? m_selection.get() : std::nullopt;
    const int row = selected ? m_model->row(*selected) : -1;
    QItemSelectionModel *selectionModel = m_list->selectionModel();
    m_showingSelection = true;
    if (row >= 0) {
        const QModelIndex index = m_model->index(row);
        selectionModel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel->clearSelection();
    }
    m_showingSelection = false;
}

void AppListView::userSelectionChanged()
{
    if (m_showingSelection || !m_selection.set)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        m_selection.set(std::nullopt);
        return;
    }
    m_selection.set(selected.first().data(AppListModel::PathRole).toString());
}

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
    m_showingOrphans = showing;
    if (showing) {
        auto *screen = new OrphanFilesView([this] { setShowingOrphans(false); });
        auto *sheet = new SheetDialog(screen, window());
        sheet->setObjectName(u"orphansSheet"_s);
        m_orphansSheet = sheet;
        // Any dismissal (Escape, closing the sheet) ends the presentation too.
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            sheet->deleteLater();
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

void AppListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the minimised state is not the sidebar appearing anew.
    if (!event->spontaneous())
        startRefresh();
    updateContent();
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
