#pragma once

#include <optional>

#include <QMetaType>
#include <QString>

namespace kestrune {

// One file or folder that belongs to an application, as a search found it.
struct RelatedFile
{
    enum class Kind {
        applicationSupport,
        caches,
        preferences,
        savedApplicationState,
        logs,
        launchAgent,
        container,
        groupContainer,
        webKit,
        httpStorages,
        cookies,
        applicationScripts,
        launchDaemon,
        privilegedHelper,
    };

    enum class MatchConfidence {
        exact, // tied to the application by its bundle identifier or by a program inside the bundle
        fuzzy, // matched by a loose rule; starts unticked and is marked in the lists
    };

    // The rule that found the item, so that the lists can say why it is offered.
    enum class FoundBy {
        identifier, // named exactly like the bundle identifier
        identifierExtension, // named like the identifier followed by "." and more
        perHost, // a per-host preference file of the identifier
        groupContainer, // a group container named after the identifier
        launchAgentProgram, // a launch plist whose program lies inside the bundle
        launchAgentName, // a launch plist named after the identifier
        name, // named like the application
        recentDocuments, // the application's list of recent documents
        crashReport, // a crash or diagnostic report of the application's executable
        vendorFamily, // named in the family of the vendor's identifiers
        teamPrefixed, // a developer team's prefix before the identifier or its family
        nameVariant, // named like the application or its vendor, with more after it
    };

    QString path; // as the search built it: not resolved, not standardised
    Kind kind;
    std::optional<qint64> sizeBytes; // absent when the item could not be read
    bool isSelected;
    MatchConfidence matchConfidence;
    bool isAccessRestricted; // its status was refused: size unknown, never removed by an uninstall
    std::optional<QString> launchAgentLabel;
    bool requiresAdmin; // lies under "/Library" and is moved with administrator rights
    // Another installed bundle carries the application's identifier, so the item may be that
    // bundle's; set on items that need administrator rights, which then start unticked.
    bool isIdentifierShared = false;
    FoundBy foundBy = FoundBy::identifier;

    // The path text without a trailing slash; lists identify items by it.
    QString id() const;
};

// The text key of a kind ("kind.savedState", "kind.webkit", "kind.httpStorage" differ from the names).
QString textKey(RelatedFile::Kind kind);
// The case name ("applicationSupport", ...), as kestrune-cli writes it.
QString caseName(RelatedFile::Kind kind);
QString caseName(RelatedFile::MatchConfidence confidence);
QString caseName(RelatedFile::FoundBy foundBy);
// The text key that tells the user why the item is offered ("foundBy.identifier", ...).
QString textKey(RelatedFile::FoundBy foundBy);

} // namespace kestrune

Q_DECLARE_METATYPE(kestrune::RelatedFile)
