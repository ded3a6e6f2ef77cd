#include "ui/textstyles.h"

#include <algorithm>

#include <QApplication>
#include <QGlyphRun>
#include <QLabel>
#include <QPalette>
#include <QRawFont>
#include <QTextLayout>
#include <QWidget>

namespace kestrune {

namespace {

// Sizes relative to the body text, after the platform's own type scale (body 13, title 22 points).
struct StyleMetrics
{
    double scale;
    QFont::Weight weight;
};

constexpr qreal smallestPointSize = 7.5;
constexpr int smallestPixelSize = 10;

StyleMetrics metrics(TextStyle style)
{
    switch (style) {
    case TextStyle::title:
        return {22.0 / 13.0, QFont::Normal};
    case TextStyle::title2:
        return {17.0 / 13.0, QFont::Normal};
    case TextStyle::title3:
        return {15.0 / 13.0, QFont::Normal};
    case TextStyle::headline:
        return {1.0, QFont::Bold};
    case TextStyle::subheadline:
        return {11.0 / 13.0, QFont::Normal};
    case TextStyle::body:
        return {1.0, QFont::Normal};
    case TextStyle::callout:
        return {12.0 / 13.0, QFont::Normal};
    case TextStyle::caption:
        return {10.0 / 13.0, QFont::Normal};
    case TextStyle::caption2:
        return {10.0 / 13.0, QFont::Medium};
    }
    return {1.0, QFont::Normal};
}

} // namespace

QFont font(TextStyle style)
{
    return font(style, metrics(style).weight);
}

QFont font(TextStyle style, QFont::Weight weight)
{
    QFont base = QApplication::font();
    const StyleMetrics m = metrics(style);
    // Small desktop fonts (9 points is common on Linux) would scale the captions below what stays
    // legible; like the platform's own smallest style they never go below 10 pixels (7.5 points).
    if (base.pointSizeF() > 0)
        base.setPointSizeF(std::max(base.pointSizeF() * m.scale, smallestPointSize));
    else
        base.setPixelSize(std::max(smallestPixelSize, int(base.pixelSize() * m.scale + 0.5)));
    base.setWeight(weight);
    return base;
}

void setTextStyle(QWidget *widget, TextStyle style)
{
    widget->setFont(font(style));
}

void setTextStyle(QWidget *widget, TextStyle style, QFont::Weight weight)
{
    widget->setFont(font(style, weight));
}

QLabel *textLabel(TextStyle style, QWidget *parent)
{
    return textLabel(style, metrics(style).weight, parent);
}

QLabel *textLabel(TextStyle style, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(style, weight));
    return label;
}

QColor secondaryColor(const QPalette &palette)
{
    QColor color = palette.color(QPalette::Active, QPalette::WindowText);
    color.setAlphaF(0.55f);
    return color;
}

void setSecondaryStyle(QWidget *widget)
{
    setTextColor(widget, secondaryColor(widget->palette()));
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    widget->setPalette(palette);
}

bool rendersWithGlyphs(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) { }
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return text.isEmpty();
    for (const QGlyphRun &run : runs) {
        if (!run.rawFont().isValid())
            return false;
        const QList<quint32> glyphs = run.glyphIndexes();
        // Glyph 0 is every font's "missing glyph" box.
        if (std::any_of(glyphs.cbegin(), glyphs.cend(), [](quint32 glyph) { return glyph == 0; }))
            return false;
    }
    return true;
}

QColor orangeColor()
{
    return QColor(255, 149, 0);
}

QColor greenColor()
{
    return QColor(52, 199, 89);
}

QColor accentColor(const QPalette &palette)
{
    return palette.color(QPalette::Active, QPalette::Highlight);
}

} // namespace kestrune
