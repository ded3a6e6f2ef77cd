// Launch plists in the LaunchAgents folders are anyone's: whatever a plist's bytes, reading it ends
// without a crash; it reads when the bytes are a property list with a dictionary at its root, and
// what it reads agrees with libplist's reading of the same bytes wherever libplist can take them;
// matching the folder against an application reports only the plist that is there, with the label
// it holds.

#include "fuzzsupport.h"

#include "discovery/launchagentservice.h"
#include "platform/propertylist.h"
#include "support/libplistreference.h"

#include <QDir>
#include <QVariantList>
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

std::optional<QString> firstArgument(const QVariantMap &map)
{
    const auto found = map.constFind(u"ProgramArguments"_s);
    if (found == map.cend() || found->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList arguments = found->toList();
    if (arguments.isEmpty())
        return std::nullopt;
    for (const QVariant &argument : arguments) {
        if (argument.typeId() != QMetaType::QString)
            return std::nullopt;
    }
    return arguments.first().toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = [] {
        const QString path = fuzz::scratchFolder() + u"/LaunchAgents"_s;
        QDir().mkpath(path);
        return path;
    }();
    static const QString plistPath = folder + u"/com.example.fuzz.helper.plist"_s;
    const QByteArrayView bytes = fuzz::bytesOf(data, size);
    fuzz::writeFile(plistPath, bytes);

    const std::optional<LaunchPlist> plist = LaunchAgentService::readLaunchPlist(plistPath);
    const std::optional<QVariant> tree = platform::parsePropertyList(bytes);
    const bool isDictionary = tree && tree->typeId() == QMetaType::QVariantMap;
    fuzz::check(plist.has_value() == isDictionary, "the launch plist reader and the full parse disagree");
    if (plist && test::libplistCanTake(bytes, *tree)) {
        const std::optional<QVariant> reference = test::libplistReading(bytes);
        if (reference && reference->typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = reference->toMap();
            fuzz::check(plist->label == stringAt(map, u"Label"_s), "label differs from libplist");
            fuzz::check(plist->program == stringAt(map, u"Program"_s), "program differs from libplist");
            fuzz::check(plist->firstArgument == firstArgument(map), "first argument differs from libplist");
        }
    }

    // The name extends the identifier, so the plist matches whenever it can be read.
    InstalledApp app;
    app.name = u"Fuzz"_s;
    app.bundleIdentifier = u"com.example.fuzz"_s;
    app.path = u"/Applications/Fuzz.app"_s;
    const QList<LaunchAgentService::Match> matches = LaunchAgentService::matches(app, folder, {});
    fuzz::check(matches.size() == (plist ? 1 : 0), "matches a plist that cannot be read, or misses one");
    for (const LaunchAgentService::Match &match : matches) {
        fuzz::check(match.path == plistPath, "reports a path that is not in the folder");
        fuzz::check(match.label == plist->label, "reports another label");
        fuzz::check(match.isConfident, "a name extending the identifier is a confident match");
    }
    return 0;
}
