/*
 * Two flat buttons that tick or untick a whole list through its model. Clicks go straight to the
 * model, and its row signals come back to updateState(), which enables both buttons together. The
 * busy flag feeds the same function, so rows that arrive during busy time cannot switch the
 * buttons back on.
 */
#include "ui/selectionbuttons.h"

#include "base/localization.h"
#include "ui/relatedfilelistmodel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace kestrune {

SelectionButtons::SelectionButtons(RelatedFileListModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_all(new QPushButton(this)), m_none(new QPushButton(this))
{
    setObjectName(u"selectionButtons"_s);
    m_all->setObjectName(u"selectAllButton"_s);
    m_none->setObjectName(u"selectNoneButton"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (QPushButton *button : {m_all, m_none}) {
        button->setFlat(true);
        // In a dialog, push buttons are auto-default by default, and Enter could then trigger a
        // bulk change.
        button->setAutoDefault(false);
        // Never narrower than its label in any language: a cut "No seleccionar nad" reads as nothing.
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(button);
    }
    connect(m_all, &QPushButton::clicked, this, [this] {
        // The model is not owned here; the QPointer turns null if it is destroyed first, and the
        // click then does nothing.
        if (m_model)
            m_model->setAllSelected(true);
    });
    connect(m_none, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->setAllSelected(false);
    });
    connect(model, &QAbstractItemModel::modelReset, this, &SelectionButtons::updateState);
    connect(model, &QAbstractItemModel::rowsInserted, this, &SelectionButtons::updateState);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &SelectionButtons::updateState);
    retranslate();
    updateState();
}

void SelectionButtons::setBusy(bool busy)
{
    m_busy = busy;
    updateState();
}

void SelectionButtons::updateState()
{
    // An empty list, or one with nothing that can be ticked, disables both buttons.
    const bool enabled = !m_busy && m_model && m_model->hasSelectableFiles();
    m_all->setEnabled(enabled);
    m_none->setEnabled(enabled);
}

void SelectionButtons::retranslate()
{
    m_all->setText(localized(u"selection.all"_s));
    m_none->setText(localized(u"selection.none"_s));
}

void SelectionButtons::changeEvent(QEvent *event)
{
    // Labels are set again in place; the event still goes on to QWidget for its own handling.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace kestrune
