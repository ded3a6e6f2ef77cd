#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace kestrune {

// Tells every window of the process which bundles an uninstall has just moved to the Trash, so
// that the other windows drop them from their lists at once and none mistakes them for bundles the
// user trashed some other way. UI thread only.
class UninstalledNotices final : public QObject
{
    Q_OBJECT

public:
    static UninstalledNotices &instance();

    void tell(const QString &bundlePath);
    // Whether an uninstall of this process moved the bundle at that path.
    bool wasUninstalled(const QString &bundlePath) const { return m_paths.contains(bundlePath); }

Q_SIGNALS:
    void uninstalled(const QString &bundlePath);

private:
    UninstalledNotices() = default;

    QSet<QString> m_paths;
};

} // namespace kestrune
