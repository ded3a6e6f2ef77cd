// Launch plists in the LaunchAgents folders are anyone's: whatever a plist's bytes, reading it ends
// without a crash, and what is read agrees with a full parse of the same bytes; matching the folder
// against an application reports only the plist that is there, with the label it holds.

#include "fuzzsupport.h"

#include "discovery/launchagentservice.h"
#include "platform/propertylist.h"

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
    if (plist) {
        const QVariantMap map = tree->toMap();
        fuzz::check(plist->label == stringAt(map, u"Label"_s), "label differs from the parse");
        fuzz::check(plist->program == stringAt(map, u"Program"_s), "program differs from the parse");
        fuzz::check(plist->firstArgument == firstArgument(map), "first argument differs from the parse");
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
