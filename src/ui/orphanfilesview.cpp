/*
 * Shows the files of one OrphanViewModel in a fixed-size sheet and lets the user remove the ticked
 * ones. The view model's signals lead to updateState, which picks the page of the stack and sets
 * the footer's controls, while the rows read the same view model through RelatedFileListModel. The
 * remove button starts removeSelected, whose result reaches the alert through setSummary. The
 * first show event starts the search, unless the second constructor has supplied the files and
 * turned searching off. The binding in m_texts sets the titles and button labels and runs again on
 * a language change.
 */
#include "ui/orphanfilesview.h"

#include "base/localization.h"
#include "catalogue/sizetext.h"
#include "platform/localeservice.h"
#include "ui/alertbox.h"
#include "ui/contentunavailableview.h"
#include "ui/dismiss.h"
#include "ui/failedremovals.h"
#include "ui/itemrowsview.h"
#include "ui/progressview.h"
#include "ui/relatedfilelistmodel.h"
#include "ui/relatedfilesdelegate.h"
#include "ui/removalstyle.h"
#include "ui/selectionbuttons.h"
#include "ui/smallprogressview.h"
#include "ui/textstyles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrune {

// The initialisers run in the order the header declares the members, so m_content exists before
// the pages parented to it, and m_viewModel before the list model that reads it. Keep that order
// when adding members.
OrphanFilesView::OrphanFilesView(std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_onClose(std::move(onClose))
    , m_viewModel(new OrphanViewModel(this))
    , m_content(new QStackedWidget(this))
    , m_progress(new ProgressView(u"orphans.scanning"_s, m_content))
    , m_list(new ItemRowsView(m_content))
    , m_placeholder(new ContentUnavailableView(u"orphans.empty.title"_s, u"checkmark.circle"_s,
                                               u"orphans.empty.description"_s, m_content))
    , m_listModel(new RelatedFileListModel(m_viewModel, this))
    , m_delegate(new RelatedFilesDelegate(this))
    , m_total(textLabel(TextStyle::callout, this))
    , m_zapIndicator(new SmallProgressView(this))
    , m_close(new QPushButton(this))
    , m_remove(new QPushButton(this))
{
    setObjectName(u"orphansScreen"_s);
    setFixedSize(fixedWidth, fixedHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(RemovalStyle::blockMargins);
    header->setSpacing(4);
    QLabel *title = textLabel(TextStyle::title3, QFont::Bold, this);
    title->setObjectName(u"title"_s);
    QLabel *subtitle = textLabel(TextStyle::callout, this);
    subtitle->setObjectName(u"subtitle"_s);
    subtitle->setWordWrap(true);
    setSecondaryStyle(subtitle);
    header->addWidget(title);
    header->addWidget(subtitle);
    layout->addLayout(header);
    layout->addWidget(RemovalStyle::divider(this));

    m_content->setObjectName(u"content"_s);
    m_progress->setObjectName(u"scanning"_s);
    m_placeholder->setObjectName(u"placeholder"_s);
    m_list->setObjectName(u"list"_s);
    RemovalStyle::setUpItemList(m_list, m_listModel, m_delegate);
    m_content->addWidget(m_progress);
    m_content->addWidget(m_list);
    m_content->addWidget(m_placeholder);
    layout->addWidget(m_content, 1);
    layout->addWidget(RemovalStyle::divider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(RemovalStyle::blockMargins);
    footer->setSpacing(RemovalStyle::defaultSpacing);
    m_total->setObjectName(u"total"_s);
    setSecondaryStyle(m_total);
    // The total wraps rather than push the footer's buttons narrower than their labels.
    m_total->setWordWrap(true);
    // The vertical policy makes the size hint the least height, so wrapped lines are not squeezed,
    // while the width may still shrink and cause the wrapping.
    m_total->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    footer->addWidget(m_total);
    // Needs m_listModel, and has to exist before updateState() runs at the end of this
    // constructor, which calls setBusy() on it.
    m_selectionButtons = new SelectionButtons(m_listModel, this);
    footer->addWidget(m_selectionButtons, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    m_zapIndicator->setObjectName(u"zapIndicator"_s);
    m_zapIndicator->hide();
    footer->addWidget(m_zapIndicator, 0, Qt::AlignVCenter);
    m_close->setObjectName(u"closeButton"_s);
    // Return presses the focused button; the sheet has no default button of its own.
    m_close->setAutoDefault(true);
    footer->addWidget(m_close);
    m_remove->setObjectName(u"removeButton"_s);
    m_remove->setAutoDefault(true);
    RemovalStyle::makeDestructive(m_remove);
    footer->addWidget(m_remove);
    layout->addLayout(footer);

    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    // A shortcut of its own: a button's shortcut is replaced by its mnemonic whenever its text is set.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Limits Escape to the time when this view or one of its children has the focus, so the rest
    // of the window keeps its own handling of the key.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    // Escape goes through the button's click, so both ways of closing share the handler above.
    connect(escape, &QShortcut::activated, m_close, &QPushButton::click);
    // The task object is dropped at once; a QCoro task starts running when called and goes on
    // without its handle. removeSelected therefore has to cope with the view's end by itself.
    connect(m_remove, &QPushButton::clicked, this, [this] { [[maybe_unused]] QCoro::Task<> task = removeSelected(); });
    // Four signals share one slot because updateState reads the whole state afresh from the view
    // model; neither their order nor their arguments matter.
    connect(m_viewModel, &OrphanViewModel::isScanningChanged, this, &OrphanFilesView::updateState);
    connect(m_viewModel, &OrphanViewModel::isZappingChanged, this, &OrphanFilesView::updateState);
    connect(m_viewModel, &OrphanViewModel::filesChanged, this, &OrphanFilesView::updateState);
    connect(m_viewModel, &OrphanViewModel::fileChanged, this, &OrphanFilesView::updateState);

    // m_searches and m_appName are read when the binding runs, not captured here. That lets the
    // other constructor change them afterwards and get its own titles by applying the texts again.
    m_texts.add([this, title, subtitle] {
        title->setText(m_searches ? localized(u"orphans.title"_s)
                                  : localizedFormat(u"trashedElsewhere.title"_s, {m_appName}));
        subtitle->setText(localized(m_searches ? u"orphans.subtitle"_s : u"trashedElsewhere.subtitle"_s));
        m_close->setText(localized(u"orphans.close"_s));
        m_remove->setText(localized(u"relatedfiles.remove"_s));
        updateTotal();
        m_listModel->retranslate();
    });
    // Brings the page and the buttons in line with the view model before the first signal arrives.
    updateState();
}

// The delegated constructor has finished by the time this body runs, so the sheet is already built
// with the titles of a search. m_searches must be false before the first show event, which would
// otherwise start a scan, and both it and m_appName must be set before the texts are applied
// again.
OrphanFilesView::OrphanFilesView(std::function<void()> onClose, const QString &appName, QList<RelatedFile> files,
                                 QWidget *parent)
    : OrphanFilesView(std::move(onClose), parent)
{
    setObjectName(u"trashedAppFilesScreen"_s);
    m_appName = appName;
    m_searches = false;
    m_viewModel->showFound(std::move(files));
    m_texts.apply();
}

OrphanFilesView::Content OrphanFilesView::content() const
{
    if (m_content->currentWidget() == m_progress)
        return Content::progress;
    return m_content->currentWidget() == m_list ? Content::list : Content::placeholder;
}

QString OrphanFilesView::totalText() const
{
    return localizedFormat(u"relatedfiles.total"_s,
                           {sizeText(m_viewModel->selectedBytes(), platform::LocaleService::instance().locale())});
}

// Show events can come more than once for the same widget, for instance after it was hidden.
// m_hasAppeared limits the search to the first one, so a new search needs a new view.
void OrphanFilesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    if (!m_searches)
        return;
    // A fresh search for every sheet; it ends into a model that may be gone, which guards itself.
    [[maybe_unused]] QCoro::Task<> scan = m_viewModel->scan();
}

void OrphanFilesView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_texts.apply();
    QWidget::changeEvent(event);
}

// Scanning takes precedence over files already present, and the placeholder appears only when no
// scan runs and the list is empty. During a removal the list page stays as long as there are
// files.
void OrphanFilesView::updateState()
{
    const bool scanning = m_viewModel->isScanning();
    const bool zapping = m_viewModel->isZapping();
    if (scanning)
        m_content->setCurrentWidget(m_progress);
    else if (!m_viewModel->files().isEmpty())
        m_content->setCurrentWidget(m_list);
    else
        m_content->setCurrentWidget(m_placeholder);
    m_zapIndicator->setAccessibleName(localized(u"progress.moving"_s));
    m_zapIndicator->setVisible(zapping);
    // With three files found and none ticked, the list is shown but the button stays disabled;
    // ticking one enables it through fileChanged.
    m_remove->setEnabled(!scanning && !zapping && !m_viewModel->selectedFiles().isEmpty());
    m_selectionButtons->setBusy(scanning || zapping);
    updateTotal();
}

void OrphanFilesView::updateTotal()
{
    m_total->setText(totalText());
}

QCoro::Task<> OrphanFilesView::removeSelected()
{
    // The view may be destroyed while the coroutine waits. The guarded pointer lives in the
    // coroutine's frame, so it can be tested after the wait without touching `this`.
    const QPointer<OrphanFilesView> self(this);
    const Summary summary = co_await m_viewModel->zap();
    if (!self)
        co_return;
    setSummary(summary);
}

void OrphanFilesView::setSummary(const std::optional<Summary> &summary)
{
    // A summary equal to the current one changes nothing and emits nothing. This also ends the
    // nested call from the alert's finished handler when the summary has already been cleared.
    if (m_summary == summary)
        return;
    m_summary = summary;
    if (!summary) {
        dismiss(m_resultAlert);
    } else {
        QStringList lines;
        // Five moved and none failed gives a single line; four moved and one failed gives the
        // partial line with both counts, followed by the lines FailedRemovals makes from the
        // results.
        if (summary->failed < 1) {
            lines.append(localizedFormat(u"orphans.done.message"_s, {summary->succeeded}));
        } else {
            lines.append(localizedFormat(u"orphans.done.partial"_s, {summary->succeeded, summary->failed}));
            lines.append(FailedRemovals::lines(summary->results));
        }
        const QString message = lines.join(u'\n');
        // An alert still open takes the new text, so a second result does not stack another alert
        // on the first.
        if (m_resultAlert) {
            m_resultAlert->setInformativeText(message);
        } else {
            QMessageBox *alert = makeOkAlert(window(), localized(u"orphans.done.title"_s), message);
            alert->setObjectName(u"resultAlert"_s);
            m_resultAlert = alert;
            // Closing the alert clears the summary as well. The comparison keeps an old alert from
            // resetting the pointer to a newer one, and deleteLater() is used because the alert is
            // still emitting its signal here.
            connect(alert, &QMessageBox::finished, this, [this, alert] {
                if (m_resultAlert == alert)
                    m_resultAlert = nullptr;
                alert->deleteLater();
                setSummary(std::nullopt);
            });
            // open() returns at once, so summaryChanged is emitted while the alert is still on
            // screen.
            alert->open();
        }
    }
    Q_EMIT summaryChanged();
}

} // namespace kestrune
