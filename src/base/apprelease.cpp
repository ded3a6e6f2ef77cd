/*
 * Holds the release history as text keys rather than texts, so the notes can be looked up in any
 * language. Each entry of all() goes through release(), which derives the title and entry keys
 * from the version and short topic names.
 */
#include "base/apprelease.h"

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

AppRelease release(const QString &version, const QString &date, const QStringList &topics)
{
    // The dots of the version become underscores: "0.4.2" with the topic "sizes" gives
    // "releaseNotes.v0_4_2.title" and "releaseNotes.v0_4_2.entry.sizes". replace() changes its
    // string in place, hence the copy.
    QString stem = u"releaseNotes.v"_s + QString(version).replace(u'.', u'_');
    QStringList entries;
    for (const QString &topic : topics)
        entries.append(stem + u".entry."_s + topic);
    return AppRelease {version, date, stem + u".title"_s, entries};
}

} // namespace

const QList<AppRelease> &AppRelease::all()
{
    static const QList<AppRelease> releases {
        release(u"0.5.0"_s, u"2026-10-04"_s, {u"rename"_s}),
        release(u"0.4.2"_s, u"2026-10-04"_s, {u"sizes"_s, u"speed"_s}),
        release(u"0.4.1"_s, u"2026-10-04"_s, {u"sizes"_s, u"breakdown"_s}),
        release(u"0.4.0"_s, u"2026-10-03"_s, {u"admin"_s, u"finder"_s, u"orphans"_s, u"system"_s}),
        release(u"0.3.3"_s, u"2026-10-02"_s, {u"safety"_s, u"locations"_s}),
        release(u"0.3.2"_s, u"2026-09-29"_s, {u"reclaimableTotal"_s}),
        release(u"0.3.1"_s, u"2026-09-29"_s, {u"adminRequired"_s, u"dropDiscoverability"_s}),
        release(u"0.3.0"_s, u"2026-09-28"_s, {u"languages"_s}),
        release(u"0.2.1"_s, u"2026-09-28"_s, {u"security"_s, u"reliability"_s}),
        release(u"0.2.0"_s, u"2026-09-28"_s, {u"dragDrop"_s}),
        release(u"0.1.0"_s, u"2026-09-28"_s, {u"scan"_s, u"trash"_s, u"fda"_s, u"launchAgents"_s, u"sound"_s}),
    };
    return releases;
}

QString currentVersion()
{
    // The version comes from a build definition, which must be a string literal, and not from the
    // first entry of all().
    return QStringLiteral(KESTRUNE_VERSION);
}

} // namespace kestrune
