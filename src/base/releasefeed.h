#pragma once

#include <optional>
#include <variant>

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

namespace kestrune {

// A dotted version number such as 0.5.0: one to four whole numbers, nothing else.
class ReleaseVersion final
{
public:
    static std::optional<ReleaseVersion> parse(QStringView text);
    friend std::strong_ordering operator<=>(const ReleaseVersion &a, const ReleaseVersion &b);
    friend bool operator==(const ReleaseVersion &a, const ReleaseVersion &b) = default;

private:
    QList<int> m_components; // trailing zeros removed, so 1.0 == 1.0.0
};

struct FeedRelease
{
    QString version;
    std::optional<QString> date;
    QString notes;
    QUrl downloadUrl;
};

struct FeedProblem
{
    enum Kind { malformed, unreadableVersion, insecureLink };
    Kind kind;
    QString detail; // the version text or the link that was refused
};

// The release feed, a JSON document:
//   {"releases": [{"version": "0.6.0", "date": "2026-11-30", "notes": "...", "url": "https://..."}]}
// Every release needs a readable version and an https download link.
std::variant<QList<FeedRelease>, FeedProblem> parseReleaseFeed(QByteArrayView document);

// The newest release of the feed, if it is newer than `current`.
std::optional<FeedRelease> newestReleaseAfter(const QList<FeedRelease> &releases, const ReleaseVersion &current);

} // namespace kestrune
