/*
 * Shows a symbol and two texts stacked in the middle of the widget. The text keys are kept as
 * members, so retranslate() can look the words up again; it runs once at construction and again on
 * each language change.
 */
#include "ui/contentunavailableview.h"

#include "base/localization.h"
#include "ui/symbols.h"
#include "ui/textstyles.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

ContentUnavailableView::ContentUnavailableView(QString titleKey, QString symbolName, QString descriptionKey,
                                               QWidget *parent)
    : QWidget(parent)
    , m_titleKey(std::move(titleKey))
    , m_symbolName(std::move(symbolName))
    , m_descriptionKey(std::move(descriptionKey))
    , m_symbol(new QLabel(this))
    , m_title(textLabel(TextStyle::title2, QFont::Bold, this))
    , m_description(textLabel(TextStyle::body, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    // This stretch and the equal one after the labels share the spare height, which keeps the
    // group vertically centred.
    layout->addStretch(1);
    for (QLabel *label : {m_symbol, m_title, m_description}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    // Reads the member, since the parameter of the same purpose was already moved from in the
    // initialiser list.
    m_symbol->setPixmap(symbolPixmap(m_symbolName, 44, devicePixelRatioF(), secondaryColor(palette())));
    m_description->setWordWrap(true);
    setSecondaryStyle(m_description);
    m_title->setObjectName(QStringLiteral("title"));
    m_description->setObjectName(QStringLiteral("description"));
    // The labels get their first texts here.
    retranslate();
}

QString ContentUnavailableView::titleText() const
{
    // Gives the translated text on display, not the key.
    return m_title->text();
}

QString ContentUnavailableView::descriptionText() const
{
    return m_description->text();
}

void ContentUnavailableView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void ContentUnavailableView::retranslate()
{
    m_title->setText(localized(m_titleKey));
    m_description->setText(localized(m_descriptionKey));
}

} // namespace kestrune
