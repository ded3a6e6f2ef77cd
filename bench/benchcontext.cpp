/*
 * Settles on a work folder and builds named trees in it, leaving an empty marker file beside each
 * finished tree so that later calls, also from another process, skip the build.
 */
#include "benchcontext.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace kestrune::bench {

BenchContext::BenchContext(const QString &workFolder, int repetitions) : m_repetitions(repetitions)
{
    if (workFolder.isEmpty()) {
        m_temporary = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/kestrune-bench-XXXXXX"_s);
        m_workFolder = m_temporary->path();
    } else {
        m_workFolder = QDir(workFolder).absolutePath();
        QDir().mkpath(m_workFolder);
    }
}

QString BenchContext::tree(const QString &name, const std::function<bool(const QString &folder)> &build)
{
    const QString folder = m_workFolder + u'/' + name;
    const QString marker = m_workFolder + u"/."_s + name + u".built"_s;
    if (QFile::exists(marker))
        return folder;
    if (!QDir().mkpath(folder) || !build(folder))
        return {};
    // Created only after the build succeeded, so a tree left half built has no marker and is built
    // again over its remains.
    QFile done(marker);
    if (!done.open(QIODevice::WriteOnly))
        return {};
    return folder;
}

} // namespace kestrune::bench
