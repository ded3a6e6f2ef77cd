#pragma once

#include <QWidget>

class QTimer;

namespace kestrune {

// A small indeterminate progress indicator without a label, for footers and rows. It turns only
// while shown.
class SmallProgressView final : public QWidget
{
    Q_OBJECT

public:
    explicit SmallProgressView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
};

} // namespace kestrune
