/*
 * Shows a bar that says what a removal moved to the Trash and offers to undo it. present() stores
 * the removal's id, name and count, and retranslate() builds the texts from them, also after a
 * language change. undo() restores in the background, then hides the bar, opens an alert if
 * something did not come back, and emits restored().
 */
#include "ui/removalnotice.h"

#include "base/localization.h"
#include "platform/desktop.h"
#include "platform/trash.h"
#include "ui/alertbox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace kestrune {

RemovalNotice::RemovalNotice(QWidget *parent)
    : QWidget(parent)
    , m_text(new QLabel(this))
    , m_undo(new QPushButton(this))
    , m_openTrash(new QPushButton(this))
    , m_close(new QPushButton(this))
{
    setObjectName(u"removalNotice"_s);
    m_text->setObjectName(u"noticeText"_s);
    m_text->setWordWrap(true);
    m_undo->setObjectName(u"noticeUndo"_s);
    m_openTrash->setObjectName(u"noticeOpenTrash"_s);
    m_close->setObjectName(u"noticeClose"_s);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_undo);
    layout->addWidget(m_openTrash);
    layout->addWidget(m_close);
    // A plain child widget paints no background of its own; the role below takes effect only with
    // this on.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);

    connect(m_undo, &QPushButton::clicked, this, &RemovalNotice::undo);
    // The folder is worked out at the click, for whoever is the trash owner then. Trashed items
    // lie in its files subfolder.
    connect(m_openTrash, &QPushButton::clicked, this, [] {
        platform::Desktop::instance().openUrl(
            QUrl::fromLocalFile(platform::currentTrashOwner().dataHome + u"/Trash/files"_s));
    });
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    retranslate();
    hide();
}

void RemovalNotice::present(const QString &removalId, const QString &app, int items)
{
    m_removalId = removalId;
    m_app = app;
    m_items = items;
    // undo() left the button disabled, and the bar is reused for each removal.
    m_undo->setEnabled(true);
    retranslate();
    show();
}

void RemovalNotice::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void RemovalNotice::retranslate()
{
    // The application is not counted: 0 means it went alone, 1 has its own wording, and 3 gives
    // the plural with the number.
    if (m_items == 0)
        m_text->setText(localizedFormat(u"notice.removed.alone"_s, {m_app}));
    else if (m_items == 1)
        m_text->setText(localizedFormat(u"notice.removed.singular"_s, {m_app}));
    else
        m_text->setText(localizedFormat(u"notice.removed.plural"_s, {m_app, m_items}));
    m_undo->setText(localized(u"notice.undo"_s));
    m_openTrash->setText(localized(u"notice.openTrash"_s));
    m_close->setText(localized(u"notice.close"_s));
}

void RemovalNotice::undo()
{
    // Keeps a second press from starting the same restore twice.
    m_undo->setEnabled(false);
    const QPointer<RemovalNotice> self(this);
    // The pointer and the id are parameters, not captures: parameters are copied into the
    // coroutine's frame, whereas captures would die with the temporary lambda at the first wait.
    // If the bar is gone by the end, only the report is dropped.
    [[maybe_unused]] QCoro::Task<> undoing = [](QPointer<RemovalNotice> notice, QString id) -> QCoro::Task<> {
        QCoro::Task<RemovalHistory::RestoreReport> restoring = RemovalHistory::restoreInBackground(id);
        const RemovalHistory::RestoreReport report = co_await std::move(restoring);
        if (!notice)
            co_return;
        notice->hide();
        if (!report.isComplete()) {
            QMessageBox *alert
                = makeOkAlert(notice->window(), localized(u"history.done.title"_s), restoreReportText(report));
            alert->setAttribute(Qt::WA_DeleteOnClose);
            // Does not block, so restored() goes out while the alert is still open.
            alert->open();
        }
        Q_EMIT notice->restored(report);
    }(self, m_removalId);
}

// With 5 items, 5 restored gives the text for all, and 3 restored gives the partial text with 3
// and 5.
QString restoreReportText(const RemovalHistory::RestoreReport &report)
{
    const int restored = report.restoredCount();
    const int all = int(report.items.size());
    if (restored == all)
        return countedText(u"history.done.all"_s, all);
    return localizedFormat(u"history.done.partial"_s, {restored, all});
}

} // namespace kestrune
