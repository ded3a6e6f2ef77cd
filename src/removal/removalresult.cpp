/*
 * Gives each removal outcome its fixed, untranslated name. The switch has no default, so a value
 * outside the enumeration ends at the last return as a null string.
 */
#include "removal/removalresult.h"

using namespace Qt::StringLiterals;

namespace kestrune {

QString caseName(RemovalResult::Outcome outcome)
{
    switch (outcome) {
    case RemovalResult::Outcome::moved:
        return u"moved"_s;
    case RemovalResult::Outcome::failed:
        return u"failed"_s;
    case RemovalResult::Outcome::skipped:
        return u"skipped"_s;
    case RemovalResult::Outcome::notSelected:
        return u"notSelected"_s;
    case RemovalResult::Outcome::dryRun:
        return u"dryRun"_s;
    }
    return {};
}

} // namespace kestrune
