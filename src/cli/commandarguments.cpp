/*
 * Splits raw arguments into options and operands, and turns a BUNDLE operand into a path that can
 * be tested.
 */
#include "cli/commandarguments.h"

#include "platform/filesystem.h"
#include "platform/pathtext.h"

#include <optional>

#include <QDir>

using namespace Qt::StringLiterals;

namespace kestrune::cli {

CommandArguments CommandArguments::parse(const QStringList &arguments, const QStringList &knownOptions)
{
    CommandArguments parsed;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (!optionsEnded && argument == u"--"_s) {
            optionsEnded = true;
        } else if (!optionsEnded && knownOptions.contains(argument)) {
            parsed.options.insert(argument);
        } else if (!optionsEnded && argument.startsWith(u'-') && argument.size() > 1) {
            // Parsing stops here and later operands are missing from the result, so callers look
            // at unknownOption before they count operands.
            parsed.unknownOption = argument;
            break;
        } else {
            parsed.operands.append(argument);
        }
    }
    return parsed;
}

QString bundlePath(const QString &argument)
{
    QString path = platform::withoutTrailingSlashes(argument);
    // For example, "../Foo.app" given in /a/b becomes "/a/Foo.app".
    if (QDir::isRelativePath(path))
        path = QDir::cleanPath(QDir::currentPath() + u'/' + path);
    return path;
}

bool isBundleFolder(const QString &path)
{
    // An empty optional is unequal to true, so a path that yields no answer is refused.
    return path.endsWith(u".app"_s) && platform::isDirectory(path) == std::optional<bool>(true);
}

} // namespace kestrune::cli
