#pragma once

#include "catalogue/installedapp.h"
#include "ui/detailscreen.h"
#include "ui/sheetdialog.h"

#include <optional>

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

class QAction;
class QMimeData;
class QSplitter;
class QStackedWidget;

namespace kestrune {

class ApplicationFolderWatcher;
class AppListView;
class AppListViewModel;
class ContentUnavailableView;
class DropHighlightView;
class HistoryView;
class RemovalNotice;
class TrashedAppNotice;

// The content of a main window: the application list in the sidebar and the selected
// application's screen (or a placeholder) in the detail column. It owns the window's catalogue and
// selection, takes application bundles dropped onto the window, and covers the window with the
// first-run onboarding until that has been completed.
class ContentView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int minimumWidth = 640;
    static constexpr int minimumHeight = 420;
    static constexpr int sidebarMinimumWidth = 220;
    static constexpr int sidebarIdealWidth = 260;

    explicit ContentView(QWidget *parent = nullptr);
    ~ContentView() override;

    AppListViewModel *listViewModel() const { return m_listViewModel; }
    const std::optional<QString> &selectedAppID() const { return m_selectedAppID; }
    void setSelectedAppID(const std::optional<QString> &id);
    bool isDropTargeted() const { return m_isDropTargeted; }

    AppListView *sidebar() const { return m_sidebar; }
    // Watches the application folders: a change there updates this window's list in place.
    ApplicationFolderWatcher *folderWatcher() const { return m_folderWatcher; }
    // Offers the related items of an application the user trashed some other way.
    TrashedAppNotice *trashedAppNotice() const { return m_trashedAppNotice; }
    // The sheet that Review… opens; null while it is not shown.
    SheetDialog *trashedAppSheet() const { return m_trashedAppSheet; }
    QSplitter *splitView() const { return m_split; }
    ContentUnavailableView *detailPlaceholder() const { return m_placeholder; }
    // The screen shown for the selected application; null while the placeholder is shown.
    DetailScreen *detailScreen() const { return m_detail; }
    DropHighlightView *dropHighlight() const { return m_dropHighlight; }
    SheetDialog *onboardingSheet() const { return m_onboardingSheet; }
    // "Move to Trash…" for the selected application, for the window's menu: it presses the detail
    // screen's remove command and is enabled while that is (Delete or Ctrl+Backspace).
    QAction *moveToTrashAction() const { return m_moveToTrashAction; }
    // Opens the window of past removals.
    QAction *historyAction() const { return m_historyAction; }
    RemovalNotice *removalNotice() const { return m_notice; }

    // Selects the application and presses its remove command as soon as its screen allows it
    // (the search for its related files has to finish first); nothing when it is not listed.
    void moveToTrash(const QString &path);

    // Replaces how detail screens are built (tests); the current screen is rebuilt.
    void setDetailScreenFactory(DetailScreenFactory factory);

    // The drop rules: whether a drag carries something the window takes, and the drop itself.
    static bool carriesFileUrls(const QMimeData *data);
    // True when the drop was taken (a file URL was found); the bundle is then checked and, if it
    // qualifies, added or found and selected on the next turn of the event loop.
    bool acceptDrop(const QMimeData *data);

Q_SIGNALS:
    void selectedAppIDChanged();
    void isDropTargetedChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setDropTargeted(bool targeted);
    void updateDetail();
    void updateOnboarding();
    void takeDroppedBundle(const QString &path);
    void updateMoveToTrashAction();
    QCoro::Task<> followFolderChange();
    QCoro::Task<> offerRelatedFiles(InstalledApp app);
    void reviewTrashedApp();

    AppListViewModel *m_listViewModel;
    std::optional<QString> m_selectedAppID;
    bool m_isDropTargeted = false;

    DetailScreenFactory m_detailFactory;
    QSplitter *m_split;
    AppListView *m_sidebar;
    QStackedWidget *m_detailColumn;
    ContentUnavailableView *m_placeholder;
    QPointer<DetailScreen> m_detail;
    QString m_detailPath;
    DropHighlightView *m_dropHighlight;
    QPointer<SheetDialog> m_onboardingSheet;
    QAction *m_moveToTrashAction;
    QAction *m_historyAction;
    RemovalNotice *m_notice;
    QPointer<HistoryView> m_history;
    ApplicationFolderWatcher *m_folderWatcher;
    TrashedAppNotice *m_trashedAppNotice;
    QPointer<SheetDialog> m_trashedAppSheet;
    bool m_watching = false;
    // The application whose removal a row's menu asked for, until its screen can start it.
    std::optional<QString> m_pendingMoveToTrash;
};

} // namespace kestrune
