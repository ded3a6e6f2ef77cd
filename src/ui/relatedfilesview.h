#pragma once

#include "removal/uninstallviewmodel.h"
#include "ui/detailscreen.h"
#include "ui/sheetdialog.h"
#include "ui/textbindings.h"

#include <functional>
#include <optional>

#include <QMessageBox>
#include <QPointer>

#include <qcoro/qcorotask.h>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace kestrune {

class AdminRequiredPromptView;
class FullDiskAccessPromptView;
class ProgressView;
class RelatedFileListModel;
class RelatedFilesDelegate;
class SelectionButtons;
class SmallProgressView;

// The detail screen of one installed application: its header, the banners that explain missing
// rights, the list of the bundle and its related items with their sizes and ticks, the totals and
// the remove command. It drives the whole removal: the offer to quit a running instance, the
// confirmation sheet, the uninstall through its UninstallViewModel, the sound and uninstalled()
// once the bundle is in the Trash, and one alert with the counts when anything failed.
class RelatedFilesView final : public DetailScreen
{
    Q_OBJECT

public:
    using ZapSummary = UninstallViewModel::ZapSummary;
    enum class Content { progress, list };

    static constexpr int iconSize = 40;

    explicit RelatedFilesView(const InstalledApp &app, QWidget *parent = nullptr);
    ~RelatedFilesView() override;

    // The host's record for the same path: only its bundle size is taken, into the model in place.
    void updateApp(const InstalledApp &app) override;

    UninstallViewModel *viewModel() const { return m_viewModel; }
    const std::optional<qint64> &bundleSizeBytes() const { return m_bundleSizeBytes; }

    // The related items that could not be read.
    int restrictedCount() const;
    // The bundle's part of the total: its size (0 while unknown) when it can be removed, else 0.
    qint64 bundleShareBytes() const;
    qint64 totalBytes() const;
    QString totalText() const;
    QString breakdownText() const;

    bool showingConfirmation() const { return m_showingConfirmation; }
    void setShowingConfirmation(bool showing);
    bool showingRunningAlert() const { return m_showingRunningAlert; }
    void setShowingRunningAlert(bool showing);
    bool showingQuitFailedAlert() const { return m_showingQuitFailedAlert; }
    void setShowingQuitFailedAlert(bool showing);
    const std::optional<ZapSummary> &zapSummary() const { return m_zapSummary; }
    void setZapSummary(const std::optional<ZapSummary> &summary);

    Content content() const;
    QListView *listView() const { return m_list; }
    RelatedFileListModel *listModel() const { return m_listModel; }
    ProgressView *progressView() const { return m_progress; }
    AdminRequiredPromptView *adminPrompt() const { return m_adminPrompt; }
    FullDiskAccessPromptView *fullDiskAccessPrompt() const { return m_fullDiskAccessPrompt; }
    QLabel *totalLabel() const { return m_total; }
    SelectionButtons *selectionButtons() const { return m_selectionButtons; }
    QLabel *breakdownLabel() const { return m_breakdown; }
    SmallProgressView *zapIndicator() const { return m_zapIndicator; }
    // "Waiting for … to quit…" beside the indicator while a running instance is asked to quit.
    QLabel *quitWaitLabel() const { return m_quitWait; }
    bool isWaitingForQuit() const { return m_viewModel->isWaitingForQuit(); }
    QPushButton *removeButton() const override { return m_remove; }
    // The sheet and alerts while they are presented; null otherwise.
    SheetDialog *confirmationSheet() const { return m_confirmationSheet; }
    QMessageBox *runningAlert() const { return m_runningAlert; }
    QMessageBox *quitFailedAlert() const { return m_quitFailedAlert; }
    QMessageBox *failureAlert() const { return m_failureAlert; }

Q_SIGNALS:
    void showingConfirmationChanged();
    void showingRunningAlertChanged();
    void showingQuitFailedAlertChanged();
    void zapSummaryChanged();
    // The wait for a running instance to quit has ended, one way or the other.
    void quitAttemptFinished(bool quit);
    // An uninstall has ended: its summary is stored and, when the bundle went, the sound has played
    // and uninstalled() has been emitted.
    void uninstallFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void removeClicked();
    QCoro::Task<> quitAndContinue(UninstallViewModel::QuitRequest request);
    QCoro::Task<> uninstall();
    void updateState();
    void updateTotals();
    void updateBanners();
    void updateSpinnerTimer();

    UninstallViewModel *m_viewModel;
    std::optional<qint64> m_bundleSizeBytes;
    bool m_showingConfirmation = false;
    bool m_showingRunningAlert = false;
    bool m_showingQuitFailedAlert = false;
    std::optional<ZapSummary> m_zapSummary;
    bool m_hasAppeared = false;

    QLabel *m_icon;
    QLabel *m_name;
    QLabel *m_version;
    AdminRequiredPromptView *m_adminPrompt;
    FullDiskAccessPromptView *m_fullDiskAccessPrompt;
    QStackedWidget *m_content;
    ProgressView *m_progress;
    QListView *m_list;
    RelatedFileListModel *m_listModel;
    RelatedFilesDelegate *m_delegate;
    QLabel *m_total;
    SelectionButtons *m_selectionButtons = nullptr;
    QLabel *m_breakdown;
    SmallProgressView *m_zapIndicator;
    QLabel *m_quitWait;
    QPushButton *m_remove;
    QTimer *m_spinnerTimer;
    QPointer<SheetDialog> m_confirmationSheet;
    QPointer<QMessageBox> m_runningAlert;
    QPointer<QMessageBox> m_quitFailedAlert;
    QPointer<QMessageBox> m_failureAlert;
    TextBindings m_texts;
};

} // namespace kestrune
