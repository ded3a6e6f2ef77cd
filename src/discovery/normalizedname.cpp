/*
 * Reduces names to a form that can be compared: "Foo Bar 2.0" becomes "foobar20", and a name of
 * punctuation alone becomes empty.
 */
#include "discovery/normalizedname.h"

#include <QList>

namespace kestrune::RelatedFilesFinder {

QString normalizedName(const QString &name)
{
    const QString lowered = name.toLower();
    QList<char32_t> kept;
    for (const uint codePoint : lowered.toUcs4()) {
        if (QChar::isLetterOrNumber(char32_t(codePoint)))
            kept.append(char32_t(codePoint));
    }
    return QString::fromUcs4(kept.constData(), kept.size());
}

} // namespace kestrune::RelatedFilesFinder
