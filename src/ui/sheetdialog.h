#pragma once

#include <QDialog>
#include <QPointer>

namespace kestrune {

// A sheet over a window: a window-modal dialog holding one content view, sized to it. Escape and
// closing the dialog dismiss it like any other way; the host hears of every dismissal through
// QDialog::finished and owns the decision what that means.
//
// The sheet stays centred on its window: when it is shown, and again whenever the window moves or
// changes size, so that a window the window manager places only after the sheet came up (as at
// the first start) still has its sheet in the middle.
class SheetDialog final : public QDialog
{
    Q_OBJECT

public:
    SheetDialog(QWidget *content, QWidget *window);

    QWidget *content() const { return m_content; }

    // Moves the sheet to the centre of its window.
    void centreOnWindow();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_content;
    QPointer<QWidget> m_window;
};

} // namespace kestrune
