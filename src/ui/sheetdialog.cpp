#include "ui/sheetdialog.h"

#include "ui/accessiblefactory.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrune {

SheetDialog::SheetDialog(QWidget *content, QWidget *window)
    : QDialog(window), m_content(content), m_window(window ? window->window() : nullptr)
{
#ifdef Q_OS_MACOS
    setWindowFlag(Qt::Sheet);
#endif
    ensureAccessibleInterfaces();
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);
    if (window)
        setWindowTitle(window->windowTitle());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
    if (m_window)
        m_window->installEventFilter(this);
}

void SheetDialog::centreOnWindow()
{
    if (!m_window)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(m_window->frameGeometry().center());
    move(frame.topLeft());
}

void SheetDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centreOnWindow();
    // The frame's size is known once the window manager has framed the sheet, which on a busy
    // desktop can come a moment later and place the sheet by the manager's own rules.
    for (const int delay : {0, 100, 400})
        QTimer::singleShot(delay, this, &SheetDialog::centreOnWindow);
}

bool SheetDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && isVisible()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
        centreOnWindow();
    return QDialog::eventFilter(watched, event);
}

} // namespace kestrune
