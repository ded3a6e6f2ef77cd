/*
 * Checks the folder layering of src/ by text alone, without a compiler. Headers and sources are
 * collected and sorted, then read line by line; the first folder of a quoted include is compared
 * with the first folder of the file that holds it. The table in `allowedFolders` decides both
 * which folders are known and what each may use, and a further rule keeps view models out of the
 * core's other files.
 */
#include "layering/layeringcheck.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace kestrune::test {

namespace {

// What each folder of src/ may include besides itself: the layers below it, and within the core
// the subsystems below it (catalogue <- discovery <- removal, orphans).
const QHash<QString, QStringList> &allowedFolders()
{
    static const QStringList core {u"platform"_s,  u"base"_s,    u"catalogue"_s,
                                   u"discovery"_s, u"removal"_s, u"orphans"_s};
    // The keys double as the list of known folders, so a new folder needs an entry here even if it
    // may use nothing, as `platform` shows.
    static const QHash<QString, QStringList> allowed {
        {u"platform"_s, {}},
        {u"base"_s, {u"platform"_s}},
        {u"catalogue"_s, {u"platform"_s, u"base"_s}},
        {u"discovery"_s, {u"platform"_s, u"base"_s, u"catalogue"_s}},
        {u"removal"_s, {u"platform"_s, u"base"_s, u"catalogue"_s, u"discovery"_s}},
        {u"orphans"_s, {u"platform"_s, u"base"_s, u"catalogue"_s, u"discovery"_s, u"removal"_s}},
        {u"ui"_s, core},
        {u"cli"_s, core},
        {u"app"_s, core + QStringList {u"ui"_s}},
    };
    return allowed;
}

bool isCoreFolder(const QString &folder)
{
    return folder == u"catalogue" || folder == u"discovery" || folder == u"removal" || folder == u"orphans";
}

bool isViewModelFile(const QString &path)
{
    // Takes a bare name or a path: `catalogue/applistviewmodel.h` is cut to `applistviewmodel`
    // before the ending is compared, case included.
    return path.section(u'/', -1).section(u'.', 0, 0).endsWith(u"viewmodel");
}

} // namespace

QList<LayeringViolation> layeringViolations(const QString &sourceRoot)
{
    // Needs a slash inside the quotes, so `<QString>` and `"x.h"` are passed over. Group 1 is the
    // folder, group 2 the rest of the path.
    static const QRegularExpression include(u"^\\s*#\\s*include\\s*\"([^\"/]+)/([^\"]+)\""_s);
    const QString srcRoot = sourceRoot + u"/src/"_s;
    QStringList files;
    QDirIterator it(srcRoot, {u"*.h"_s, u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // QDirIterator promises no order; sorting keeps the report the same from run to run.
    files.sort();

    QList<LayeringViolation> violations;
    for (const QString &path : std::as_const(files)) {
        const QString relative = path.mid(srcRoot.size());
        const QString folder = relative.section(u'/', 0, 0);
        const QString shown = u"src/"_s + relative;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            violations.append({shown, 0, {}, u"cannot be read"_s});
            continue;
        }
        const auto allowed = allowedFolders().constFind(folder);
        int lineNumber = 0;
        while (!file.atEnd()) {
            ++lineNumber;
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            const QRegularExpressionMatch match = include.match(line);
            if (!match.hasMatch())
                continue;
            const QString target = match.captured(1);
            if (allowed == allowedFolders().cend()) {
                violations.append({shown, lineNumber, line, u"src/%1 has no layer"_s.arg(folder)});
                continue;
            }
            // An unknown target is tested first, otherwise it would be reported as a forbidden
            // one.
            if (target != folder && !allowedFolders().contains(target))
                violations.append({shown, lineNumber, line, u"src/%1 has no layer"_s.arg(target)});
            else if (target != folder && !allowed->contains(target))
                violations.append({shown, lineNumber, line, u"src/%1 may not use src/%2"_s.arg(folder, target)});
            // Models use services, never the other way round.
            else if (isCoreFolder(folder) && isViewModelFile(match.captured(2)) && !isViewModelFile(relative))
                violations.append({shown, lineNumber, line, u"a service may not use a view model"_s});
        }
    }
    return violations;
}

} // namespace kestrune::test
