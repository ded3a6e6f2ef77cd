/*
 * Shows a small spinner that a timer keeps repainting. Show and hide events start and stop that
 * timer and announce the busy change, so the widget's visibility is its only on/off switch.
 */
#include "ui/smallprogressview.h"

#include "ui/accessiblefactory.h"
#include "ui/progressview.h"

#include <QPainter>
#include <QTimer>

namespace kestrune {

SmallProgressView::SmallProgressView(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    ensureAccessibleInterfaces();
    setFixedSize(ProgressView::smallSize, ProgressView::smallSize);
    m_timer->setInterval(ProgressView::frameInterval);
    // update() has several overloads; qOverload<>() picks the one without arguments.
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void SmallProgressView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ProgressView::paintSpinner(painter, rect(), palette().color(QPalette::WindowText));
}

void SmallProgressView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
    announceBusyChange(this);
}

void SmallProgressView::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
    announceBusyChange(this);
}

} // namespace kestrune
