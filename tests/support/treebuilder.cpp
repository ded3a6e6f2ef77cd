/*
 * Creates the files, folders, links and bundles a test needs and reports each failure as false.
 * Relative names go through path(), so all the members work below one root; an empty name is the
 * root itself. Property lists and bundles end in writeFile, which creates the parent folders first
 * and replaces an existing file. makeTraversableForEveryone stands apart and takes a full path.
 */
#include "support/treebuilder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace kestrune::test {

TreeBuilder::TreeBuilder(QString root) : m_root(std::move(root))
{ }

QString TreeBuilder::path(const QString &relative) const
{
    if (relative.isEmpty())
        return m_root;
    return m_root + u'/' + relative;
}

bool TreeBuilder::makeFolder(const QString &relative) const
{
    return QDir().mkpath(path(relative));
}

bool TreeBuilder::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString full = path(relative);
    if (!QDir().mkpath(QFileInfo(full).absolutePath()))
        return false;
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

bool TreeBuilder::writeFileOfSize(const QString &relative, qint64 bytes) const
{
    return writeFile(relative, QByteArray(qsizetype(bytes), 'k'));
}

bool TreeBuilder::symlink(const QString &relative, const QString &target) const
{
    const QString full = path(relative);
    if (!QDir().mkpath(QFileInfo(full).absolutePath()))
        return false;
    // The target is stored as given, not resolved against the root: a relative one is read from
    // the link's own folder. The leading :: reaches the system call, which the member of the same
    // name would hide.
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(full).constData()) == 0;
}

bool TreeBuilder::writePlist(const QString &relative, const QVariant &value, PlistFormat format) const
{
    return writeFile(relative, encodePlist(value, format));
}

bool TreeBuilder::makeBundle(const QString &relative, const QVariantMap &info, PlistFormat format) const
{
    return writePlist(relative + u"/Contents/Info.plist"_s, info, format);
}

bool TreeBuilder::setMode(const QString &relative, unsigned mode) const
{
    return ::chmod(QFile::encodeName(path(relative)).constData(), mode_t(mode)) == 0;
}

// Climbs from the folder towards the temporary folder, adding read and search bits for group and
// others and keeping the bits already set. With /tmp as the temporary folder, /tmp/a/b changes b,
// then a, and stops at /tmp.
bool makeTraversableForEveryone(const QString &folder)
{
    // Only the test's own folders are touched: everything from `folder` up to the temporary folder.
    const QString stop = QDir::cleanPath(QDir::tempPath());
    QString current = QDir::cleanPath(folder);
    while (!current.isEmpty() && current != u"/"_s && current != stop) {
        struct stat status = {};
        const QByteArray encoded = QFile::encodeName(current);
        if (::stat(encoded.constData(), &status) != 0)
            return false;
        if (::chmod(encoded.constData(), status.st_mode | S_IXOTH | S_IROTH | S_IXGRP | S_IRGRP) != 0)
            return false;
        // A folder outside the temporary folder is opened itself, but its parents are left alone.
        if (!current.startsWith(stop + u'/'))
            break;
        current = QFileInfo(current).absolutePath();
    }
    return true;
}

} // namespace kestrune::test
