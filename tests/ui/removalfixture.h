#pragma once

#include "catalogue/installedapp.h"
#include "platform/desktop.h"
#include "platform/locations.h"
#include "platform/soundplayer.h"
#include "support/poolgate.h"
#include "support/treebuilder.h"

#include <memory>
#include <vector>

#include <QColor>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace kestrune::test {

// Counts what would have been played.
class RecordingSoundPlayer final : public platform::SoundPlayer
{
public:
    void play(const QString &eventId) override { played.append(eventId); }
    QStringList played;
};

// Notes what the screens ask the desktop for; opens nothing.
class RecordingDesktop final : public platform::Desktop
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return false;
    }
    bool revealItem(const QString &path) override
    {
        revealed.append(path);
        return false;
    }
    QList<QUrl> opened;
    QStringList revealed;
};

// A Mac-layout tree (platform root and home folder) inside the test's HOME, so that moves stay on
// the volume of its real Trash; the platform is pointed at it, with a stand-in launch control tool
// that notes its calls and fails for failingLabel, and a recording sound player. Processes started
// through it are killed at the end.
class RemovalTree final
{
public:
    enum class Owner { user, superuser };

    static inline const QString failingLabel = QStringLiteral("com.example.failing");

    RemovalTree();
    ~RemovalTree();

    const QString &rootPath() const { return m_rootPath; }
    const QString &homePath() const { return m_homePath; }
    TreeBuilder root() const { return TreeBuilder(m_rootPath); }
    TreeBuilder home() const { return TreeBuilder(m_homePath); }

    // The real location of a Mac path: "~/..." under the home folder, "/..." under the root.
    QString path(const QString &macPath) const;
    bool create(const QString &macPath, qint64 bytes = 4096) const;
    bool createAgent(const QString &macPath, const QString &label, const QString &program) const;

    // A bundle whose executable is a copy of `program`; owned by the superuser or by an ordinary
    // user (when the tests run as root, "nobody"). An icon of the colour when one is given.
    InstalledApp makeBundle(const QString &macPath, const QString &name, const QString &identifier,
                            Owner owner = Owner::user, const QString &program = QStringLiteral("/bin/sleep"),
                            const QColor &iconColour = {}) const;

    // Starts the bundle's executable: sleep that quits on SIGTERM, or a shell that ignores it.
    QProcess *launchQuitting(const InstalledApp &app);
    QProcess *launchRefusing(const InstalledApp &app);

    // The launch control tool's calls, one argument list a line.
    QStringList launchctlCalls() const;
    // Whether the Trash of the test's HOME holds an item recorded with this original location.
    static bool isInTrash(const QString &path);

    RecordingSoundPlayer &sound() { return m_sound; }

private:
    QProcess *launch(const QString &program, const QStringList &arguments);

    QTemporaryDir m_folder;
    QString m_rootPath;
    QString m_homePath;
    RecordingSoundPlayer m_sound;
    platform::ServiceOverride<platform::Locations> m_locations;
    platform::ServiceOverride<platform::SoundPlayer> m_soundOverride;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace kestrune::test
