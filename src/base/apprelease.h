#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrune {

// One version's release notes, as text keys.
struct AppRelease
{
    QString version;
    std::optional<QString> date; // year-month-day
    QString titleKey;
    QStringList entryKeys;

    const QString &id() const { return version; }

    // Every release, newest first; built once.
    static const QList<AppRelease> &all();
};

// The version this build is, shown in the About window and compared by the updater.
QString currentVersion();

} // namespace kestrune
