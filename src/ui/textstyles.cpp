/*
 * Turns text styles into fonts and ink colours into readable ones. Fonts start from the
 * application font, scaled and weighted by a table, and the widget helpers all take that one path.
 * Colours are built from two measures, composited() and contrastRatio(): legibleColor() searches
 * with them for an ink that passes, and the secondary colours are a faded ink sent through that
 * search. Nothing is cached, so a call sees the application font or palette as it is at that
 * moment.
 */
#include "ui/textstyles.h"

#include <algorithm>
#include <cmath>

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
    // Reached only by a value outside the enumerators; it then reads as body text.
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
    // A font holds its size either in points or in pixels, and pointSizeF() is negative for one
    // set in pixels, which picks the branch below. From a base of 13 points a title becomes 22;
    // from 9 points a caption would be 6.9 and is lifted to 7.5.
    const StyleMetrics m = metrics(style);
    // Small desktop fonts (9 points is common on Linux) would scale the captions below what stays
    // legible; like the platform's own smallest style they never go below 10 pixels (7.5 points).
    if (base.pointSizeF() > 0)
        base.setPointSizeF(std::max(base.pointSizeF() * m.scale, smallestPointSize));
    else
        base.setPixelSize(std::max(smallestPixelSize, int(base.pixelSize() * m.scale + 0.5)));
    // Replaces the weight of the application font, so a bold system font does not make every style
    // bold.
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
    // The default format guesses from the content whether a text is rich.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(style, weight));
    return label;
}

double contrastRatio(const QColor &first, const QColor &second)
{
    // Relative luminance as the web accessibility guidelines define it: each sRGB channel is made
    // linear first, then weighted by how bright the eye finds it.
    const auto luminance = [](const QColor &color) {
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        const QColor rgb = color.toRgb();
        return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
    };
    const double a = luminance(first);
    const double b = luminance(second);
    // The lighter colour always goes on top, so the order of the arguments does not matter. White
    // against black gives 1.05 / 0.05 = 21, equal colours give 1, and the added 0.05 keeps black
    // from dividing by zero.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor composited(const QColor &ink, const QColor &ground, qreal opacity)
{
    const QColor top = ink.toRgb();
    const QColor bottom = ground.toRgb();
    // The clamp keeps the mix between the two colours. Black at half opacity over white gives 0.5
    // in each channel.
    const double alpha = std::clamp(top.alphaF() * opacity, 0.0, 1.0);
    const auto mix = [alpha](double over, double under) { return over * alpha + under * (1.0 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())));
}

QColor legibleColor(const QColor &ink, const QColor &ground, double minimum, qreal opacity)
{
    // The ink's own alpha is used up here, so the candidates below are opaque and only the opacity
    // is still to be applied to them.
    const QColor base = composited(ink, ground);
    // A translucent ground is taken to lie on white.
    const QColor opaqueGround = composited(ground, Qt::white);
    // Towards black on a light ground, towards white on a dark one; in small steps, so that the
    // hue stays recognisable and the colour moves no further than needed.
    const bool lightGround = contrastRatio(opaqueGround, Qt::black) >= contrastRatio(opaqueGround, Qt::white);
    const QColor target = lightGround ? QColor(Qt::black) : QColor(Qt::white);
    QColor candidate = base;
    // Step 0 tries the ink unchanged, so one that is legible already comes back as it is. Step 100
    // is pure black or white, and is returned even when a low opacity keeps it under the minimum.
    for (int step = 0; step <= 100; ++step) {
        const double share = step / 100.0;
        candidate = QColor::fromRgbF(float(base.redF() * (1 - share) + target.redF() * share),
                                     float(base.greenF() * (1 - share) + target.greenF() * share),
                                     float(base.blueF() * (1 - share) + target.blueF() * share));
        if (contrastRatio(composited(candidate, opaqueGround, opacity), opaqueGround) >= minimum)
            break;
    }
    return candidate;
}

QColor secondaryColor(const QColor &text, const QColor &ground)
{
    QColor faded = text;
    // Black on white fades to a grey of 0.45, about 4.76 to 1. That is just under the 4.8 asked
    // for below, so one step of the search darkens it to about 4.84.
    faded.setAlphaF(0.55f);
    // A little above the threshold, so that a ground that shades slightly (a gradient) stays clear.
    return legibleColor(faded, ground, minimumTextContrast + 0.3);
}

QColor secondaryColor(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    // Secondary texts stand on the window and on lists alike: legible on both.
    const QColor onWindow = secondaryColor(text, window);
    const QColor onBase = secondaryColor(text, base);
    const auto legibleOnBoth = [&](const QColor &color) {
        return contrastRatio(color, window) >= minimumTextContrast && contrastRatio(color, base) >= minimumTextContrast;
    };
    // The window's colour wins when it passes on both grounds and also when neither colour does;
    // the list's colour is taken only when it alone passes.
    return legibleOnBoth(onWindow) || !legibleOnBoth(onBase) ? onWindow : onBase;
}

void setSecondaryStyle(QWidget *widget)
{
    setTextColor(widget, secondaryColor(widget->palette()));
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    // Labels, text fields and buttons each read a different role. Setting a role without a group
    // covers the active, inactive and disabled states alike.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    widget->setPalette(palette);
}

bool rendersWithGlyphs(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Glyph runs exist only for text laid out in lines, so lines are created until the text is
    // used up.
    while (layout.createLine().isValid()) { }
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return text.isEmpty();
    for (const QGlyphRun &run : runs) {
        if (!run.rawFont().isValid())
            return false;
        // Glyph indexes count within the font of their own run; text that falls back to another
        // font comes as a separate run.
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
