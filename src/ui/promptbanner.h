#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrune {

// The look shared by the banners that explain missing rights: an orange shield, the explanation
// and one button, on a light orange rounded ground, inset from the screen's edges. Subclasses give
// the texts (read again on every language change) and what the button does.
class PromptBanner : public QWidget
{
    Q_OBJECT

public:
    static constexpr int innerPadding = 10;
    static constexpr int spacing = 10;
    static constexpr int cornerRadius = 8;
    static constexpr int topInset = 8;
    static constexpr qreal groundOpacity = 0.12;

    QString text() const;
    QPushButton *button() const { return m_button; }

protected:
    explicit PromptBanner(QWidget *parent);

    virtual QString currentText() const = 0;
    virtual QString currentButtonText() const = 0;
    // Sets both texts from the current language; subclasses call it once they are built.
    void retranslate();

    void changeEvent(QEvent *event) override;

private:
    QLabel *m_symbol;
    QLabel *m_text;
    QPushButton *m_button;
};

} // namespace kestrune
