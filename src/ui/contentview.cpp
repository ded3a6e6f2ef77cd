#include "ui/contentview.h"

#include "base/appsettings.h"
#include "base/localization.h"
#include "catalogue/applicationfolderwatcher.h"
#include "catalogue/applistviewmodel.h"
#include "catalogue/catalogscan.h"
#include "catalogue/uninstallednotices.h"
#include "discovery/relatedfilesfinder.h"
#include "platform/pathtext.h"
#include "platform/pools.h"
#include "platform/trashlookup.h"
#include "ui/applistview.h"
#include "ui/contentunavailableview.h"
#include "ui/dismiss.h"
#include "ui/drophighlightview.h"
#include "ui/historyview.h"
#include "ui/onboardingview.h"
#include "ui/orphanfilesview.h"
#include "ui/relatedfilesview.h"
#include "ui/removalnotice.h"
#include "ui/sheetdialog.h"
#include "ui/trashedappnotice.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

// The first file URL of a drag, as a path without a trailing slash (a dropped folder's URL may
// carry one); nothing when the drag holds no file URL.
std::optional<QString> firstFilePath(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        return platform::withoutTrailingSlashes(url.toLocalFile());
    }
    return std::nullopt;
}

} // namespace

ContentView::ContentView(QWidget *parent)
    : QWidget(parent)
    , m_listViewModel(new AppListViewModel(this))
    , m_detailFactory(&makeDetailScreen)
    , m_split(new QSplitter(Qt::Horizontal, this))
    , m_sidebar(new AppListView(m_listViewModel, m_split))
    , m_detailColumn(new QStackedWidget(m_split))
    , m_placeholder(new ContentUnavailableView(u"detail.empty.title"_s, u"app.dashed"_s, u"detail.empty.description"_s,
                                               m_detailColumn))
    , m_dropHighlight(new DropHighlightView(this))
    , m_moveToTrashAction(new QAction(this))
    , m_historyAction(new QAction(this))
    , m_notice(new RemovalNotice(this))
    , m_folderWatcher(new ApplicationFolderWatcher(this))
    , m_trashedAppNotice(new TrashedAppNotice(this))
{
    setObjectName(u"content"_s);
    setMinimumSize(minimumWidth, minimumHeight);
    setAcceptDrops(true);

    m_placeholder->setObjectName(u"detailPlaceholder"_s);
    m_detailColumn->setObjectName(u"detail"_s);
    m_detailColumn->addWidget(m_placeholder);
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_detailColumn->setMinimumWidth(minimumWidth - sidebarMinimumWidth - m_split->handleWidth());
    m_split->setObjectName(u"split"_s);
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(m_sidebar);
    m_split->addWidget(m_detailColumn);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({sidebarIdealWidth, std::max(1, width() - sidebarIdealWidth)});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_split, 1);
    layout->addWidget(m_notice);
    // What an Undo or a Put Back brought back shows in the list at once.
    const auto refreshList = [this] { [[maybe_unused]] QCoro::Task<> refreshing = m_listViewModel->refresh(); };
    connect(m_notice, &RemovalNotice::restored, this, refreshList);
    m_historyAction->setObjectName(u"showHistory"_s);
    m_historyAction->setText(localized(u"history.menuItem"_s));
    connect(m_historyAction, &QAction::triggered, this, [this, refreshList] {
        if (!m_history) {
            m_history = new HistoryView(this);
            m_history->setAttribute(Qt::WA_DeleteOnClose);
            connect(m_history, &HistoryView::restored, this, refreshList);
        }
        m_history->show();
        m_history->raise();
        m_history->activateWindow();
    });
    layout->addWidget(m_trashedAppNotice);
    connect(m_trashedAppNotice, &TrashedAppNotice::reviewRequested, this, &ContentView::reviewTrashedApp);

    m_dropHighlight->hide();
    m_dropHighlight->raise();

    // Added to the window's own widgets, the shortcuts work whether or not a menu shows them.
    m_moveToTrashAction->setObjectName(u"moveToTrash"_s);
    m_moveToTrashAction->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_Backspace)});
    m_moveToTrashAction->setShortcutContext(Qt::WindowShortcut);
    m_moveToTrashAction->setText(localized(u"menu.moveToTrash"_s));
    connect(m_moveToTrashAction, &QAction::triggered, this, [this] {
        QPushButton *remove = m_detail ? m_detail->removeButton() : nullptr;
        if (remove && remove->isEnabled() && remove->isVisible())
            remove->click();
    });
    addAction(m_moveToTrashAction);
    addActions({m_sidebar->orphansAction(), m_sidebar->refreshAction(), m_sidebar->findAction()});
    connect(m_sidebar, &AppListView::moveToTrashRequested, this, &ContentView::moveToTrash);
    connect(m_sidebar, &AppListView::selectionRequested, this, &ContentView::setSelectedAppID);

    // The detail column follows the catalogue: a refresh may drop or bring back the selected
    // record, and a measured size reaches the screen that shows it.
    connect(m_listViewModel, &AppListViewModel::appsChanged, this, &ContentView::updateDetail);
    connect(m_listViewModel, &AppListViewModel::appSizeChanged, this, [this](const QString &path) {
        if (m_detail && path == m_detailPath)
            updateDetail();
    });
    connect(&AppSettings::shared(), &AppSettings::hasCompletedOnboardingChanged, this, &ContentView::updateOnboarding);
    connect(m_folderWatcher, &ApplicationFolderWatcher::foldersChanged, this,
            [this] { [[maybe_unused]] QCoro::Task<> following = followFolderChange(); });
    // An application uninstalled in another window leaves this one's list at once.
    connect(&UninstalledNotices::instance(), &UninstalledNotices::uninstalled, this, [this](const QString &path) {
        if (const std::optional<InstalledApp> listed = m_listViewModel->app(path))
            m_listViewModel->remove(*listed);
    });
    updateDetail();
}

ContentView::~ContentView()
{
    delete m_onboardingSheet;
    delete m_trashedAppSheet;
}

void ContentView::setSelectedAppID(const std::optional<QString> &id)
{
    if (m_selectedAppID == id)
        return;
    m_selectedAppID = id;
    m_sidebar->setSelectedPath(id);
    updateDetail();
    Q_EMIT selectedAppIDChanged();
}

void ContentView::setDetailScreenFactory(DetailScreenFactory factory)
{
    m_detailFactory = std::move(factory);
    m_detailPath.clear();
    updateDetail();
}

void ContentView::updateDetail()
{
    const std::optional<InstalledApp> selected = m_listViewModel->app(m_selectedAppID);
    if (selected && m_detail && m_detailPath == selected->path) {
        m_detail->updateApp(*selected);
        return;
    }
    // A different path (or none): the previous screen goes with everything it holds. It may be the
    // caller (an uninstall callback), so it is deleted once control has left it.
    if (m_detail) {
        DetailScreen *previous = m_detail;
        m_detail = nullptr;
        m_detailColumn->removeWidget(previous);
        previous->hide();
        previous->deleteLater();
    }
    m_detailPath.clear();
    updateMoveToTrashAction();
    if (!selected) {
        m_detailColumn->setCurrentWidget(m_placeholder);
        return;
    }
    const InstalledApp app = *selected;
    DetailScreen *screen = m_detailFactory(app);
    if (!screen) {
        m_detailColumn->setCurrentWidget(m_placeholder);
        return;
    }
    connect(screen, &DetailScreen::uninstalled, this, [this, app] {
        m_listViewModel->remove(app);
        setSelectedAppID(std::nullopt);
        UninstalledNotices::instance().tell(app.path);
    });
    // Before it is shown, which starts its search.
    if (auto *relatedFiles = qobject_cast<RelatedFilesView *>(screen)) {
        relatedFiles->viewModel()->setInstalledIdentifiers(m_listViewModel->installedIdentifiers());
        connect(relatedFiles, &RelatedFilesView::zapSummaryChanged, this, [this, relatedFiles, app] {
            const std::optional<UninstallViewModel::ZapSummary> &summary = relatedFiles->zapSummary();
            if (summary && summary->appRemoved && summary->historyId)
                m_notice->present(*summary->historyId, app.name, summary->succeeded - 1);
        });
    }
    m_detail = screen;
    m_detailPath = app.path;
    m_detailColumn->addWidget(screen);
    m_detailColumn->setCurrentWidget(screen);
    if (QPushButton *remove = screen->removeButton())
        remove->installEventFilter(this);
    updateMoveToTrashAction();
    // The selected application's size is measured if the list has not measured it yet; the
    // measurement runs on by itself and stores its result in the catalogue.
    [[maybe_unused]] QCoro::Task<> measurement = m_listViewModel->measureSizeIfMissing(app.path);
}

void ContentView::updateMoveToTrashAction()
{
    QPushButton *remove = m_detail ? m_detail->removeButton() : nullptr;
    m_moveToTrashAction->setEnabled(remove && remove->isEnabled());
    if (!m_pendingMoveToTrash)
        return;
    if (m_pendingMoveToTrash != m_selectedAppID) {
        m_pendingMoveToTrash.reset();
        return;
    }
    if (remove && remove->isEnabled() && m_detailPath == *m_pendingMoveToTrash) {
        m_pendingMoveToTrash.reset();
        // After the current event: the button may be telling about its own change.
        QTimer::singleShot(0, m_moveToTrashAction, &QAction::trigger);
    }
}

void ContentView::moveToTrash(const QString &path)
{
    if (!m_listViewModel->app(path))
        return;
    setSelectedAppID(path);
    m_pendingMoveToTrash = path;
    updateMoveToTrashAction();
}

bool ContentView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && m_detail && watched == m_detail->removeButton())
        updateMoveToTrashAction();
    return QWidget::eventFilter(watched, event);
}

void ContentView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_moveToTrashAction->setText(localized(u"menu.moveToTrash"_s));
        m_historyAction->setText(localized(u"history.menuItem"_s));
    }
    QWidget::changeEvent(event);
}

void ContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_dropHighlight->setGeometry(rect());
}

QCoro::Task<> ContentView::followFolderChange()
{
    const QPointer<ContentView> self(this);
    const QList<InstalledApp> before = m_listViewModel->apps();
    QCoro::Task<> refresh = m_listViewModel->refreshInPlace();
    co_await std::move(refresh);
    if (!self)
        co_return;
    // A bundle that left the list without an uninstall of ours and whose path the Trash now
    // records was trashed some other way; its identifier is what the last scan read.
    for (const InstalledApp &app : before) {
        if (m_listViewModel->app(app.path) || UninstalledNotices::instance().wasUninstalled(app.path))
            continue;
        if (!app.bundleIdentifier || app.bundleIdentifier->isEmpty() || !platform::isInHomeTrash(app.path))
            continue;
        [[maybe_unused]] QCoro::Task<> offering = offerRelatedFiles(app);
        break;
    }
}

QCoro::Task<> ContentView::offerRelatedFiles(InstalledApp app)
{
    const QPointer<ContentView> self(this);
    QCoro::Task<QList<RelatedFile>> finding = RelatedFilesFinder::find(app);
    QList<RelatedFile> found = co_await std::move(finding);
    if (!self)
        co_return;
    // Unreadable items could not be moved anyway; the others keep the ticks an uninstall would give.
    found.removeIf([](const RelatedFile &file) { return file.isAccessRestricted; });
    m_trashedAppNotice->offer(app, std::move(found));
}

void ContentView::reviewTrashedApp()
{
    if (m_trashedAppSheet || m_trashedAppNotice->files().isEmpty())
        return;
    auto *screen = new OrphanFilesView([this] { dismiss(m_trashedAppSheet); }, m_trashedAppNotice->app().name,
                                       m_trashedAppNotice->files());
    // The items come ticked as the related-files screen ticks them.
    auto *sheet = new SheetDialog(screen, window());
    sheet->setObjectName(u"trashedAppSheet"_s);
    m_trashedAppSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_trashedAppSheet == sheet)
            m_trashedAppSheet = nullptr;
        sheet->deleteLater();
    });
    sheet->open();
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_watching) {
        m_watching = true;
        m_folderWatcher->start();
    }
    m_dropHighlight->setGeometry(rect());
    // The sheet goes over the window once the window itself is on screen.
    QTimer::singleShot(0, this, &ContentView::updateOnboarding);
}

void ContentView::updateOnboarding()
{
    const bool completed = AppSettings::shared().hasCompletedOnboarding();
    if (completed) {
        dismiss(m_onboardingSheet);
        return;
    }
    if (m_onboardingSheet || !isVisible())
        return;
    // A fresh onboarding at its first step each time the sheet is presented.
    auto *onboarding = new OnboardingView([] { AppSettings::shared().setHasCompletedOnboarding(true); }, 3);
    auto *sheet = new SheetDialog(onboarding, window());
    sheet->setObjectName(u"onboardingSheet"_s);
    m_onboardingSheet = sheet;
    // Closing the sheet in any other way (Escape, the window's close button) completes it as well.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_onboardingSheet == sheet)
            m_onboardingSheet = nullptr;
        sheet->deleteLater();
        AppSettings::shared().setHasCompletedOnboarding(true);
    });
    sheet->open();
}

bool ContentView::carriesFileUrls(const QMimeData *data)
{
    return firstFilePath(data).has_value();
}

bool ContentView::acceptDrop(const QMimeData *data)
{
    const std::optional<QString> path = firstFilePath(data);
    if (!path)
        return false;
    // Checked in this order; the drop ends silently at the first that fails.
    if (path->isEmpty())
        return true;
    if (QFileInfo(*path).suffix() != u"app"_s)
        return true;
    if (CatalogScan::isCurrentApplication(*path))
        return true;
    QTimer::singleShot(0, this, [this, bundle = *path] { takeDroppedBundle(bundle); });
    return true;
}

void ContentView::takeDroppedBundle(const QString &path)
{
    const InstalledApp listed = m_listViewModel->addOrFind(InstalledApp::fromBundle(path));
    setSelectedAppID(listed.path);
}

void ContentView::setDropTargeted(bool targeted)
{
    if (m_isDropTargeted == targeted)
        return;
    m_isDropTargeted = targeted;
    m_dropHighlight->setGeometry(rect());
    if (targeted) {
        m_dropHighlight->setBackdrop(m_split->grab());
        m_dropHighlight->raise();
    } else {
        m_dropHighlight->setBackdrop({});
    }
    m_dropHighlight->setVisible(targeted);
    Q_EMIT isDropTargetedChanged();
}

void ContentView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!carriesFileUrls(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void ContentView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_isDropTargeted) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ContentView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void ContentView::dropEvent(QDropEvent *event)
{
    setDropTargeted(false);
    if (acceptDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace kestrune
