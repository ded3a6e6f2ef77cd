// The release feed comes over the network: whatever the document, the parser ends without a crash,
// every release it accepts has a readable version and an https link with a host, and the newest
// release it picks is newer than the running version and not older than any other.

#include "fuzzsupport.h"

#include "base/releasefeed.h"

#include <variant>

using namespace Qt::StringLiterals;
using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = parseReleaseFeed(fuzz::bytesOf(data, size));
    if (const auto *problem = std::get_if<FeedProblem>(&parsed)) {
        if (problem->kind == FeedProblem::unreadableVersion)
            fuzz::check(!ReleaseVersion::parse(problem->detail), "refused a readable version");
        if (problem->kind == FeedProblem::insecureLink) {
            const QUrl link(problem->detail, QUrl::StrictMode);
            fuzz::check(!link.isValid() || link.scheme() != u"https"_s || link.host().isEmpty(),
                        "refused an https link with a host");
        }
        return 0;
    }
    const QList<FeedRelease> &releases = std::get<QList<FeedRelease>>(parsed);
    for (const FeedRelease &release : releases) {
        fuzz::check(ReleaseVersion::parse(release.version).has_value(), "accepted an unreadable version");
        fuzz::check(release.downloadUrl.isValid() && release.downloadUrl.scheme() == u"https"_s
                        && !release.downloadUrl.host().isEmpty(),
                    "accepted a link that is not https");
    }
    static const ReleaseVersion current = *ReleaseVersion::parse(u"0.5.0");
    const std::optional<FeedRelease> newest = newestReleaseAfter(releases, current);
    if (!newest) {
        for (const FeedRelease &release : releases)
            fuzz::check(*ReleaseVersion::parse(release.version) <= current, "missed a newer release");
        return 0;
    }
    const ReleaseVersion newestVersion = *ReleaseVersion::parse(newest->version);
    fuzz::check(newestVersion > current, "picked a release that is not newer");
    for (const FeedRelease &release : releases) {
        const ReleaseVersion version = *ReleaseVersion::parse(release.version);
        fuzz::check(version <= newestVersion, "picked a release older than another");
        fuzz::check((version <=> newestVersion) == 0 ? (newestVersion <=> version) == 0
                                                     : (newestVersion <=> version) > 0,
                    "versions do not compare both ways alike");
    }
    return 0;
}
