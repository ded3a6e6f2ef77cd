#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPalette;
class QWidget;

namespace kestrune {

// The semantic text styles of the interface, mapped to fonts in one place.
enum class TextStyle { title, title2, title3, headline, subheadline, body, callout, caption, caption2 };

QFont font(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight);

// Sets the widget's font to the style (optionally with a weight).
void setTextStyle(QWidget *widget, TextStyle style);
void setTextStyle(QWidget *widget, TextStyle style, QFont::Weight weight);

// A label for plain text (never read as rich text: names and paths come from outside) in a style.
QLabel *textLabel(TextStyle style, QWidget *parent = nullptr);
QLabel *textLabel(TextStyle style, QFont::Weight weight, QWidget *parent = nullptr);

// Legibility: texts keep at least 4.5:1 contrast against what they are drawn on (3:1 for large
// text), as the accessibility guidelines measure it.
inline constexpr double minimumTextContrast = 4.5;
inline constexpr double minimumLargeTextContrast = 3.0;
// The contrast ratio of two colours (1 to 21), their alpha ignored.
double contrastRatio(const QColor &first, const QColor &second);
// `ink` laid over the opaque `ground` at its alpha times `opacity`: the colour the eye sees.
QColor composited(const QColor &ink, const QColor &ground, qreal opacity = 1.0);
// The nearest colour to `ink` (same hue, darker on a light ground, lighter on a dark one) that,
// drawn at `opacity` over `ground`, keeps `minimum` contrast to it. Opaque.
QColor legibleColor(const QColor &ink, const QColor &ground, double minimum = minimumTextContrast, qreal opacity = 1.0);

// The dimmed colour for secondary texts: the window text, faded towards the window, but never
// below the legible contrast against the window or the list ground (opaque).
QColor secondaryColor(const QPalette &palette);
// The same for a text on a given ground, as list rows draw them.
QColor secondaryColor(const QColor &text, const QColor &ground);
void setSecondaryStyle(QWidget *widget);
// A fixed colour for a widget's text (orange marks, tinted texts).
void setTextColor(QWidget *widget, const QColor &color);

// Whether `text` in `font` draws every character with a real glyph of a font that has it (among
// the fallback fonts the text layout chooses), rather than the empty box of a missing glyph.
bool rendersWithGlyphs(const QString &text, const QFont &font);

// The named colours the interface uses. Symbols and grounds take them as they are; texts take them
// through legibleColor() for the ground they are drawn on.
QColor orangeColor();
QColor greenColor();
QColor accentColor(const QPalette &palette);

} // namespace kestrune
