#pragma once

#include "ui/sheetdialog.h"

#include <optional>

#include <QPointer>
#include <QWidget>

class QAction;
class QActionGroup;
class QLineEdit;
class QListView;
class QMenu;
class QToolButton;
class QStackedWidget;
class QTimer;
class QToolBar;

namespace kestrune {

class AppListDelegate;
class AppListModel;
class AppListProxyModel;
class AppListViewModel;
class ContentUnavailableView;
class ProgressView;

// The sidebar of a main window: the catalogue as a single-selection list (a progress indicator
// while it is scanned, a placeholder when it is empty), and the tool row with the leftovers and
// refresh buttons. It starts a scan whenever it is shown after having been hidden.
class AppListView final : public QWidget
{
    Q_OBJECT

public:
    enum class Content { progress, list, placeholder, noMatches };

    // The sidebar's title, which the window takes as its own.
    static inline const QString title = QStringLiteral("Kestrune");

    explicit AppListView(AppListViewModel *viewModel, QWidget *parent = nullptr);
    ~AppListView() override;

    Content content() const;
    QListView *listView() const { return m_list; }
    AppListModel *listModel() const { return m_model; }
    // What the list shows of the catalogue: searched and sorted.
    AppListProxyModel *shownModel() const { return m_proxy; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *sortButton() const { return m_sortButton; }
    QAction *sortByNameAction() const { return m_sortByName; }
    QAction *sortBySizeAction() const { return m_sortBySize; }
    ContentUnavailableView *noMatchesPlaceholder() const { return m_noMatches; }
    // The list's row of a path; invalid when the path is not listed or the search hides it.
    QModelIndex shownIndex(const QString &path) const;
    // Ctrl+F: puts the focus into the search field.
    QAction *findAction() const { return m_findAction; }
    // The menu of a row, as a right-click on it shows it; null for no row.
    QMenu *makeRowMenu(const QModelIndex &index, QWidget *parent);
    ProgressView *progressView() const { return m_progress; }
    ContentUnavailableView *placeholder() const { return m_placeholder; }
    QToolBar *toolBar() const { return m_toolBar; }
    QAction *orphansAction() const { return m_orphansAction; }
    QAction *refreshAction() const { return m_refreshAction; }

    // The owner's selection, which the list shows selected (nothing selected for none or a path
    // it does not list).
    const std::optional<QString> &selectedPath() const { return m_selectedPath; }
    void setSelectedPath(const std::optional<QString> &path);

    bool showingOrphans() const { return m_showingOrphans; }
    void setShowingOrphans(bool showing);
    SheetDialog *orphansSheet() const { return m_orphansSheet; }

Q_SIGNALS:
    void showingOrphansChanged();
    // "Move to Trash…" in a row's menu: the owner selects the application and starts its removal.
    void moveToTrashRequested(const QString &path);
    // The user selected a row, or cleared the selection; the owner decides and answers with
    // setSelectedPath().
    void selectionRequested(const std::optional<QString> &path);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateContent();
    void retranslate();
    void tintIcons();
    void makeSelectionLegible();
    void startRefresh();
    void showSelection();
    void userSelectionChanged();
    void animateSpinners();
    void showRowMenu(const QPoint &position);

    QPointer<AppListViewModel> m_viewModel;
    std::optional<QString> m_selectedPath;
    bool m_showingOrphans = false;
    bool m_showingSelection = false;
    bool m_rowsGoing = false;

    QToolBar *m_toolBar;
    QAction *m_orphansAction;
    QAction *m_refreshAction;
    QStackedWidget *m_stack;
    ProgressView *m_progress;
    QListView *m_list;
    ContentUnavailableView *m_placeholder;
    ContentUnavailableView *m_noMatches;
    AppListModel *m_model;
    AppListProxyModel *m_proxy;
    QLineEdit *m_search;
    QToolButton *m_sortButton;
    QMenu *m_sortMenu;
    QActionGroup *m_sortGroup;
    QAction *m_sortByName;
    QAction *m_sortBySize;
    QAction *m_findAction;
    AppListDelegate *m_delegate;
    QTimer *m_spinnerTimer;
    QPointer<SheetDialog> m_orphansSheet;
};

} // namespace kestrune
