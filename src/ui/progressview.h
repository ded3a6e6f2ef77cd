#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPainter;
class QTimer;

namespace kestrune {

// An indeterminate progress indicator: a spinner, with a label from a text key below it when one
// is given, centred in all the space it gets. It animates only while shown.
class ProgressView final : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressView(QString labelKey = {}, QWidget *parent = nullptr);

    QString labelText() const;

    // The spinner's look, shared with rows that draw small spinners themselves: spokes around the
    // centre, their brightness turning with a clock common to every spinner of the program.
    static void paintSpinner(QPainter &painter, const QRectF &rect, const QColor &color);
    // How often a spinner needs a repaint to turn smoothly.
    static constexpr int frameInterval = 83;
    static constexpr int regularSize = 32;
    static constexpr int smallSize = 16;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_labelKey;
    QWidget *m_spinner;
    QLabel *m_label;
    QTimer *m_timer;
};

} // namespace kestrune
