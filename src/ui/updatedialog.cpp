/*
 * Shows the course of an update check. Two members hold the state, m_checking and m_result, and
 * render() derives the title, message, progress bar, notes and download button from them. check()
 * empties the result and starts an asynchronous check; showResult() stores the answer, renders it
 * and then signals. Labels that do not depend on the state go through m_texts instead. The menu
 * action at the end opens the dialog, or finds the open one, and starts a check.
 */
#include "ui/updatedialog.h"

#include "base/apprelease.h"
#include "base/localization.h"
#include "platform/desktop.h"
#include "ui/textstyles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrune {

UpdateDialog::UpdateDialog(Updater &updater, QWidget *parent)
    : QDialog(parent)
    , m_updater(updater)
    , m_title(textLabel(TextStyle::headline, this))
    , m_message(textLabel(TextStyle::body, this))
    , m_progress(new QProgressBar(this))
    , m_notes(new QPlainTextEdit(this))
    , m_download(new QPushButton(this))
    , m_ok(new QPushButton(this))
{
    constexpr int width = 420;
    constexpr int margin = 20;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(12);
    // Sized to what it says, like an alert: a window of fixed size, which window managers offer no
    // maximise button for. The title, always shown, holds the width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // 420 less a margin of 20 on either side leaves 380 for the title.
    m_title->setMinimumWidth(width - 2 * margin);
    m_message->setWordWrap(true);
    // An empty range makes the bar a busy indicator, as the length of a check is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_notes->setReadOnly(true);
    m_notes->setMaximumHeight(160);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addWidget(m_progress);
    layout->addWidget(m_notes);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_download);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);

    m_title->setObjectName(u"title"_s);
    m_message->setObjectName(u"message"_s);
    // Enter closes the dialog rather than opening the download.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_download, &QPushButton::clicked, this, [this] {
        // Both are tested at the click, since check() empties the result while the dialog stays
        // open.
        if (m_result && m_result->release)
            platform::Desktop::instance().openUrl(m_result->release->downloadUrl);
    });
    m_texts.add([this] {
        setWindowTitle(localized(u"updates.window.title"_s));
        m_download->setText(localized(u"updates.available.download"_s));
        m_ok->setText(localized(u"common.ok"_s));
    });
    render();
}

void UpdateDialog::check()
{
    // A call during a running check is dropped, so two answers never compete for the dialog.
    if (m_checking)
        return;
    m_checking = true;
    // The old answer goes before rendering, so that it does not stand beside the progress bar.
    m_result.reset();
    render();
    // Passing the dialog as context drops the answer if the dialog is destroyed before it arrives;
    // closing it from the menu action's path does just that.
    QCoro::connect(m_updater.checkForUpdates(), this, [this](const UpdateCheckResult &result) { showResult(result); });
}

QString UpdateDialog::titleText() const
{
    return m_title->text();
}

QString UpdateDialog::messageText() const
{
    return m_message->text();
}

void UpdateDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The stored result is rendered again in the new language, without a new check.
        m_texts.apply();
        render();
    }
    QDialog::changeEvent(event);
}

void UpdateDialog::showResult(const UpdateCheckResult &result)
{
    // The flag must fall before render(), which would otherwise keep showing the check as running.
    // The signal comes last, so receivers find the result and the texts in place.
    m_checking = false;
    m_result = result;
    render();
    Q_EMIT checkFinished();
}

void UpdateDialog::render()
{
    m_progress->setVisible(m_checking);
    const bool available = m_result && m_result->outcome == UpdateCheckResult::updateAvailable && m_result->release;
    m_notes->setVisible(available && !m_result->release->notes.isEmpty());
    m_download->setVisible(available);
    // Also covers a dialog that has not checked yet: it shows the checking title, but no bar.
    if (m_checking || !m_result) {
        m_title->setText(localized(u"updates.checking"_s));
        // Emptied as well as hidden, so that messageText() does not return the previous answer.
        m_message->clear();
        m_message->setVisible(false);
        return;
    }
    m_message->setVisible(true);
    switch (m_result->outcome) {
    case UpdateCheckResult::upToDate:
        m_title->setText(localized(u"updates.upToDate.title"_s));
        m_message->setText(localizedFormat(u"updates.upToDate.message"_s, {currentVersion()}));
        break;
    case UpdateCheckResult::updateAvailable:
        m_title->setText(localized(u"updates.available.title"_s));
        m_message->setText(
            localizedFormat(u"updates.available.message"_s, {m_result->release->version, currentVersion()}));
        m_notes->setPlainText(m_result->release->notes);
        break;
    case UpdateCheckResult::failed:
        m_title->setText(localized(u"updates.error.title"_s));
        // A failure without an error leaves the message empty under the error title.
        m_message->setText(m_result->error ? localizedMessage(*m_result->error) : QString());
        break;
    }
}

CheckForUpdatesView::CheckForUpdatesView(Updater &updater, QObject *parent) : QAction(parent), m_updater(updater)
{
    setEnabled(true);
    // On macOS this places the item in the application menu, and it keeps Qt from guessing a role
    // from the translated text.
    setMenuRole(QAction::ApplicationSpecificRole);
    connect(this, &QAction::triggered, this, &CheckForUpdatesView::checkForUpdates);
    retranslate();
}

void CheckForUpdatesView::retranslate()
{
    setText(localized(u"updates.check"_s));
}

void CheckForUpdatesView::checkForUpdates()
{
    // One dialog at a time; asking again brings it forward and checks again.
    static QPointer<UpdateDialog> dialog;
    // The pointer is shared by every instance of this action and turns null when the dialog is
    // deleted, so a closed dialog is replaced by a new one.
    if (!dialog) {
        dialog = new UpdateDialog(m_updater);
        // The dialog has no parent to delete it, so closing it must; accept() from the OK button
        // counts as closing too.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // If the dialog is still checking, this call does nothing and the running check goes on.
    dialog->check();
}

} // namespace kestrune
