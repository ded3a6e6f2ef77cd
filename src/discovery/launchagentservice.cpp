/*
 * Finds the launch plists that belong to an application and unloads agents by label. matches()
 * reads each plist of a folder and tests it by program path, by exact name, by extended identifier
 * and, when asked, by vendor family. The flags of each match record how strong the evidence was.
 * bootout() is separate: it takes a label and runs the system tool, blocking until that ends or
 * the time limit passes.
 */
#include "discovery/launchagentservice.h"

#include "discovery/pathnames.h"
#include "platform/filesystem.h"
#include "platform/locations.h"
#include "platform/propertylist.h"

#include <unistd.h>

#include <QProcess>
#include <QVariantList>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace kestrune::LaunchAgentService {

namespace {

// A value of another type counts as missing, so a malformed plist cannot supply a converted text.
std::optional<QString> textValue(const QVariantMap &plist, const QString &key)
{
    const auto found = plist.constFind(key);
    if (found == plist.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

std::optional<QString> firstArgumentOf(const QVariantMap &plist)
{
    const auto found = plist.constFind(u"ProgramArguments"_s);
    if (found == plist.constEnd() || found->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList arguments = found->toList();
    if (arguments.isEmpty())
        return std::nullopt;
    // One element that is not text voids the whole list, even if the first is fine.
    for (const QVariant &argument : arguments) {
        if (argument.typeId() != QMetaType::QString)
            return std::nullopt;
    }
    return arguments.first().toString();
}

// The program lies in the bundle: it is the bundle itself or a path below it. A bare text prefix
// would let /Applications/Foo.app2/agent pass for a program of /Applications/Foo.app.
bool liesInBundle(const QString &program, const QString &bundlePath)
{
    // Without this, "/Applications/Foo.app/" would never equal its program path or be followed by
    // the expected slash. A path of slashes alone becomes empty and matches nothing, instead of
    // matching every absolute path.
    QString bundle = bundlePath;
    while (bundle.endsWith(u'/'))
        bundle.chop(1);
    if (bundle.isEmpty())
        return false;
    // The size test comes first because at() needs an index within the text.
    return program == bundle
        || (program.size() > bundle.size() && program.startsWith(bundle) && program.at(bundle.size()) == u'/');
}

bool matchesProgram(const LaunchPlist &plist, const QString &bundlePath)
{
    // Either value suffices, so a plist that names its program only in the arguments is matched as
    // well.
    for (const auto &candidate : {plist.program, plist.firstArgument}) {
        if (candidate && liesInBundle(*candidate, bundlePath))
            return true;
    }
    return false;
}

} // namespace

std::optional<LaunchPlist> readLaunchPlist(const QString &path)
{
    const std::optional<QVariant> value = platform::readPropertyList(path);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap plist = value->toMap();
    return LaunchPlist {textValue(plist, u"Label"_s), textValue(plist, u"Program"_s), firstArgumentOf(plist)};
}

QList<Match> matches(const InstalledApp &app, const QString &folder, const QSet<QString> &installedIdentifiers)
{
    // An empty prefix turns the family rule off.
    return matches(app, folder, installedIdentifiers, QString());
}

QList<Match> matches(const InstalledApp &app, const QString &folder, const QSet<QString> &installedIdentifiers,
                     const QString &familyPrefix)
{
    // A folder that cannot be listed gives no matches, the same answer as an empty one.
    const auto entries = platform::listDirectory(folder);
    if (!entries)
        return {};
    const std::optional<QString> &identifier = app.bundleIdentifier;
    const QString lowered = identifier ? identifier->toLower() : QString();
    // The extension rule needs a specific identifier: with a short one such as "com.example" it
    // would take in all of a vendor's agents.
    const bool specific = identifier && isSpecificIdentifier(lowered);
    const QString extensionPrefix = lowered + u'.';

    QList<Match> result;
    for (const auto &entry : *entries) {
        if (PathNames::pathExtension(entry.name) != u"plist"_s)
            continue;
        const std::optional<LaunchPlist> plist = readLaunchPlist(entry.path);
        if (!plist)
            continue;
        const QString stem = PathNames::deletingPathExtension(entry.name);
        const QString loweredStem = stem.toLower();

        const bool programRule = matchesProgram(*plist, app.path);
        // The exact name works for unspecific identifiers too, but alone it does not make the
        // match confident.
        const bool nameRule
            = identifier && !identifier->isEmpty() && stem.compare(*identifier, Qt::CaseInsensitive) == 0;
        // For "com.example.app" this accepts "com.example.app.helper", unless an installed
        // application has that longer identifier and so the better claim.
        const bool extensionRule = specific && loweredStem.startsWith(extensionPrefix)
            && !belongsToMoreSpecificApp(loweredStem, lowered, installedIdentifiers);
        // The family rule is tried only when the stronger ones fail, so a plist is listed once,
        // under its best evidence. The name must go on after the prefix: "com.example." alone is
        // not enough.
        if (programRule || nameRule || extensionRule)
            result.append(Match {entry.path, plist->label, programRule || extensionRule, programRule});
        else if (!familyPrefix.isEmpty() && loweredStem.startsWith(familyPrefix)
                 && loweredStem.size() > familyPrefix.size())
            result.append(Match {entry.path, plist->label, false, false, true});
    }
    return result;
}

bool bootout(const QString &label)
{
    return bootout(label, bootoutTimeLimit);
}

bool bootout(const QString &label, std::chrono::milliseconds timeLimit)
{
    // "gui/<uid>/" alone would address the whole session, and a NUL would cut the label short.
    if (label.isEmpty() || label.contains(QChar(u'\0')))
        return false;
    QProcess tool;
    tool.setProgram(platform::Locations::instance().systemPath(u"/bin/launchctl"_s));
    // The label is filled in last, so a percent sign in it is not taken for a placeholder.
    tool.setArguments({u"bootout"_s, u"gui/%1/%2"_s.arg(::getuid()).arg(label)});
    tool.setInputChannelMode(QProcess::ForwardedInputChannel);
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    // Between fork and exec: only async-signal-safe calls.
    tool.setChildProcessModifier([] { ::dup2(STDERR_FILENO, STDOUT_FILENO); });
    tool.start();
    // Waits without a limit for the start; false means that the tool could not be run.
    if (!tool.waitForStarted(-1))
        return false;
    // The second wait collects the killed process before QProcess is destroyed.
    if (!tool.waitForFinished(int(timeLimit.count()))) {
        tool.kill();
        tool.waitForFinished(-1);
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// "com.example.app" has two dots and passes; "com.example" does not.
bool isSpecificIdentifier(const QString &identifier)
{
    const QString lowered = identifier.toLower();
    if (lowered.count(u'.') < 2)
        return false;
    return !lowered.startsWith(u"com.apple."_s);
}

// The name and the installed identifiers must already be lower case; only `identifier` is lowered
// here. With "com.example.app.pro" installed, "com.example.app.pro.agent" belongs to it rather
// than to "com.example.app", while "com.example.app.Prox" in lower case does not.
bool belongsToMoreSpecificApp(const QString &name, const QString &identifier, const QSet<QString> &installedIdentifiers)
{
    const QString lowered = identifier.toLower();
    const QString prefix = lowered + u'.';
    for (const QString &other : installedIdentifiers) {
        if (other == lowered)
            continue;
        if (other.size() > lowered.size() && other.startsWith(prefix)) {
            if (name == other || name.startsWith(other + u'.'))
                return true;
        }
    }
    return false;
}

} // namespace kestrune::LaunchAgentService
