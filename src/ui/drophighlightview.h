#pragma once

#include <QImage>
#include <QWidget>

namespace kestrune {

// Drawn over a whole window while a bundle is dragged over it: a translucent rounded panel with a
// dashed accent border, the drop symbol and the hint. It takes no mouse events, so clicks and
// scrolling reach the views underneath.
class DropHighlightView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int inset = 16;
    static constexpr qreal cornerRadius = 12;
    static constexpr qreal borderWidth = 3;
    static constexpr qreal dashLength = 8;
    static constexpr int symbolSize = 36;
    static constexpr int spacing = 8;

    explicit DropHighlightView(QWidget *parent = nullptr);

    QString hintText() const;
    // What lies under the highlight, drawn blurred behind the translucent panel (the platform's
    // material blurs the content behind it); its size is taken to match the highlight's own.
    void setBackdrop(const QPixmap &content);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QImage m_backdrop;
};

} // namespace kestrune
