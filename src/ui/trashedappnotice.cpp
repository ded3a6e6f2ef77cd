/*
 * A bar that stays hidden until offer() hands it an application and its files, and shows only if
 * at least one file is selected. Both buttons hide it; the review button also emits a signal,
 * after which the receiver can read app() and files(). The message is built from that stored
 * state, so a language change can rebuild it at any time.
 */
#include "ui/trashedappnotice.h"

#include "base/localization.h"
#include "ui/removalstyle.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace kestrune {

TrashedAppNotice::TrashedAppNotice(QWidget *parent)
    : QWidget(parent), m_message(new QLabel(this)), m_review(new QPushButton(this)), m_dismiss(new QPushButton(this))
{
    setObjectName(u"trashedAppNotice"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    m_message->setObjectName(u"message"_s);
    m_message->setWordWrap(true);
    m_review->setObjectName(u"reviewButton"_s);
    m_dismiss->setObjectName(u"dismissButton"_s);
    m_review->setAutoDefault(false);
    m_dismiss->setAutoDefault(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(RemovalStyle::blockMargins);
    layout->setSpacing(RemovalStyle::defaultSpacing);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_dismiss);
    layout->addWidget(m_review);
    connect(m_review, &QPushButton::clicked, this, [this] {
        // Hidden before the signal, as a directly connected receiver runs inside the emit and may
        // open a dialog there.
        hide();
        Q_EMIT reviewRequested();
    });
    connect(m_dismiss, &QPushButton::clicked, this, &QWidget::hide);
    retranslate();
    // Without an explicit hide() a child widget appears together with its parent.
    hide();
}

void TrashedAppNotice::offer(const InstalledApp &app, QList<RelatedFile> files)
{
    m_app = app;
    m_files = std::move(files);
    retranslate();
    // An offer without selected files also hides a notice that is still showing.
    setVisible(tickedCount() > 0);
}

int TrashedAppNotice::tickedCount() const
{
    return int(
        std::count_if(m_files.cbegin(), m_files.cend(), [](const RelatedFile &file) { return file.isSelected; }));
}

QString TrashedAppNotice::messageText() const
{
    const int count = tickedCount();
    // Zero takes the plural form too, as in the constructor, where the bar is hidden.
    if (count == 1)
        return localizedFormat(u"trashedElsewhere.message.singular"_s, {m_app.name});
    return localizedFormat(u"trashedElsewhere.message.plural"_s, {m_app.name, count});
}

void TrashedAppNotice::retranslate()
{
    m_message->setText(messageText());
    m_review->setText(localized(u"trashedElsewhere.review"_s));
    m_dismiss->setText(localized(u"trashedElsewhere.dismiss"_s));
}

void TrashedAppNotice::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace kestrune
