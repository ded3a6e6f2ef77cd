/*
 * Shows the stored removals in a window and runs the restore of one of them. Showing the window, a
 * language change and a finished restore all go through reload(), which discards the tree and
 * rebuilds it from RemovalHistory, so rows are not updated in place. Each removal becomes a
 * top-level row with its items as children and a button that hands the removal's id to putBack().
 * That starts a coroutine which may outlive the window, so it reaches the view through a QPointer.
 */
#include "ui/historyview.h"

#include "base/localization.h"
#include "ui/alertbox.h"
#include "ui/removalnotice.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

QString stateText(RemovalHistory::State state)
{
    switch (state) {
    case RemovalHistory::State::inTrash:
        return localized(u"history.state.inTrash"_s);
    case RemovalHistory::State::restored:
        return localized(u"history.state.restored"_s);
    case RemovalHistory::State::gone:
        return localized(u"history.state.gone"_s);
    }
    // Reached only by a value outside the enumerators above; with no default label, the compiler
    // can warn when a new state is left out.
    return {};
}

} // namespace

HistoryView::HistoryView(QWidget *parent)
    : QWidget(parent, Qt::Window), m_empty(new QLabel(this)), m_list(new QTreeWidget(this))
{
    setObjectName(u"history"_s);
    resize(720, 420);
    m_empty->setObjectName(u"historyEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_list->setObjectName(u"historyList"_s);
    m_list->setColumnCount(3);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_empty);
    layout->addWidget(m_list);
}

void HistoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reload();
}

void HistoryView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        reload();
    QWidget::changeEvent(event);
}

void HistoryView::reload()
{
    setWindowTitle(localized(u"history.title"_s));
    m_empty->setText(localized(u"history.empty"_s));
    m_list->setHeaderLabels({localized(u"history.column.removal"_s), localized(u"history.column.state"_s), QString()});
    m_list->clear();
    const QList<RemovalHistory::Removal> removals = RemovalHistory::load();
    m_empty->setVisible(removals.isEmpty());
    m_list->setVisible(!removals.isEmpty());
    const QLocale locale;
    // Walks backwards so that the removal stored last comes first: A, B, C in the history gives
    // the rows C, B, A.
    for (auto it = removals.crbegin(); it != removals.crend(); ++it) {
        const RemovalHistory::Removal &removal = *it;
        const QString name = removal.app.isEmpty() ? localized(u"history.leftovers"_s) : removal.app;
        auto *row = new QTreeWidgetItem(m_list);
        row->setText(0, u"%1 \u2014 %2"_s.arg(name, locale.toString(removal.date, QLocale::ShortFormat)));
        row->setText(1, countedText(u"history.items"_s, removal.items.size()));
        bool anyInTrash = false;
        for (const RemovalHistory::Item &item : removal.items) {
            const RemovalHistory::State state = RemovalHistory::state(item);
            // One item in the Trash is enough to enable the button: gone, restored, inTrash gives
            // true.
            anyInTrash = anyInTrash || state == RemovalHistory::State::inTrash;
            auto *child = new QTreeWidgetItem(row);
            child->setText(0, item.originalPath);
            child->setText(1, stateText(state));
        }
        auto *button = new QPushButton(localized(u"history.putBack"_s));
        button->setObjectName(u"putBack-"_s + removal.id);
        button->setEnabled(anyInTrash);
        // Copied for the click handler, because `removal` refers into a list that ends with this
        // call.
        const QString id = removal.id;
        connect(button, &QPushButton::clicked, this, [this, id] { putBack(id); });
        // The tree takes ownership of the button, so a later clear() deletes it with its row.
        m_list->setItemWidget(row, 2, button);
    }
    m_list->resizeColumnToContents(1);
    m_list->resizeColumnToContents(2);
}

void HistoryView::putBack(const QString &id)
{
    const QPointer<HistoryView> self(this);
    // View and id are parameters, not captures: parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda once the coroutine is suspended.
    [[maybe_unused]] QCoro::Task<> restoring = [](QPointer<HistoryView> view, QString removal) -> QCoro::Task<> {
        QCoro::Task<RemovalHistory::RestoreReport> task = RemovalHistory::restoreInBackground(removal);
        const RemovalHistory::RestoreReport report = co_await std::move(task);
        // The window may have been destroyed during the wait; the restore has ended by then, and
        // only its report is dropped.
        if (!view)
            co_return;
        view->reload();
        QMessageBox *alert = makeOkAlert(view, localized(u"history.done.title"_s), restoreReportText(report));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // Returns at once, so the signal below goes out while the alert is still open.
        alert->open();
        Q_EMIT view->restored(report);
    }(self, id);
}

} // namespace kestrune
