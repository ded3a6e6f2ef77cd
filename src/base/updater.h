#pragma once

#include "base/releasefeed.h"

#include <optional>

#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace kestrune {

struct UpdateError
{
    enum Kind { noSource, insecureSource, network, httpStatus, malformed, tooLarge, unreadableVersion, insecureLink };
    Kind kind;
    QString detail; // the network error text, the refused version or link
    int status = 0; // the HTTP status, for httpStatus
};

struct UpdateCheckResult
{
    enum Outcome { upToDate, updateAvailable, failed };
    Outcome outcome = failed;
    std::optional<FeedRelease> release; // the newer release, for updateAvailable
    std::optional<UpdateError> error; // for failed
};

// The interface text for an update error, in the chosen language.
QString localizedMessage(const UpdateError &error);

// Looks for a newer Kestrune in a release feed fetched over HTTPS. It tells, never downloads or runs.
class Updater final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maxFeedBytes = 1024 * 1024;

    Updater(QUrl feedUrl, QString currentVersion, QObject *parent = nullptr);

    // Checks happen on request only; starting records that the updater is ready for them.
    void start() { m_started = true; }
    bool isStarted() const { return m_started; }

    // The TLS settings for the feed connection (tests trust their own certificate here). Without
    // them a check uses the system's defaults, made only then: they load the TLS libraries.
    void setSslConfiguration(const QSslConfiguration &configuration) { m_ssl = configuration; }

    QCoro::Task<UpdateCheckResult> checkForUpdates();

private:
    QUrl m_feedUrl;
    QString m_currentVersion;
    std::optional<QSslConfiguration> m_ssl;
    bool m_started = false;
};

// Created once at launch with the build's feed address, the updater started at once.
class UpdaterController final : public QObject
{
    Q_OBJECT

public:
    explicit UpdaterController(bool startingUpdater, QObject *parent = nullptr);
    Updater &updater() { return m_updater; }

    // The feed address this build was configured with; empty when none.
    static QUrl configuredFeedUrl();

private:
    Updater m_updater;
};

} // namespace kestrune
