#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPaintDevice>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <memory>

class QWidget;

namespace kestrune::test {

// One text as a widget drew it: the colour of its ink and of the ground under it, both as the eye
// sees them (opacity and translucent layers composited), taken from the painter's own colours.
struct DrawnText
{
    QString text;
    QRectF rect; // in the rendered widget's coordinates
    QFont font;
    QColor ink;
    QColor ground;
    double ratio = 0;
    // Large text in the accessibility guidelines' sense: 18 points, or 14 points bold.
    bool large = false;
};

// A paint device that records what is painted on it instead of making pixels: the fills (solid
// colours, gradients by their average, pictures by their pixels) and the texts. Rendering a widget
// onto it yields every text the widget and its children draw, with its ground.
class PaintRecorder final : public QPaintDevice
{
public:
    explicit PaintRecorder(QSize size);
    ~PaintRecorder() override;

    // Renders `widget` with its children and background; returns the texts drawn, in order, less
    // those of disabled controls.
    static QList<DrawnText> textsOf(QWidget *widget);

    QPaintEngine *paintEngine() const override;
    QList<DrawnText> texts() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    std::unique_ptr<QPaintEngine> m_engine;
};

} // namespace kestrune::test
