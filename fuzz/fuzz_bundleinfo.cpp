// A bundle's Info.plist is anyone's: whatever its bytes, the bundle reader ends without a crash;
// what it reads agrees with libplist's reading of the same bytes wherever libplist can take them
// (the root dictionary's string values); it reads nothing at all and gives the folder's name when
// the bytes are no property list with a dictionary at its root; and the installed identifiers are
// the one it read or, for bytes it cannot read, identifier-shaped strings.

#include "fuzzsupport.h"

#include "catalogue/installedapp.h"
#include "platform/bundleicon.h"
#include "platform/propertylist.h"
#include "support/libplistreference.h"

#include <QDir>
#include <QVariantMap>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

std::optional<QString> stringAt(const QVariantMap &map, const QString &key)
{
    const auto found = map.constFind(key);
    if (found == map.cend() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString bundle = [] {
        const QString path = fuzz::scratchFolder() + u"/Fuzzed.app"_s;
        QDir().mkpath(path + u"/Contents/Resources"_s);
        return path;
    }();
    const QByteArrayView bytes = fuzz::bytesOf(data, size);
    fuzz::writeFile(bundle + u"/Contents/Info.plist"_s, bytes);

    const BundleInfo info = readBundleInfo(bundle);
    const InstalledApp app = InstalledApp::fromBundle(bundle);
    fuzz::check(app.name == info.name && app.bundleIdentifier == info.identifier && app.version == info.version,
                "the record and the bundle reader disagree");
    fuzz::check(app.path == bundle && !app.bundleSizeBytes, "the record changed the path or has a size");

    const std::optional<QVariant> tree = platform::parsePropertyList(bytes);
    const bool isDictionary = tree && tree->typeId() == QMetaType::QVariantMap;
    if (!isDictionary) {
        fuzz::check(!info.identifier && !info.version && info.name == u"Fuzzed"_s,
                    "values read from bytes that are no property list with a dictionary at its root");
    } else if (test::libplistCanTake(bytes, *tree)) {
        const std::optional<QVariant> reference = test::libplistReading(bytes);
        if (reference && reference->typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = reference->toMap();
            fuzz::check(info.identifier == stringAt(map, u"CFBundleIdentifier"_s), "identifier differs from libplist");
            fuzz::check(info.version == stringAt(map, u"CFBundleShortVersionString"_s),
                        "version differs from libplist");
            const QString expectedName = stringAt(map, u"CFBundleDisplayName"_s)
                                             .value_or(stringAt(map, u"CFBundleName"_s).value_or(u"Fuzzed"_s));
            fuzz::check(info.name == expectedName, "name differs from libplist");
            fuzz::check(app.icon && app.icon->iconFileName() == stringAt(map, u"CFBundleIconFile"_s),
                        "icon file name differs from libplist");
        }
    }

    const QStringList installed = installedIdentifiersOf(bundle);
    if (isDictionary) {
        fuzz::check(
            installed
                == (info.identifier && !info.identifier->isEmpty() ? QStringList {*info.identifier} : QStringList()),
            "installed identifiers differ from the identifier read");
    } else {
        fuzz::check(installed.size() <= platform::maxSalvagedStrings, "too many salvaged identifiers");
        for (const QString &identifier : installed) {
            fuzz::check(!identifier.isEmpty() && identifier.size() <= 255, "a salvaged identifier of another length");
            for (const QChar character : identifier) {
                fuzz::check(character.isLetterOrNumber() || character == u'.' || character == u'-' || character == u'_',
                            "a salvaged identifier that is not identifier-shaped");
            }
        }
    }

    // Whatever the icon file name says, the icon is looked for inside Contents/Resources only.
    if (const std::optional<QString> icon = app.icon->iconFilePath()) {
        const QString resources = bundle + u"/Contents/Resources/"_s;
        fuzz::check(icon->startsWith(resources) && !icon->mid(resources.size()).contains(u'/'),
                    "icon path outside Contents/Resources");
    }
    return 0;
}
