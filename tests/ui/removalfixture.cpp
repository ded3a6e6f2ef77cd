/*
 * Builds a throwaway Mac-like folder tree, fills it with bundles, agents and files, and runs
 * copies of real programs from inside the bundles. The constructor lays out root and home and
 * writes a shell script that logs its calls; path() then maps the Mac paths given to the other
 * methods into that tree. Started processes stay owned by the fixture, and callers only borrow
 * pointers to them. Outcomes are read back from disk, from the script's log and from the trash
 * folder.
 */
#include "removalfixture.h"

#include "support/iconfile.h"
#include "support/testenvironment.h"
#include "support/trashreader.h"
#include "support/unprivileged.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

namespace kestrune::test {

namespace {

// Walks with a stack of pending paths instead of recursion and stops at the first failure, so
// false can leave the tree partly handed over.
bool chownTree(const QString &folder)
{
    const uid_t user = uid_t(unprivilegedUserId());
    const gid_t group = gid_t(unprivilegedGroupId());
    QStringList pending {folder};
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        // lchown changes a symbolic link itself, so a link pointing out of the tree leaves its
        // target's owner alone.
        if (::lchown(QFile::encodeName(current).constData(), user, group) != 0)
            return false;
        const QFileInfo info(current);
        // isDir() follows links; the second test keeps the walk from entering a linked folder.
        if (info.isDir() && !info.isSymLink()) {
            for (const QString &name : QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                pending.append(current + u'/' + name);
        }
    }
    return true;
}

// An absent or unreadable file counts as empty, which lets callers poll for a file another process
// has yet to write.
QByteArray contentOf(const QString &file)
{
    QFile opened(file);
    return opened.open(QIODevice::ReadOnly) ? opened.readAll() : QByteArray();
}

} // namespace

// Members are initialised in declaration order: the folder before the paths inside it, and the
// player before the override that refers to it.
RemovalTree::RemovalTree()
    : m_folder(TestEnvironment::home() + u"/mac-XXXXXX"_s)
    , m_rootPath(realFolder(m_folder.path()) + u"/root"_s)
    , m_homePath(realFolder(m_folder.path()) + u"/home"_s)
    , m_locations(std::make_unique<platform::FixedLocations>(m_rootPath, m_homePath))
    , m_soundOverride(m_sound)
{
    root().makeFolder(u"Applications"_s);
    home().makeFolder(u"Library"_s);
    const QString log = m_rootPath + u"/launchctl.log"_s;
    // The call is logged before its label is tested, so failing calls are in the log too. A second
    // argument of gui/1000/com.example.failing matches the pattern and exits with 3.
    const QString tool = u"#!/bin/sh\n"
                         "echo \"$*\" >> '%1'\n"
                         "case \"$2\" in */%2) exit 3;; esac\n"
                         "exit 0\n"_s.arg(log, failingLabel);
    root().writeFile(u"bin/launchctl"_s, tool.toUtf8());
    root().setMode(u"bin/launchctl"_s, 0755);
}

RemovalTree::~RemovalTree()
{
    // The tests may force their own children; the program never does.
    for (const std::unique_ptr<QProcess> &process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
}

QString RemovalTree::path(const QString &macPath) const
{
    if (macPath.startsWith(u"~/"_s))
        return m_homePath + macPath.mid(1);
    return m_rootPath + macPath;
}

bool RemovalTree::create(const QString &macPath, qint64 bytes) const
{
    // path() is already absolute, so the builder starts at "/" and the leading slash is dropped.
    return TreeBuilder(u"/"_s).writeFileOfSize(path(macPath).mid(1), bytes);
}

bool RemovalTree::createAgent(const QString &macPath, const QString &label, const QString &program) const
{
    return TreeBuilder(u"/"_s).writePlist(path(macPath).mid(1),
                                          QVariantMap {{u"Label"_s, label}, {u"Program"_s, program}});
}

InstalledApp RemovalTree::makeBundle(const QString &macPath, const QString &name, const QString &identifier,
                                     Owner owner, const QString &program, const QColor &iconColour) const
{
    const QString bundle = path(macPath);
    const TreeBuilder tree(bundle);
    QVariantMap info {{u"CFBundleName"_s, name},
                      {u"CFBundleIdentifier"_s, identifier},
                      {u"CFBundleShortVersionString"_s, u"2.4.1"_s},
                      {u"CFBundleExecutable"_s, name}};
    if (iconColour.isValid())
        info.insert(u"CFBundleIconFile"_s, u"AppIcon"_s);
    if (!TreeBuilder(u"/"_s).makeBundle(bundle.mid(1), info))
        return {};
    tree.makeFolder(u"Contents/MacOS"_s);
    const QString executable = bundle + u"/Contents/MacOS/"_s + name;
    // QFile::copy never overwrites, so making the same bundle twice at one path gives an empty
    // result the second time.
    if (!QFile::copy(program, executable))
        return {};
    ::chmod(QFile::encodeName(executable).constData(), 0755);
    if (iconColour.isValid())
        tree.writeFile(u"Contents/Resources/AppIcon.icns"_s, iconFile(iconColour, name.left(1), 56));
    // Comes last so that the executable and icon change hands too. Without root rights both owner
    // values leave the files with the running user.
    if (owner == Owner::user && ::geteuid() == 0 && !chownTree(bundle))
        return {};
    return InstalledApp::fromBundle(bundle);
}

QProcess *RemovalTree::launch(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->start(program, arguments);
    if (!process->waitForStarted(10000))
        return nullptr;
    // The returned pointer survives growth of the vector, because it points to the process and not
    // to the slot.
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

QProcess *RemovalTree::launchQuitting(const InstalledApp &app)
{
    return launch(app.path + u"/Contents/MacOS/"_s + app.name, {u"600"_s});
}

// Needs a bundle made from a shell: its executable gets the script to run, and the marker file as
// $1.
QProcess *RemovalTree::launchRefusing(const InstalledApp &app)
{
    const QString marker = m_rootPath + u"/"_s + app.name + u".ready"_s;
    const QString script = m_rootPath + u"/"_s + app.name + u".sh"_s;
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)
        || file.write("trap '' TERM\necho ready > \"$1\"\nwhile :; do sleep 0.05; done\n") < 0)
        return nullptr;
    file.close();
    QProcess *process = launch(app.path + u"/Contents/MacOS/"_s + app.name, {script, marker});
    QElapsedTimer waited;
    waited.start();
    // Only once the trap is set does SIGTERM find it ignored.
    while (process && !contentOf(marker).contains("ready") && waited.elapsed() < 10000)
        QTest::qWait(10);
    // After a timeout the process is still in m_processes, so the destructor ends it.
    return contentOf(marker).contains("ready") ? process : nullptr;
}

QStringList RemovalTree::launchctlCalls() const
{
    QStringList calls = QString::fromUtf8(contentOf(m_rootPath + u"/launchctl.log"_s)).split(u'\n', Qt::SkipEmptyParts);
    // For user 1000, gui/1000/x becomes gui/UID/x, so expectations do not depend on who runs the
    // tests.
    for (QString &call : calls)
        call.replace(u"gui/%1/"_s.arg(::getuid()), u"gui/UID/"_s);
    return calls;
}

bool RemovalTree::isInTrash(const QString &path)
{
    return hasTrashEntryFor(homeTrashFolder(), path);
}

} // namespace kestrune::test
