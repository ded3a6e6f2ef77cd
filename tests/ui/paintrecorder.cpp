/*
 * Stands in for a screen so that tests can read which texts a widget paints, in which ink and on
 * which ground. textsOf renders the widget into a recorder, and QPainter passes each drawing call
 * to the engine, which produces no pixels. Fills and pictures are kept as layers in device
 * coordinates, in paint order. A text is resolved at once against the layers recorded so far, so
 * whatever is painted later does not change its ground or contrast. Texts centred on disabled
 * children are dropped at the end.
 */
#include "paintrecorder.h"

#include "ui/textstyles.h"

#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QTextItem>
#include <QWidget>

namespace kestrune::test {

namespace {

// Shared by metric() and the pixel-to-point conversion in drawTextItem; if the two differed, texts
// would be classed as large at the wrong size.
constexpr int recorderDpi = 96;

// Something that covers part of the device: a shape with one colour, or a picture.
struct Layer
{
    // Already mapped through the painter's transform, so groundAt can test a device point against
    // it directly.
    QPainterPath area;
    QColor color; // with its alpha, opacity applied
    QImage image; // when a picture: sampled where a text stands
    QTransform toImage; // device coordinates to the picture's pixels
    // The painter's opacity at the time of drawing, kept apart from the colour's alpha and
    // combined with it in groundAt.
    qreal opacity = 1;
};

QColor brushColor(const QBrush &brush)
{
    if (const QGradient *gradient = brush.gradient()) {
        // A gradient by the average of its stops.
        double r = 0, g = 0, b = 0, a = 0;
        // Stop positions are ignored: opaque black and white stops give an opaque mid grey
        // wherever they sit.
        const QGradientStops stops = gradient->stops();
        for (const QGradientStop &stop : stops) {
            r += stop.second.redF();
            g += stop.second.greenF();
            b += stop.second.blueF();
            a += stop.second.alphaF();
        }
        // At least 1, so that an empty list of stops does not divide by zero.
        const double n = std::max<qsizetype>(1, stops.size());
        return QColor::fromRgbF(float(r / n), float(g / n), float(b / n), float(a / n));
    }
    if (!brush.textureImage().isNull()) {
        const QImage texture = brush.textureImage();
        return texture.pixelColor(texture.width() / 2, texture.height() / 2);
    }
    return brush.color();
}

class RecordingEngine final : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating gradients, transforms or opacity with
    // other calls. The shapes therefore arrive untransformed, and each method applies
    // state->transform() itself.
    RecordingEngine() : QPaintEngine(AllFeatures) { }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // Nothing to copy, since the drawing methods read the pen, brush, transform and opacity from
    // state when they are called.
    void updateState(const QPaintEngineState &) override { }
    Type type() const override { return User; }

    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(rects[i]);
            fill(path);
        }
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            drawRects(std::array {QRectF(rects[i])}.data(), 1);
    }
    void drawPath(const QPainterPath &path) override { fill(path); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        // An open line has no interior, so it covers no ground.
        if (mode == PolylineMode)
            return;
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        fill(path);
    }
    void drawEllipse(const QRectF &rect) override
    {
        QPainterPath path;
        path.addEllipse(rect);
        fill(path);
    }
    void drawPixmap(const QRectF &target, const QPixmap &pixmap, const QRectF &source) override
    {
        drawImage(target, pixmap.toImage(), source, Qt::AutoColor);
    }
    void drawImage(const QRectF &target, const QImage &image, const QRectF &source, Qt::ImageConversionFlags) override
    {
        if (image.isNull() || target.isEmpty())
            return;
        Layer layer;
        const QTransform transform = state->transform();
        layer.area.addPolygon(transform.map(QPolygonF(target)));
        // Builds the way back from device to picture: undo the painter's transform, move the
        // target's corner to the origin, scale to the source's size, then add the source's corner.
        // With no painter transform, a target at (10, 20) of 100 by 50 and a source at (0, 0) of
        // 200 by 100, device point (60, 45) becomes (50, 25) and then pixel (100, 50).
        QTransform toTarget = QTransform::fromTranslate(-target.left(), -target.top());
        toTarget *= QTransform::fromScale(source.width() / target.width(), source.height() / target.height());
        toTarget *= QTransform::fromTranslate(source.left(), source.top());
        layer.toImage = transform.inverted() * toTarget;
        layer.image = image.convertToFormat(QImage::Format_ARGB32);
        layer.opacity = state->opacity();
        m_layers.append(std::move(layer));
    }
    void drawTiledPixmap(const QRectF &rect, const QPixmap &pixmap, const QPointF &) override
    {
        if (pixmap.isNull())
            return;
        const QImage image = pixmap.toImage();
        Layer layer;
        layer.area.addPolygon(state->transform().map(QPolygonF(rect)));
        // The middle pixel stands for the whole tile, which is why the tiling offset is not
        // needed.
        layer.color = image.pixelColor(image.width() / 2, image.height() / 2);
        layer.opacity = state->opacity();
        m_layers.append(std::move(layer));
    }
    void drawTextItem(const QPointF &point, const QTextItem &item) override
    {
        // Trimmed only to skip blank runs; the recorded text keeps its spaces.
        const QString text = item.text().trimmed();
        if (text.isEmpty())
            return;
        // The point lies on the baseline, so the box starts one ascent above it: baseline 30,
        // ascent 12 and descent 4 give a top of 18 and a height of 16.
        const QRectF local(point.x(), point.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        const QRectF rect = state->transform().mapRect(local);
        DrawnText drawn;
        drawn.text = item.text();
        drawn.rect = rect;
        drawn.font = item.font();
        // Sampled at the centre alone, and needed before the ink, because a translucent pen is
        // blended over this ground before the ratio is taken.
        drawn.ground = groundAt(rect.center());
        drawn.ink = composited(state->pen().color(), drawn.ground, state->opacity());
        drawn.ratio = contrastRatio(drawn.ink, drawn.ground);
        // pointSizeF() is -1 for a font sized in pixels, which is then converted: 24 pixels at 96
        // dpi are 18 points, just enough to count as large.
        const double points
            = drawn.font.pointSizeF() > 0 ? drawn.font.pointSizeF() : drawn.font.pixelSize() * 72.0 / recorderDpi;
        drawn.large = points >= 18 || (points >= 14 && drawn.font.weight() >= QFont::Bold);
        m_texts.append(drawn);
    }

    QList<DrawnText> texts() const { return m_texts; }

private:
    void fill(const QPainterPath &path)
    {
        // Only the brush counts: a shape drawn with a pen and no brush leaves no layer, so
        // outlines are not part of the ground.
        const QBrush brush = state->brush();
        if (brush.style() == Qt::NoBrush)
            return;
        Layer layer;
        layer.area = state->transform().map(path);
        layer.color = brushColor(brush);
        layer.opacity = state->opacity();
        m_layers.append(std::move(layer));
    }

    // Every layer under the point, composited in the order painted, over white.
    QColor groundAt(const QPointF &point) const
    {
        QColor ground(Qt::white);
        for (const Layer &layer : m_layers) {
            if (!layer.area.contains(point))
                continue;
            QColor color = layer.color;
            if (!layer.image.isNull()) {
                const QPoint pixel = layer.toImage.map(point).toPoint();
                // Rounding can land just past the edge, such as x = 199.6 becoming 200 in a
                // picture 200 pixels wide. Such a layer is passed over, since there is no pixel to
                // read.
                if (!layer.image.rect().contains(pixel))
                    continue;
                color = layer.image.pixelColor(pixel);
            }
            ground = composited(color, ground, layer.opacity);
        }
        return ground;
    }

    // begin() does not clear these lists, so a second painting on the same recorder would add to
    // the first; textsOf uses a new recorder each time.
    QList<Layer> m_layers;
    QList<DrawnText> m_texts;
};

} // namespace

PaintRecorder::PaintRecorder(QSize size) : m_size(size), m_engine(std::make_unique<RecordingEngine>())
{ }

PaintRecorder::~PaintRecorder() = default;

QPaintEngine *PaintRecorder::paintEngine() const
{
    return m_engine.get();
}

QList<DrawnText> PaintRecorder::texts() const
{
    // The cast holds because the constructor creates the engine as a RecordingEngine.
    return static_cast<RecordingEngine *>(m_engine.get())->texts();
}

int PaintRecorder::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    case PdmWidthMM:
        // Pixels to millimetres at 25.4 mm per inch in whole numbers: 960 pixels give 254 mm.
        // Multiplying before dividing keeps the precision.
        return m_size.width() * 254 / (10 * recorderDpi);
    case PdmHeightMM:
        return m_size.height() * 254 / (10 * recorderDpi);
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return recorderDpi;
    case PdmDevicePixelRatio:
        return 1;
    // Qt expects this ratio multiplied by its fixed scale factor, so the bare factor means a ratio
    // of 1.
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    }
    return 0;
}

QList<DrawnText> PaintRecorder::textsOf(QWidget *widget)
{
    PaintRecorder recorder(widget->size());
    // Rendering at the origin makes device coordinates equal the widget's own, which the disabled
    // areas below rely on.
    widget->render(&recorder, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // The labels of disabled controls are exempt from the contrast rules: they are left out.
    QList<QRect> disabled;
    // Searches all descendants but not the widget itself, so text that a disabled widget paints
    // directly is kept.
    const QList<QWidget *> children = widget->findChildren<QWidget *>();
    for (const QWidget *child : children) {
        if (child->isVisible() && !child->isEnabled())
            disabled.append(QRect(child->mapTo(widget, QPoint(0, 0)), child->size()));
    }
    QList<DrawnText> texts = recorder.texts();
    // Decided by position, not by which widget painted the text: one whose centre falls inside a
    // disabled child's rectangle is removed.
    texts.removeIf([&](const DrawnText &text) {
        return std::any_of(disabled.cbegin(), disabled.cend(),
                           [&](const QRect &area) { return area.contains(text.rect.center().toPoint()); });
    });
    return texts;
}

} // namespace kestrune::test
