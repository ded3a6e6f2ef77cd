#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace kestrune::cli {

// A command's arguments split into the options it knows and its operands. "--" ends the options,
// so that an operand may start with '-'; a lone "-" is an operand.
struct CommandArguments
{
    QSet<QString> options; // the known options that were given
    QStringList operands; // in the order given
    QString unknownOption; // the first option the command does not know; empty when none

    bool has(const QString &option) const { return options.contains(option); }

    static CommandArguments parse(const QStringList &arguments, const QStringList &knownOptions);
};

// The BUNDLE operand made absolute; a trailing slash (as shells complete folder names) is dropped,
// so that the name ends in ".app" and programs inside compare with it.
QString bundlePath(const QString &argument);
// Whether the path is a folder whose name ends in ".app"; a link to one is not: the link would be
// what moved, not the application.
bool isBundleFolder(const QString &path);

} // namespace kestrune::cli
