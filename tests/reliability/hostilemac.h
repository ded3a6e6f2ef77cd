#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kestrune::test {

// A Mac-layout tree built to break things: links that loop or lead to "/", FIFOs, sockets and
// devices where property lists and folders are expected, folders that cannot be listed or entered,
// names that are not UTF-8 or hold newlines, quotes, backslashes and shell signs, names of 255
// bytes, folders 2,000 levels deep (paths far beyond PATH_MAX), a folder of 100,000 entries, a
// 64 MB Info.plist, binary plists that contain themselves, a bundle whose identifier is
// "../../..", and launch plists whose labels are shell commands. Built once, in about a second.
class HostileMac final
{
public:
    HostileMac();
    ~HostileMac();
    HostileMac(const HostileMac &) = delete;
    HostileMac &operator=(const HostileMac &) = delete;

    // Empty when the tree was built; otherwise what failed.
    const QString &error() const { return m_error; }
    // Whether device nodes could be made (a container may refuse); links to /dev/null stand in.
    bool hasDeviceNodes() const { return m_hasDeviceNodes; }

    QString folder() const { return m_folder->path(); }
    QString root() const { return m_folder->path() + QStringLiteral("/root"); }
    QString home() const { return m_folder->path() + QStringLiteral("/home"); }
    QString library() const { return home() + QStringLiteral("/Library"); }
    QString applications() const { return root() + QStringLiteral("/Applications"); }
    // The stand-in launch control tool writes each call here: the argument count and every
    // argument, each NUL-terminated. launchctlCalls() reads it back.
    QString launchctlLog() const { return m_folder->path() + QStringLiteral("/launchctl.log"); }
    QString bundle(const QString &name) const { return applications() + u'/' + name; }
    QList<QStringList> launchctlCalls() const;

    // The bundle that owns most of the hostile Library items.
    static QString hostileIdentifier() { return QStringLiteral("com.hostile.app"); }
    // Labels of its launch agents and daemon: shell signs, quotes, newlines, leading dashes.
    static QString userAgentLabel();
    static QString systemAgentLabel();
    static QString daemonLabel();
    // The folders named in bundles and Library items with shell signs; none may ever appear.
    static QStringList pwnedNames();
    // Bundle folder names that hold hostile characters (all valid UTF-8).
    static QStringList hostileBundleNames();
    // Every leftover of an application that is gone, relative to the user's Library folder.
    static QStringList leftovers();

    // Every folder the related-files search looks in, and those the leftovers search looks in.
    QStringList relatedFolders() const;
    QStringList orphanFolders() const;
    QStringList applicationFolders() const;

    static constexpr int deepLevels = 2000;
    static constexpr int manyEntries = 100000;
    static constexpr qint64 hugePlistBytes = 64 * 1024 * 1024;

private:
    bool build();

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_error;
    bool m_hasDeviceNodes = false;
};

} // namespace kestrune::test
