/*
 * Fetches the release feed, compares it with the current version and words the errors for the
 * interface. A check goes through address, transfer, status and size before the document is
 * parsed, and the first stage that fails ends it with an error of its own kind. The outcome comes
 * back as the coroutine's result. Starting the updater only sets a flag, which the check does not
 * consult. The updater must outlive a running check, which reads its version after the wait.
 */
#include "base/updater.h"

#include "base/apprelease.h"
#include "base/localization.h"

#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

constexpr int transferTimeoutMs = 15000;

UpdateCheckResult failure(UpdateError::Kind kind, QString detail = {}, int status = 0)
{
    return UpdateCheckResult {UpdateCheckResult::failed, std::nullopt, UpdateError {kind, std::move(detail), status}};
}

UpdateCheckResult evaluateFeed(const QByteArray &document, const QString &currentVersion)
{
    const auto parsed = parseReleaseFeed(document);
    if (const auto *problem = std::get_if<FeedProblem>(&parsed)) {
        // Every kind returns, which the std::get below depends on: it would throw if a problem
        // were still held. A new kind needs its own case here.
        switch (problem->kind) {
        case FeedProblem::malformed:
            return failure(UpdateError::malformed);
        case FeedProblem::unreadableVersion:
            return failure(UpdateError::unreadableVersion, problem->detail);
        case FeedProblem::insecureLink:
            return failure(UpdateError::insecureLink, problem->detail);
        }
    }
    const auto current = ReleaseVersion::parse(currentVersion);
    if (!current)
        return failure(UpdateError::unreadableVersion, currentVersion);
    if (auto newer = newestReleaseAfter(std::get<QList<FeedRelease>>(parsed), *current))
        return UpdateCheckResult {UpdateCheckResult::updateAvailable, std::move(newer), std::nullopt};
    return UpdateCheckResult {UpdateCheckResult::upToDate, std::nullopt, std::nullopt};
}

} // namespace

QString localizedMessage(const UpdateError &error)
{
    switch (error.kind) {
    case UpdateError::noSource:
        return localized(u"updates.error.noSource"_s);
    case UpdateError::insecureSource:
        return localized(u"updates.error.insecure"_s);
    case UpdateError::network:
        return localizedFormat(u"updates.error.network"_s, {error.detail});
    case UpdateError::httpStatus:
        return localizedFormat(u"updates.error.status"_s, {error.status});
    case UpdateError::malformed:
        return localized(u"updates.error.malformed"_s);
    case UpdateError::tooLarge:
        return localized(u"updates.error.tooLarge"_s);
    case UpdateError::unreadableVersion:
        return localizedFormat(u"updates.error.version"_s, {error.detail});
    case UpdateError::insecureLink:
        return localized(u"updates.error.insecureLink"_s);
    }
    return localized(u"updates.error.malformed"_s);
}

Updater::Updater(QUrl feedUrl, QString currentVersion, QObject *parent)
    : QObject(parent), m_feedUrl(std::move(feedUrl)), m_currentVersion(std::move(currentVersion))
{ }

QCoro::Task<UpdateCheckResult> Updater::checkForUpdates()
{
    if (m_feedUrl.isEmpty())
        co_return failure(UpdateError::noSource);
    if (!m_feedUrl.isValid() || m_feedUrl.scheme() != u"https"_s || m_feedUrl.host().isEmpty())
        co_return failure(UpdateError::insecureSource);

    // The order matters: get() makes the manager the reply's parent, so the reply, declared later,
    // has to be destroyed first or it would be deleted twice.
    QNetworkAccessManager network;
    QNetworkRequest request(m_feedUrl);
    request.setSslConfiguration(m_ssl ? *m_ssl : QSslConfiguration::defaultConfiguration());
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, u"Kestrune/"_s + m_currentVersion);

    std::unique_ptr<QNetworkReply> reply(network.get(request));
    bool tooLarge = false;
    QNetworkReply *rawReply = reply.get();
    connect(rawReply, &QNetworkReply::downloadProgress, rawReply, [rawReply, &tooLarge](qint64 received, qint64 total) {
        // The total is -1 while the length is unknown, so the received bytes are watched as well.
        // The flag is set before abort(), which emits finished() and so can resume the check.
        if (received > maxFeedBytes || total > maxFeedBytes) {
            tooLarge = true;
            rawReply->abort();
        }
    });
    co_await reply.get();

    // Tested first, because the abort also leaves an error on the reply that would be reported
    // instead.
    if (tooLarge)
        co_return failure(UpdateError::tooLarge);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP error such as 404 sets error() too but carries a status, and is reported by it
    // below; a failed host lookup has none.
    if (reply->error() != QNetworkReply::NoError && !status.isValid())
        co_return failure(UpdateError::network, reply->errorString());
    if (status.toInt() != 200)
        co_return failure(UpdateError::httpStatus, {}, status.toInt());
    // One byte more than allowed is asked for: 1048576 bytes pass, while a longer document shows
    // as 1048577.
    const QByteArray document = reply->read(maxFeedBytes + 1);
    if (document.size() > maxFeedBytes)
        co_return failure(UpdateError::tooLarge);
    co_return evaluateFeed(document, m_currentVersion);
}

UpdaterController::UpdaterController(bool startingUpdater, QObject *parent)
    : QObject(parent), m_updater(configuredFeedUrl(), currentVersion())
{
    if (startingUpdater)
        m_updater.start();
}

QUrl UpdaterController::configuredFeedUrl()
{
    // The macro must be a quoted literal, since QStringLiteral is resolved at compile time.
    return QUrl(QStringLiteral(KESTRUNE_UPDATE_FEED_URL), QUrl::StrictMode);
}

} // namespace kestrune
