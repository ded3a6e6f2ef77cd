/*
 * Maps the enums of a found item to their case names and text keys, and gives each item an
 * identity by its path. Lookups go through tables indexed by the enum's value, so table order and
 * declaration order have to agree.
 */
#include "discovery/relatedfile.h"

#include "platform/pathtext.h"

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

struct KindNames
{
    QString caseName;
    QString textKey;
};

// In declaration order of RelatedFile::Kind. Three keys are not the case names: "kind.savedState",
// "kind.webkit" and "kind.httpStorage" are what the text tables hold.
const KindNames &namesOf(RelatedFile::Kind kind)
{
    static const KindNames table[] = {
        {u"applicationSupport"_s, u"kind.applicationSupport"_s},
        {u"caches"_s, u"kind.caches"_s},
        {u"preferences"_s, u"kind.preferences"_s},
        {u"savedApplicationState"_s, u"kind.savedState"_s},
        {u"logs"_s, u"kind.logs"_s},
        {u"launchAgent"_s, u"kind.launchAgent"_s},
        {u"container"_s, u"kind.container"_s},
        {u"groupContainer"_s, u"kind.groupContainer"_s},
        {u"webKit"_s, u"kind.webkit"_s},
        {u"httpStorages"_s, u"kind.httpStorage"_s},
        {u"cookies"_s, u"kind.cookies"_s},
        {u"applicationScripts"_s, u"kind.applicationScripts"_s},
        {u"launchDaemon"_s, u"kind.launchDaemon"_s},
        {u"privilegedHelper"_s, u"kind.privilegedHelper"_s},
    };
    // Holds the number of rows to the number of cases, so a case added before privilegedHelper
    // without a row stops the build. It cannot notice two rows swapped or a case added after
    // privilegedHelper.
    static_assert(std::size(table) == std::size_t(RelatedFile::Kind::privilegedHelper) + 1);
    return table[std::size_t(kind)];
}

} // namespace

QString RelatedFile::id() const
{
    // With the trailing slashes cut, "/a/b/" and "/a/b" count as one item when lists are compared.
    return platform::withoutTrailingSlashes(path);
}

QString textKey(RelatedFile::Kind kind)
{
    return namesOf(kind).textKey;
}

QString caseName(RelatedFile::Kind kind)
{
    return namesOf(kind).caseName;
}

QString caseName(RelatedFile::MatchConfidence confidence)
{
    return confidence == RelatedFile::MatchConfidence::exact ? u"exact"_s : u"fuzzy"_s;
}

QString caseName(RelatedFile::FoundBy foundBy)
{
    static const QString names[] = {
        u"identifier"_s,         u"identifierExtension"_s, u"perHost"_s,      u"groupContainer"_s,
        u"launchAgentProgram"_s, u"launchAgentName"_s,     u"name"_s,         u"recentDocuments"_s,
        u"crashReport"_s,        u"vendorFamily"_s,        u"teamPrefixed"_s, u"nameVariant"_s,
    };
    static_assert(std::size(names) == std::size_t(RelatedFile::FoundBy::nameVariant) + 1);
    return names[std::size_t(foundBy)];
}

QString textKey(RelatedFile::FoundBy foundBy)
{
    // Built from the case name, so renaming an entry of the table above also changes the key that
    // is looked up.
    return u"foundBy."_s + caseName(foundBy);
}

} // namespace kestrune
