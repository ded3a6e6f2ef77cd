/*
 * Builds the screen for one application and carries its removal from the first press to the final
 * report. The facts live in the UninstallViewModel; its signals call the update methods, which
 * read it afresh and rewrite the widgets. A press on the remove button leads either to the running
 * alert, then quitAndContinue() and the confirmation sheet, or straight to that sheet; a confirmed
 * sheet starts uninstall(). Each prompt has a setter that changes its flag, opens or dismisses its
 * window and emits the change. The coroutines may resume after the screen is gone, so they check
 * for that before touching it.
 */
#include "ui/relatedfilesview.h"

#include "base/localization.h"
#include "catalogue/sizetext.h"
#include "platform/bundleicon.h"
#include "platform/localeservice.h"
#include "platform/soundplayer.h"
#include "ui/adminrequiredpromptview.h"
#include "ui/alertbox.h"
#include "ui/appbundlerow.h"
#include "ui/confirmzapview.h"
#include "ui/dismiss.h"
#include "ui/failedremovals.h"
#include "ui/fulldiskaccesspromptview.h"
#include "ui/itemrowsview.h"
#include "ui/progressview.h"
#include "ui/relatedfilelistmodel.h"
#include "ui/relatedfilesdelegate.h"
#include "ui/removalstyle.h"
#include "ui/selectionbuttons.h"
#include "ui/sheetdialog.h"
#include "ui/smallprogressview.h"
#include "ui/textstyles.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

// The locale is asked for at each call rather than kept, so a text built again later follows the
// locale the service reports then.
QString sizeLabel(qint64 bytes)
{
    return sizeText(bytes, platform::LocaleService::instance().locale());
}

} // namespace

// Members are initialised in the order the header declares them, and some are passed on to later
// ones: m_viewModel has to precede m_listModel, and m_content the two pages that take it as
// parent. The search for related items is not started here but on the first showEvent().
RelatedFilesView::RelatedFilesView(const InstalledApp &app, QWidget *parent)
    : DetailScreen(parent)
    , m_viewModel(new UninstallViewModel(app, this))
    , m_bundleSizeBytes(app.bundleSizeBytes)
    , m_icon(new QLabel(this))
    , m_name(textLabel(TextStyle::title3, QFont::Bold, this))
    , m_version(textLabel(TextStyle::caption, this))
    , m_adminPrompt(new AdminRequiredPromptView(app.path, this))
    , m_fullDiskAccessPrompt(new FullDiskAccessPromptView(0, this))
    , m_content(new QStackedWidget(this))
    , m_progress(new ProgressView(u"relatedfiles.scanning"_s, m_content))
    , m_list(new ItemRowsView(m_content))
    , m_listModel(new RelatedFileListModel(m_viewModel, this))
    , m_delegate(new RelatedFilesDelegate(this))
    , m_total(textLabel(TextStyle::callout, QFont::Medium, this))
    , m_breakdown(textLabel(TextStyle::caption, this))
    , m_zapIndicator(new SmallProgressView(this))
    , m_quitWait(textLabel(TextStyle::callout, this))
    , m_remove(new QPushButton(this))
    , m_spinnerTimer(new QTimer(this))
{
    setObjectName(u"relatedFiles"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header: the icon, the name over the version.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(RemovalStyle::blockMargins);
    header->setSpacing(12);
    m_icon->setObjectName(u"icon"_s);
    m_icon->setFixedSize(iconSize, iconSize);
    const QIcon icon = app.icon ? app.icon->icon() : platform::BundleIcon::genericIcon();
    // Asked for at the screen's pixel ratio to stay sharp: at a ratio of 2 the 40 unit label gets
    // a pixmap of up to 80 by 80 pixels.
    m_icon->setPixmap(icon.pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    header->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_name->setObjectName(u"name"_s);
    m_name->setText(app.name);
    m_version->setObjectName(u"version"_s);
    m_version->setText(app.version.value_or(QString()));
    // A hidden label takes no room in the layout, so without a version the name stands alone,
    // centred against the icon.
    m_version->setVisible(app.version.has_value());
    setSecondaryStyle(m_version);
    names->addWidget(m_name);
    names->addWidget(m_version);
    header->addLayout(names);
    header->addStretch(1);
    layout->addLayout(header);
    layout->addWidget(RemovalStyle::divider(this));

    m_adminPrompt->hide();
    m_fullDiskAccessPrompt->hide();
    layout->addWidget(m_adminPrompt);
    layout->addWidget(m_fullDiskAccessPrompt);

    m_content->setObjectName(u"content"_s);
    m_progress->setObjectName(u"scanning"_s);
    m_list->setObjectName(u"list"_s);
    RemovalStyle::setUpItemList(m_list, m_listModel, m_delegate);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_content->addWidget(m_progress);
    m_content->addWidget(m_list);
    layout->addWidget(m_content, 1);
    layout->addWidget(RemovalStyle::divider(this));

    // Footer: the totals, the indicator while zapping, the remove button.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(RemovalStyle::blockMargins);
    footer->setSpacing(RemovalStyle::defaultSpacing);
    auto *totals = new QVBoxLayout;
    totals->setSpacing(2);
    m_total->setObjectName(u"total"_s);
    m_breakdown->setObjectName(u"breakdown"_s);
    setSecondaryStyle(m_breakdown);
    // The totals wrap rather than push the footer's buttons narrower than their labels.
    for (QLabel *label : {m_total, m_breakdown}) {
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    totals->addWidget(m_total);
    totals->addWidget(m_breakdown);
    footer->addLayout(totals);
    // Made before the updateState() at the end of the constructor, which uses it; the member is
    // null until here.
    m_selectionButtons = new SelectionButtons(m_listModel, this);
    footer->addWidget(m_selectionButtons, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    m_zapIndicator->setObjectName(u"zapIndicator"_s);
    m_zapIndicator->hide();
    footer->addWidget(m_zapIndicator, 0, Qt::AlignVCenter);
    m_quitWait->setObjectName(u"quitWait"_s);
    m_quitWait->hide();
    footer->addWidget(m_quitWait, 0, Qt::AlignVCenter);
    m_remove->setObjectName(u"removeButton"_s);
    // Return presses it while it has the focus; it only opens the confirmation.
    m_remove->setAutoDefault(true);
    RemovalStyle::makeDestructive(m_remove);
    footer->addWidget(m_remove, 0, Qt::AlignVCenter);
    layout->addLayout(footer);

    m_spinnerTimer->setInterval(ProgressView::frameInterval);
    // Each tick repaints only the spinner's part of the bundle row, not the whole list. The row is
    // looked up anew every time because scrolling or a changed list may have moved it; an invalid
    // rectangle means there is nothing to repaint.
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        const QRect row = m_list->visualRect(m_listModel->index(m_listModel->appBundleRow()));
        if (row.isValid())
            m_list->viewport()->update(AppBundleRow::spinnerRect(row));
    });

    connect(m_remove, &QPushButton::clicked, this, &RelatedFilesView::removeClicked);
    // These three share one slot because it reads all the flags together, so the order in which
    // the signals arrive does not matter.
    connect(m_viewModel, &UninstallViewModel::isScanningChanged, this, &RelatedFilesView::updateState);
    connect(m_viewModel, &UninstallViewModel::isZappingChanged, this, &RelatedFilesView::updateState);
    connect(m_viewModel, &UninstallViewModel::isWaitingForQuitChanged, this, &RelatedFilesView::updateState);
    connect(m_viewModel, &UninstallViewModel::isAppProtectedChanged, this, &RelatedFilesView::updateBanners);
    // A new list can change both the number of unreadable items and the selected size. A change to
    // a single item, below, refreshes the totals alone.
    connect(m_viewModel, &UninstallViewModel::relatedFilesChanged, this, [this] {
        updateBanners();
        updateTotals();
    });
    connect(m_viewModel, &UninstallViewModel::relatedFileChanged, this, &RelatedFilesView::updateTotals);
    // A bundle size that arrives late alters the bundle's share of the total and ends the need for
    // the spinner.
    connect(m_viewModel, &UninstallViewModel::appChanged, this, [this] {
        updateTotals();
        updateSpinnerTimer();
    });

    // The totals belong here too, since their wording and the way sizes are written depend on the
    // language. changeEvent() applies these texts again.
    m_texts.add([this] {
        m_remove->setText(localized(u"relatedfiles.remove"_s));
        updateTotals();
        m_listModel->retranslate();
    });
    // Brings the widgets in line with the model's present state, as its signals only report later
    // changes.
    updateState();
    updateBanners();
}

RelatedFilesView::~RelatedFilesView()
{
    // The prompts of this screen's removal go with it; a failure alert stays up to be read.
    dismiss(m_confirmationSheet);
    // These windows are opened on window() and not on this screen, so they are taken down here
    // explicitly. m_failureAlert is left out on purpose; its own handler copes with a missing
    // screen.
    dismiss(m_runningAlert);
    dismiss(m_quitFailedAlert);
}

// Two unknown sizes compare equal and change nothing, while a step from unknown to known, or back,
// is passed on. The model then reports the change through its own signals, which refresh the
// totals and the spinner.
void RelatedFilesView::updateApp(const InstalledApp &app)
{
    if (m_bundleSizeBytes == app.bundleSizeBytes)
        return;
    m_bundleSizeBytes = app.bundleSizeBytes;
    m_viewModel->setBundleSizeBytes(m_bundleSizeBytes);
}

int RelatedFilesView::restrictedCount() const
{
    int count = 0;
    for (const RelatedFile &file : m_viewModel->relatedFiles()) {
        if (file.isAccessRestricted)
            ++count;
    }
    return count;
}

qint64 RelatedFilesView::bundleShareBytes() const
{
    if (!m_viewModel->canRemoveApp())
        return 0;
    return m_viewModel->app().bundleSizeBytes.value_or(0);
}

// With a bundle of 300 bytes and 50 bytes ticked this gives 350 when the application can be
// removed, and 50 when it cannot, so the total covers only what a removal would take.
qint64 RelatedFilesView::totalBytes() const
{
    return bundleShareBytes() + m_viewModel->selectedBytes();
}

QString RelatedFilesView::totalText() const
{
    return localizedFormat(u"relatedfiles.total"_s, {sizeLabel(totalBytes())});
}

QString RelatedFilesView::breakdownText() const
{
    return localizedFormat(u"relatedfiles.breakdown"_s,
                           {sizeLabel(bundleShareBytes()), sizeLabel(m_viewModel->selectedBytes())});
}

// Read from the stack itself instead of a separate field, so the answer cannot drift from the page
// on display.
RelatedFilesView::Content RelatedFilesView::content() const
{
    return m_content->currentWidget() == m_progress ? Content::progress : Content::list;
}

void RelatedFilesView::showEvent(QShowEvent *event)
{
    DetailScreen::showEvent(event);
    // Ahead of the early return because hideEvent() stops the timer and every later show has to
    // start it again if the size is still unknown.
    updateSpinnerTimer();
    if (m_hasAppeared)
        return;
    // From here on the work is done once per screen: hiding and showing it again keeps the list
    // and its ticks rather than searching anew.
    m_hasAppeared = true;
    // The size the host knows reaches the model once on appearing, then on every change.
    m_viewModel->setBundleSizeBytes(m_bundleSizeBytes);
    // The search ends into a model that may be gone by then; the model guards itself.
    [[maybe_unused]] QCoro::Task<> scan = m_viewModel->scan();
}

void RelatedFilesView::hideEvent(QHideEvent *event)
{
    DetailScreen::hideEvent(event);
    // No frames are needed while nothing can be seen; showEvent() decides whether the timer runs
    // again.
    m_spinnerTimer->stop();
}

void RelatedFilesView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_texts.apply();
        updateBanners();
    }
    DetailScreen::changeEvent(event);
}

// Safe to call at any time, as it derives everything from the model's flags. During the wait for a
// quit, with the other two flags false, the list stays up, the wait text and the indicator show,
// and the remove button is disabled.
void RelatedFilesView::updateState()
{
    const bool scanning = m_viewModel->isScanning();
    const bool zapping = m_viewModel->isZapping();
    const bool waitingForQuit = m_viewModel->isWaitingForQuit();
    // The cast gives both branches a common type; the two page pointers are of unrelated classes
    // and would not compile in one conditional.
    m_content->setCurrentWidget(scanning ? static_cast<QWidget *>(m_progress) : m_list);
    m_quitWait->setVisible(waitingForQuit);
    if (waitingForQuit)
        m_quitWait->setText(localizedFormat(u"running.waiting"_s, {m_viewModel->app().name}));
    // Named before it shows, so that its busy state is announced with what it waits for.
    m_zapIndicator->setAccessibleName(waitingForQuit ? m_quitWait->text() : localized(u"progress.moving"_s));
    m_zapIndicator->setVisible(zapping || waitingForQuit);
    // Not while the wait runs: a second press would only open a second "still running" alert.
    m_remove->setEnabled(!scanning && !zapping && !waitingForQuit && m_viewModel->canRemoveApp());
    // The wait for a quit is left out: the confirmation reads the selection only after that wait,
    // so ticks changed meanwhile still count.
    m_selectionButtons->setBusy(scanning || zapping);
    // Last, because it depends on the page chosen above.
    updateSpinnerTimer();
}

void RelatedFilesView::updateTotals()
{
    m_total->setText(totalText());
    m_breakdown->setText(breakdownText());
}

// Both banners follow the model: one its protected flag, the other the number of unreadable items.
// With none of those the folder stays empty and that prompt is hidden.
void RelatedFilesView::updateBanners()
{
    m_adminPrompt->setVisible(m_viewModel->isAppProtected());
    const int restricted = restrictedCount();
    m_fullDiskAccessPrompt->setCount(restricted);
    // The folder that refused to show the first unreadable item is the one to look at.
    QString folder;
    for (const RelatedFile &file : m_viewModel->relatedFiles()) {
        if (file.isAccessRestricted) {
            // The parent of the item, not the item itself: for /a/b/c this is /a/b. The loop stops
            // at the first match, so later unreadable items in other folders add to the count but
            // not to the folder.
            folder = QFileInfo(file.path).absolutePath();
            break;
        }
    }
    m_fullDiskAccessPrompt->setFolder(folder);
    m_fullDiskAccessPrompt->setVisible(restricted >= 1);
}

// The spinner is needed only while the screen is visible, the list is its page and the size is
// unknown. The test is for a missing value, so a known size of 0 also stops it. A running timer is
// not started again, since start() would begin its interval anew and repeated calls could hold
// back the next frame.
void RelatedFilesView::updateSpinnerTimer()
{
    const bool spinning = isVisible() && content() == Content::list && !m_viewModel->app().bundleSizeBytes;
    if (spinning && !m_spinnerTimer->isActive())
        m_spinnerTimer->start();
    else if (!spinning)
        m_spinnerTimer->stop();
}

void RelatedFilesView::removeClicked()
{
    // The application may have been started or closed since the last look, so the state is
    // refreshed before it decides which prompt opens.
    m_viewModel->refreshRunningState();
    if (m_viewModel->isAppRunning())
        setShowingRunningAlert(true);
    else
        setShowingConfirmation(true);
}

// The flag changes before any window opens or closes. If dismissing the alert makes it emit
// finished, the handler's own call with false finds the flag already down and returns, so the
// change is signalled once.
void RelatedFilesView::setShowingRunningAlert(bool showing)
{
    if (m_showingRunningAlert == showing)
        return;
    m_showingRunningAlert = showing;
    if (showing) {
        QMessageBox *alert = makeAlert(window(), localizedFormat(u"running.title"_s, {m_viewModel->app().name}),
                                       localized(u"running.message"_s));
        alert->setObjectName(u"runningAlert"_s);
        QPushButton *quit = alert->addButton(localized(u"running.quitAndContinue"_s), QMessageBox::AcceptRole);
        quit->setObjectName(u"quitAndContinueButton"_s);
        QPushButton *cancel = alert->addButton(localized(u"common.cancel"_s), QMessageBox::RejectRole);
        cancel->setObjectName(u"cancelButton"_s);
        alert->setDefaultButton(quit);
        alert->setEscapeButton(cancel);
        m_runningAlert = alert;
        connect(alert, &QMessageBox::finished, this, [this, alert, quit] {
            // Read at once, while the alert still holds its answer; Escape counts as the cancel
            // button set above.
            const bool quitChosen = alert->clickedButton() == quit;
            // Clears the member only if it still refers to this alert, so a late handler cannot
            // drop a newer one.
            if (m_runningAlert == alert)
                m_runningAlert = nullptr;
            // Deferred because the alert is still in the middle of emitting its own signal.
            alert->deleteLater();
            setShowingRunningAlert(false);
            if (quitChosen) {
                // The coroutine runs at once up to its first wait and goes on after this handle is
                // destroyed, so nobody has to keep the task.
                [[maybe_unused]] QCoro::Task<> task = quitAndContinue(UninstallViewModel::QuitRequest::ask);
            }
        });
        alert->open();
    } else {
        dismiss(m_runningAlert);
    }
    Q_EMIT showingRunningAlertChanged();
}

// Follows the same steps as the running alert, except that its way on repeats the attempt with a
// forced quit.
void RelatedFilesView::setShowingQuitFailedAlert(bool showing)
{
    if (m_showingQuitFailedAlert == showing)
        return;
    m_showingQuitFailedAlert = showing;
    if (showing) {
        QMessageBox *alert
            = makeAlert(window(), localizedFormat(u"running.quitFailed.title"_s, {m_viewModel->app().name}),
                        localized(u"running.quitFailed.message"_s));
        alert->setObjectName(u"quitFailedAlert"_s);
        // A way on besides giving up: ending the application, which may lose what it has not
        // saved, so never the default.
        QPushButton *force = alert->addButton(localized(u"running.forceQuit"_s), QMessageBox::DestructiveRole);
        force->setObjectName(u"forceQuitButton"_s);
        QPushButton *cancel = alert->addButton(localized(u"common.cancel"_s), QMessageBox::RejectRole);
        cancel->setObjectName(u"cancelButton"_s);
        alert->setDefaultButton(cancel);
        alert->setEscapeButton(cancel);
        m_quitFailedAlert = alert;
        connect(alert, &QMessageBox::finished, this, [this, alert, force] {
            const bool forceChosen = alert->clickedButton() == force;
            if (m_quitFailedAlert == alert)
                m_quitFailedAlert = nullptr;
            alert->deleteLater();
            // Lowered before the new attempt starts. Should that fail too, quitAndContinue() calls
            // this setter with true again, which would return early if the flag were still up.
            setShowingQuitFailedAlert(false);
            if (forceChosen) {
                [[maybe_unused]] QCoro::Task<> task = quitAndContinue(UninstallViewModel::QuitRequest::force);
            }
        });
        alert->open();
    } else {
        dismiss(m_quitFailedAlert);
    }
    Q_EMIT showingQuitFailedAlertChanged();
}

void RelatedFilesView::setShowingConfirmation(bool showing)
{
    if (m_showingConfirmation == showing)
        return;
    m_showingConfirmation = showing;
    if (showing) {
        // The list is taken now; ticks changed while the sheet is up do not reach it.
        auto *confirm = new ConfirmZapView(m_viewModel->app(), m_viewModel->selectedFiles());
        // The sheet is closed before the removal begins, so that a failure alert never opens on
        // top of it.
        connect(confirm, &ConfirmZapView::confirmed, this, [this] {
            setShowingConfirmation(false);
            [[maybe_unused]] QCoro::Task<> task = uninstall();
        });
        connect(confirm, &ConfirmZapView::cancelled, this, [this] { setShowingConfirmation(false); });
        auto *sheet = new SheetDialog(confirm, window());
        sheet->setObjectName(u"confirmationSheet"_s);
        m_confirmationSheet = sheet;
        // Escape or closing the sheet's window cancels like the cancel button.
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            if (m_confirmationSheet == sheet)
                m_confirmationSheet = nullptr;
            sheet->deleteLater();
            // Takes effect for Escape and a closed window, where the flag is still up. After the
            // confirm or cancel button it has already been lowered and this call does nothing.
            setShowingConfirmation(false);
        });
        sheet->open();
    } else {
        dismiss(m_confirmationSheet);
    }
    Q_EMIT showingConfirmationChanged();
}

// Stores the outcome of a removal and shows or drops the alert that belongs to it. Closing the
// alert resets the summary to none, so a second attempt that fails in the same way differs from
// the stored value and is reported again.
void RelatedFilesView::setZapSummary(const std::optional<ZapSummary> &summary)
{
    if (m_zapSummary == summary)
        return;
    m_zapSummary = summary;
    // Either kind of failure is enough. With no failed items but 2 launch agent failures the alert
    // has just the line about those; with both kinds, the failed items come first.
    const bool presents = summary && (summary->failed > 0 || summary->launchAgentBootoutFailures > 0);
    if (!presents) {
        // The failure alert belongs to the summary it reports.
        dismiss(m_failureAlert);
    } else {
        QStringList lines;
        if (summary->failed >= 1) {
            lines.append(localizedFormat(u"relatedfiles.zapFailed.message"_s, {summary->failed}));
            lines.append(FailedRemovals::lines(summary->results));
        }
        if (summary->launchAgentBootoutFailures >= 1)
            lines.append(localizedFormat(u"relatedfiles.launchAgentBootoutFailed.message"_s,
                                         {summary->launchAgentBootoutFailures}));
        // An alert that is already open gets the new text, so there is one failure alert at a
        // time.
        if (m_failureAlert) {
            m_failureAlert->setInformativeText(lines.join(u'\n'));
        } else {
            QMessageBox *alert = makeOkAlert(window(), localized(u"relatedfiles.zapFailed.title"_s), lines.join(u'\n'));
            alert->setObjectName(u"failureAlert"_s);
            m_failureAlert = alert;
            // The alert may outlive the screen (the host drops it once the bundle is gone); it
            // then only goes away.
            const QPointer<RelatedFilesView> self(this);
            // The alert itself is the context object. With the screen as context the connection
            // would vanish along with it, and nothing would delete the alert afterwards.
            connect(alert, &QMessageBox::finished, alert, [self, alert] {
                alert->deleteLater();
                if (!self)
                    return;
                if (self->m_failureAlert == alert)
                    self->m_failureAlert = nullptr;
                // The member is already null here, so this only clears the summary and signals the
                // change.
                self->setZapSummary(std::nullopt);
            });
            alert->open();
        }
    }
    Q_EMIT zapSummaryChanged();
}

QCoro::Task<> RelatedFilesView::quitAndContinue(UninstallViewModel::QuitRequest request)
{
    // The event loop runs during the wait and may delete this screen. The pointer lives in the
    // coroutine's frame, not in the screen, so it can be tested afterwards.
    const QPointer<RelatedFilesView> self(this);
    const bool quit = co_await m_viewModel->quitRunningInstances(request);
    if (!self)
        co_return;
    // A successful quit leads directly to the confirmation without another look at whether the
    // application runs; nothing is removed until that sheet is confirmed.
    if (quit)
        setShowingConfirmation(true);
    else
        setShowingQuitFailedAlert(true);
    // Emitted after the next prompt is up, so a listener finds the screen in its new state.
    Q_EMIT quitAttemptFinished(quit);
}

QCoro::Task<> RelatedFilesView::uninstall()
{
    const QPointer<RelatedFilesView> self(this);
    const ZapSummary summary = co_await m_viewModel->zap();
    // Before the check for the screen, because the sound needs nothing from it and is due even if
    // the user has moved on.
    if (summary.appRemoved)
        platform::SoundPlayer::instance().play(platform::SoundPlayer::completeEvent);
    // A screen that went away meanwhile has no host left to tell: the selection has moved on.
    if (!self)
        co_return;
    // Stored ahead of both signals so that their receivers can read it. When the bundle went but
    // other items failed, the alert opens here and remains after the host has dropped the screen.
    setZapSummary(summary);
    // The host drops this screen on the signal (it deletes it later).
    if (summary.appRemoved)
        Q_EMIT uninstalled();
    // Tested again, since a receiver of uninstalled() may have deleted the screen. This signal
    // also follows a removal that left the bundle in place.
    if (self)
        Q_EMIT uninstallFinished();
}

} // namespace kestrune
