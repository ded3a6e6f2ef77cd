/*
 * Gives each kind of related file its translated name and the name of its symbol.
 */
#include "ui/kindpresentation.h"

#include "base/localization.h"

using namespace Qt::StringLiterals;

namespace kestrune {

QString localizedName(RelatedFile::Kind kind)
{
    return localized(textKey(kind));
}

QString symbolName(RelatedFile::Kind kind)
{
    // In declaration order of RelatedFile::Kind.
    static const QString symbols[] = {
        u"folder"_s,
        u"archivebox"_s,
        u"slider.horizontal.3"_s,
        u"clock.arrow.circlepath"_s,
        u"doc.text"_s,
        u"gearshape.2"_s,
        u"shippingbox"_s,
        u"shippingbox.fill"_s,
        u"globe"_s,
        u"network"_s,
        u"birthday.cake"_s,
        u"applescript"_s,
        u"gearshape.2.fill"_s,
        u"wrench.and.screwdriver"_s,
    };
    // Catches an added or missing entry at compile time, as privilegedHelper has to match the last
    // of the 14 symbols. Swapped entries would still pass, so the order must be kept by hand.
    static_assert(std::size(symbols) == std::size_t(RelatedFile::Kind::privilegedHelper) + 1);
    return symbols[std::size_t(kind)];
}

} // namespace kestrune
