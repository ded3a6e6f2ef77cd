#pragma once

#include <QDialog>

namespace kestrune {

// A sheet over a window: a window-modal dialog holding one content view, sized to it. Escape and
// closing the dialog dismiss it like any other way; the host hears of every dismissal through
// QDialog::finished and owns the decision what that means.
class SheetDialog final : public QDialog
{
    Q_OBJECT

public:
    SheetDialog(QWidget *content, QWidget *window);

    QWidget *content() const { return m_content; }

private:
    QWidget *m_content;
};

} // namespace kestrune
