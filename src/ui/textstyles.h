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

// The dimmed colour for secondary texts.
QColor secondaryColor(const QPalette &palette);
void setSecondaryStyle(QWidget *widget);
// A fixed colour for a widget's text (orange marks, tinted texts).
void setTextColor(QWidget *widget, const QColor &color);

// Whether `text` in `font` draws every character with a real glyph of a font that has it (among
// the fallback fonts the text layout chooses), rather than the empty box of a missing glyph.
bool rendersWithGlyphs(const QString &text, const QFont &font);

// The named colours the interface uses.
QColor orangeColor();
QColor greenColor();
QColor accentColor(const QPalette &palette);

} // namespace kestrune
