/*
 * Turns a bundle's Contents/Info.plist into records, with the folder's own name standing in when
 * the list names nothing. There are two ways of reading. The catalogue's way takes the parsed
 * strings or falls back to absent fields, and feeds both the plain info and the full application
 * record. The other way loads the raw bytes first, so that a list that does not parse can still be
 * searched for identifiers. No state is shared beyond constant keys, and each call reads the file
 * anew.
 */
#include "catalogue/installedapp.h"

#include "platform/bundleicon.h"
#include "platform/filesystem.h"
#include "platform/propertylist.h"

#include <QHash>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

// Keeps the icon's file name beside the public info, so that one read of the list serves both the
// record and its icon.
struct BundleContents
{
    BundleInfo info;
    std::optional<QString> iconFileName;
};

// The bundle folder's own name without its extension: Mail.app gives Mail, Foo.Bar.app Foo.Bar.
QString fallbackName(const QString &bundlePath)
{
    // Trailing slashes are dropped first, or the last component would be empty:
    // "/Applications/Mail.app/" has 23 characters, end becomes 22, start 14, and the component is
    // "Mail.app".
    qsizetype end = bundlePath.size();
    while (end > 1 && bundlePath.at(end - 1) == u'/')
        --end;
    const qsizetype start = bundlePath.lastIndexOf(u'/', end - 1) + 1;
    const QString component = bundlePath.mid(start, end - start);
    const qsizetype dot = component.lastIndexOf(u'.');
    // A dot in first place does not count as an extension, so a folder named just ".app" keeps its
    // name instead of ending up with an empty one.
    return dot > 0 ? component.left(dot) : component;
}

// Keeps an absent key apart from an empty value: only the former gives nothing.
std::optional<QString> stringValue(const QHash<QString, QString> &strings, const QString &key)
{
    const auto found = strings.constFind(key);
    return found == strings.cend() ? std::nullopt : std::optional<QString>(*found);
}

BundleContents readBundleContents(const QString &bundlePath)
{
    // Scans call this from several threads at once; the language initialises these statics once,
    // and they are only read afterwards.
    static const QString identifierKey = u"CFBundleIdentifier"_s;
    static const QString versionKey = u"CFBundleShortVersionString"_s;
    static const QString displayNameKey = u"CFBundleDisplayName"_s;
    static const QString nameKey = u"CFBundleName"_s;
    static const QString iconFileKey = u"CFBundleIconFile"_s;
    static const QString executableKey = u"CFBundleExecutable"_s;
    static const QStringList keys {identifierKey, versionKey, displayNameKey, nameKey, iconFileKey, executableKey};

    BundleContents contents {BundleInfo {std::nullopt, std::nullopt, fallbackName(bundlePath)}, std::nullopt};
    // Only the root dictionary's strings are read; an unreadable list or another root gives nothing.
    const std::optional<QHash<QString, QString>> strings
        = platform::readPropertyListStrings(bundlePath + u"/Contents/Info.plist"_s, keys);
    if (!strings)
        return contents;
    contents.info.identifier = stringValue(*strings, identifierKey);
    contents.info.version = stringValue(*strings, versionKey);
    // The display name wins over the bundle name; with neither, the folder's name set above stays.
    if (std::optional<QString> displayName = stringValue(*strings, displayNameKey))
        contents.info.name = std::move(*displayName);
    else if (std::optional<QString> bundleName = stringValue(*strings, nameKey))
        contents.info.name = std::move(*bundleName);
    contents.iconFileName = stringValue(*strings, iconFileKey);
    contents.info.executable = stringValue(*strings, executableKey);
    return contents;
}

} // namespace

BundleInfo readBundleInfo(const QString &bundlePath)
{
    return readBundleContents(bundlePath).info;
}

QStringList installedIdentifiersOf(const QString &bundlePath)
{
    static const QString identifierKey = u"CFBundleIdentifier"_s;
    const std::optional<QByteArray> bytes
        = platform::readRegularFile(bundlePath + u"/Contents/Info.plist"_s, platform::maxPropertyListFileBytes);
    if (!bytes || bytes->isEmpty())
        return {};
    // A list that parses is final, even without an identifier: the byte search below is only for
    // one that does not.
    if (const std::optional<QHash<QString, QString>> strings = platform::propertyListStrings(*bytes, {identifierKey})) {
        const QString identifier = strings->value(identifierKey);
        return identifier.isEmpty() ? QStringList() : QStringList {identifier};
    }
    return platform::salvageIdentifierStrings(*bytes, QLatin1StringView("CFBundleIdentifier"));
}

InstalledBundleMarks installedBundleMarksOf(const QString &bundlePath)
{
    static const QString identifierKey = u"CFBundleIdentifier"_s;
    static const QString displayNameKey = u"CFBundleDisplayName"_s;
    static const QString nameKey = u"CFBundleName"_s;
    static const QString executableKey = u"CFBundleExecutable"_s;
    InstalledBundleMarks marks {bundlePath, {}, fallbackName(bundlePath), std::nullopt};
    const std::optional<QByteArray> bytes
        = platform::readRegularFile(bundlePath + u"/Contents/Info.plist"_s, platform::maxPropertyListFileBytes);
    if (!bytes || bytes->isEmpty())
        return marks;
    const std::optional<QHash<QString, QString>> strings
        = platform::propertyListStrings(*bytes, {identifierKey, displayNameKey, nameKey, executableKey});
    // With a list that does not parse, only the identifiers are recovered; the name stays the
    // folder's and the executable absent.
    if (!strings) {
        marks.identifiers = platform::salvageIdentifierStrings(*bytes, QLatin1StringView("CFBundleIdentifier"));
    } else {
        if (const QString identifier = strings->value(identifierKey); !identifier.isEmpty())
            marks.identifiers.append(identifier);
        if (const auto displayName = stringValue(*strings, displayNameKey))
            marks.name = *displayName;
        else if (const auto bundleName = stringValue(*strings, nameKey))
            marks.name = *bundleName;
        marks.executable = stringValue(*strings, executableKey);
    }
    // Done after both branches, so that parsed and salvaged identifiers alike can be compared in
    // lower case.
    for (QString &identifier : marks.identifiers)
        identifier = identifier.toLower();
    return marks;
}

InstalledApp InstalledApp::fromBundle(const QString &bundlePath)
{
    BundleContents contents = readBundleContents(bundlePath);
    auto icon = std::make_shared<const platform::BundleIcon>(bundlePath, std::move(contents.iconFileName));
    // The values follow the member order of InstalledApp. Identifier and version have the same
    // type, so swapping them would still compile.
    return InstalledApp {std::move(contents.info.name),
                         std::move(contents.info.identifier),
                         bundlePath,
                         std::move(contents.info.version),
                         std::move(icon),
                         std::nullopt,
                         std::move(contents.info.executable)};
}

} // namespace kestrune
