#include "ui/sheetdialog.h"

#include <QVBoxLayout>

namespace kestrune {

SheetDialog::SheetDialog(QWidget *content, QWidget *window) : QDialog(window), m_content(content)
{
#ifdef Q_OS_MACOS
    setWindowFlag(Qt::Sheet);
#endif
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);
    if (window)
        setWindowTitle(window->windowTitle());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
}

} // namespace kestrune
