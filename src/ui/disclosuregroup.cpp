/*
 * Keeps the open or closed state solely in the tool button's checked flag, which a click and
 * setExpanded() both change. The toggled handler then turns the arrow, shows or hides the content
 * and emits expandedChanged().
 */
#include "ui/disclosuregroup.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace kestrune {

DisclosureGroup::DisclosureGroup(QWidget *content, QWidget *parent)
    : QWidget(parent), m_toggle(new QToolButton(this)), m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toggle->setCheckable(true);
    m_toggle->setChecked(false);
    m_toggle->setAutoRaise(true);
    // A disclosure label, not a push button: no sunken frame while expanded.
    m_toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px 0; }"));
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    // Adding the content to the layout also makes it a child of this group, which then deletes it.
    layout->addWidget(m_content);
    // Hidden explicitly, since the handler below runs only on a change of state.
    m_content->setVisible(false);
    connect(m_toggle, &QToolButton::toggled, this, [this](bool expanded) {
        m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        m_content->setVisible(expanded);
        Q_EMIT expandedChanged(expanded);
    });
}

void DisclosureGroup::setLabel(const QString &text)
{
    m_toggle->setText(text);
}

QString DisclosureGroup::label() const
{
    return m_toggle->text();
}

bool DisclosureGroup::isExpanded() const
{
    return m_toggle->isChecked();
}

void DisclosureGroup::setExpanded(bool expanded)
{
    // Setting the current state again emits no signal.
    m_toggle->setChecked(expanded);
}

} // namespace kestrune
