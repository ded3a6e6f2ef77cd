/*
 * Reads the release feed and picks the update to offer. Parsing is all or nothing: the first bad
 * entry ends it with a problem, so a returned list holds only entries with a parseable version and
 * an https link with a host. Versions stay text in the list and are parsed again when they are
 * compared with the current one. An empty release list is valid and yields no newer release.
 */
#include "base/releasefeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace kestrune {

std::optional<ReleaseVersion> ReleaseVersion::parse(QStringView text)
{
    const auto parts = text.split(u'.');
    if (parts.isEmpty() || parts.size() > 4)
        return std::nullopt;
    ReleaseVersion version;
    for (QStringView part : parts) {
        // Splitting an empty text, or one like 1..2, leaves an empty part, which is refused here.
        // Six digits cap a part at 999999, so the sum below cannot overflow an int.
        if (part.isEmpty() || part.size() > 6)
            return std::nullopt;
        int value = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        version.m_components.append(value);
    }
    // 1.0.0 is stored as [1] and 0.0 as an empty list; the defaulted == compares these lists, so
    // it agrees with <=> only while the zeros are stripped.
    while (!version.m_components.isEmpty() && version.m_components.constLast() == 0)
        version.m_components.removeLast();
    return version;
}

std::strong_ordering operator<=>(const ReleaseVersion &a, const ReleaseVersion &b)
{
    // Absent components count as 0: for 0.5 against 0.5.1 the third pair is 0 and 1, so 0.5 is
    // older.
    const qsizetype count = std::max(a.m_components.size(), b.m_components.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int left = a.m_components.value(i, 0);
        const int right = b.m_components.value(i, 0);
        if (left != right)
            return left <=> right;
    }
    return std::strong_ordering::equal;
}

std::variant<QList<FeedRelease>, FeedProblem> parseReleaseFeed(QByteArrayView document)
{
    QJsonParseError error {};
    const QJsonDocument json = QJsonDocument::fromJson(document.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return FeedProblem {FeedProblem::malformed, {}};
    const QJsonValue releasesValue = json.object().value(u"releases"_s);
    if (!releasesValue.isArray())
        return FeedProblem {FeedProblem::malformed, {}};
    QList<FeedRelease> releases;
    for (const QJsonValue &entry : releasesValue.toArray()) {
        if (!entry.isObject())
            return FeedProblem {FeedProblem::malformed, {}};
        const QJsonObject object = entry.toObject();
        const QJsonValue version = object.value(u"version"_s);
        const QJsonValue url = object.value(u"url"_s);
        const QJsonValue notes = object.value(u"notes"_s);
        const QJsonValue date = object.value(u"date"_s);
        // Notes and date may be left out, but a JSON null is not undefined and makes the feed
        // malformed.
        if (!version.isString() || !url.isString() || !(notes.isString() || notes.isUndefined())
            || !(date.isString() || date.isUndefined()))
            return FeedProblem {FeedProblem::malformed, {}};
        if (!ReleaseVersion::parse(version.toString()))
            return FeedProblem {FeedProblem::unreadableVersion, version.toString()};
        const QUrl link(url.toString(), QUrl::StrictMode);
        if (!link.isValid() || link.scheme() != u"https"_s || link.host().isEmpty())
            return FeedProblem {FeedProblem::insecureLink, url.toString()};
        releases.append(FeedRelease {version.toString(),
                                     date.isString() ? std::optional<QString>(date.toString()) : std::nullopt,
                                     notes.toString(), link});
    }
    return releases;
}

std::optional<FeedRelease> newestReleaseAfter(const QList<FeedRelease> &releases, const ReleaseVersion &current)
{
    std::optional<FeedRelease> newest;
    std::optional<ReleaseVersion> newestVersion;
    for (const FeedRelease &release : releases) {
        const auto version = ReleaseVersion::parse(release.version);
        if (!version || *version <= current)
            continue;
        // Strictly newer, so of equal versions such as 0.6 and 0.6.0 the one listed first is kept.
        if (!newestVersion || *version > *newestVersion) {
            newest = release;
            newestVersion = version;
        }
    }
    return newest;
}

} // namespace kestrune
