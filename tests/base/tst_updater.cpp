/*
 * Checks the update check from version parsing to the final result, over real HTTPS on the local
 * machine. initTestCase() creates a self-signed certificate with the openssl tool, starts a small
 * server with it and registers one answer for each situation; check() then runs an Updater as
 * version 0.5.0 against a path and waits for the outcome. Other tests build their own Updater to
 * cover a closed port, an unknown certificate and refused addresses. One test starts this program
 * again as a child process to see when the TLS libraries are loaded.
 */
#include "base/releasefeed.h"
#include "base/updater.h"
#include "support/await.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <cstdio>

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// A small HTTPS server on 127.0.0.1 that answers each path with a fixed status and body.
class FeedServer final : public QObject
{
public:
    struct Answer
    {
        int status;
        QByteArray body;
    };

    // Returns false if either file cannot be opened or the port cannot be bound. No port is named,
    // so the system picks a free one and port() is meaningful only after this succeeded.
    bool start(const QString &certificate, const QString &key)
    {
        QFile certFile(certificate), keyFile(key);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
        config.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
        // The server asks its clients for no certificate; checking the server's own one is the
        // client's part.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(config);
        // This signal comes when a connection is in the queue, which for a TLS server is after the
        // handshake. newConnection may be emitted before there is anything for accept() to take.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &FeedServer::accept);
        return m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }
    // Keyed by path with its leading slash. It is looked up for each request, so entries may be
    // added after the server has started.
    QHash<QString, Answer> answers;

private:
    void accept()
    {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request can arrive in pieces. The bytes are collected per socket until the
                // blank line that ends the headers; until then the handler just returns.
                m_requests[socket] += socket->readAll();
                const QByteArray &request = m_requests[socket];
                if (!request.contains("\r\n\r\n"))
                    return;
                // In "GET /newer.json HTTP/1.1" the second word is the path. A request without one
                // gives an empty path and so ends up as a 404.
                const QString path = QString::fromLatin1(request.split(' ').value(1));
                // request refers to the entry removed here, so the path has to be copied out first
                // and request must not be used afterwards.
                m_requests.remove(socket); // a later socket may be given the same address
                const Answer answer = answers.value(path, Answer {404, "not here"});
                QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status)
                    + " Answer\r\nContent-Length: " + QByteArray::number(answer.body.size())
                    + "\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + answer.body;
                socket->write(response);
                // Bytes still waiting are sent before the connection closes, so the response is
                // not cut off.
                socket->disconnectFromHost();
            });
            // Also clears up after a client that leaves before its request is complete. The socket
            // is deleted later because its own signal is still being delivered.
            connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                m_requests.remove(socket);
                socket->deleteLater();
            });
        }
    }

    QSslServer m_server;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

// The older release comes first, so a check that simply took the first entry would miss the newer
// one. Both texts go into one arg() call, so a percent sign in the first is not taken for a
// placeholder.
QByteArray feed(const QString &version, const QString &url = u"https://example.org/kestrune.tar.gz"_s)
{
    return u"{\"releases\": [{\"version\": \"0.4.0\", \"url\": \"https://example.org/old\"},"
           "{\"version\": \"%1\", \"date\": \"2026-12-01\", \"notes\": \"Faster scans.\", \"url\": \"%2\"}]}"_s
               .arg(version, url)
               .toUtf8();
}

// Whether this process has the TLS libraries mapped.
bool tlsLoaded()
{
    QFile maps(u"/proc/self/maps"_s);
    // If the map cannot be read the answer is true, so the child's output differs from the
    // expected one and the test fails instead of passing unchecked.
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = maps.readAll();
    return text.contains("libssl") || text.contains("libcrypto");
}

} // namespace

// The child of theTlsLibrariesWaitForACheck: the updater as the window makes it at start-up.
KESTRUNE_TEST_SCENARIO(startUpdater)
{
    const bool before = tlsLoaded();
    UpdaterController controller(true);
    // Nothing listens at this address and nothing has to: the updater is only constructed, no
    // check is requested.
    Updater updater(QUrl(u"https://127.0.0.1:1/feed.json"_s), u"0.5.0"_s);
    const bool afterStart = tlsLoaded();
    // The probe sees them once something does need them.
    QSslConfiguration::defaultConfiguration();
    // The parent test compares this line as a whole, so the order of the three numbers matters:
    // before, after construction, and after TLS was used.
    std::printf("%d %d %d\n", int(before), int(afterStart), int(tlsLoaded()));
    return 0;
}

// The server and its trust settings are set up once and shared by all tests, which only read them.
// Each test makes its own Updater.
class UpdaterTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_keys;
    FeedServer m_server;
    QSslConfiguration m_trust;

    // Trusts the test certificate through m_trust and waits for the result before returning. The
    // version given here is what decides whether a feed is newer.
    UpdateCheckResult check(const QString &path)
    {
        Updater updater(QUrl(u"https://127.0.0.1:%1%2"_s.arg(m_server.port()).arg(path)), u"0.5.0"_s);
        updater.setSslConfiguration(m_trust);
        return test::await(updater.checkForUpdates());
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString cert = m_keys.filePath(u"cert.pem"_s), key = m_keys.filePath(u"key.pem"_s);
        // The key is left unencrypted so that it can be read without a passphrase. The address is
        // also listed as an alternative name of type IP, because the client connects to an IP
        // address and checks the certificate against it. A missing openssl tool gives a negative
        // status and fails the setup, and with it all tests.
        const int status = QProcess::execute(u"openssl"_s,
                                             {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s,
                                              u"-keyout"_s, key, u"-out"_s, cert, u"-days"_s, u"2"_s, u"-subj"_s,
                                              u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s});
        QCOMPARE(status, 0);
        QVERIFY(m_server.start(cert, key));
        m_trust = QSslConfiguration::defaultConfiguration();
        // Replaces the list of authorities, so the self-signed certificate is the only one trusted
        // by these checks.
        m_trust.setCaCertificates(QSslCertificate::fromPath(cert));

        m_server.answers.insert(u"/current.json"_s, {200, feed(u"0.5.0"_s)});
        m_server.answers.insert(u"/newer.json"_s, {200, feed(u"0.6.0"_s)});
        m_server.answers.insert(u"/malformed.json"_s, {200, "{\"releases\": [ {\"version\": "});
        m_server.answers.insert(u"/notobject.json"_s, {200, "[1, 2]"});
        m_server.answers.insert(u"/badversion.json"_s, {200, feed(u"0.6-beta"_s)});
        m_server.answers.insert(u"/insecurelink.json"_s, {200, feed(u"0.6.0"_s, u"http://example.org/x"_s)});
        // Ten bytes over the limit. Blanks alone are not valid JSON either, so getting the size
        // error shows that the size is judged before the content.
        m_server.answers.insert(u"/huge.json"_s, {200, QByteArray(Updater::maxFeedBytes + 10, ' ')});
        m_server.answers.insert(u"/error.json"_s, {500, "oops"});
    }

    void versions_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("order");
        QTest::newRow("equal") << u"0.5.0"_s << u"0.5.0"_s << 0;
        QTest::newRow("trailing zero") << u"1.0"_s << u"1.0.0"_s << 0;
        // As text "10" sorts before "9"; compared as numbers, 10 is greater, so 0.10.0 is newer
        // than 0.9.9. A missing part counts as zero, which makes 1.0 equal to 1.0.0.
        QTest::newRow("numeric, not text") << u"0.10.0"_s << u"0.9.9"_s << 1;
        QTest::newRow("older") << u"0.4.2"_s << u"0.5.0"_s << -1;
    }
    void versions()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, order);
        const auto a = ReleaseVersion::parse(left), b = ReleaseVersion::parse(right);
        QVERIFY(a && b);
        const auto cmp = *a <=> *b;
        // The result of <=> is not an int, so it is mapped to -1, 0 or 1 for the data column.
        QCOMPARE(cmp < 0 ? -1 : (cmp > 0 ? 1 : 0), order);
    }

    void unreadableVersions_data()
    {
        QTest::addColumn<QString>("text");
        // Besides empty parts, letters and blanks, this covers five components, a seven-digit
        // number and, in the last entry, a digit from outside ASCII that a Unicode-aware digit
        // test would accept.
        for (const char *text : {"", "1.", ".1", "v1.0", "1.0-beta", "1.2.3.4.5", "1234567", "1 .0", "\xd9\xa1"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void unreadableVersions()
    {
        QFETCH(QString, text);
        QVERIFY(!ReleaseVersion::parse(text));
    }

    void upToDate()
    {
        const auto result = check(u"/current.json"_s);
        QCOMPARE(result.outcome, UpdateCheckResult::upToDate);
        QVERIFY(!result.release && !result.error);
    }

    void newerVersion()
    {
        const auto result = check(u"/newer.json"_s);
        QCOMPARE(result.outcome, UpdateCheckResult::updateAvailable);
        QVERIFY(result.release);
        // Version, notes and link must all come from the second entry of the feed, not from the
        // older release listed first.
        QCOMPARE(result.release->version, u"0.6.0"_s);
        QCOMPARE(result.release->notes, u"Faster scans."_s);
        QCOMPARE(result.release->downloadUrl, QUrl(u"https://example.org/kestrune.tar.gz"_s));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        // Holds the offending text where there is one, namely the version or the link, and is
        // empty for the other kinds listed here.
        QTest::addColumn<QString>("detail");
        // This path is never registered, so the server's default answer of 404 applies.
        QTest::newRow("not found") << u"/missing.json"_s << int(UpdateError::httpStatus) << QString();
        QTest::newRow("server error") << u"/error.json"_s << int(UpdateError::httpStatus) << QString();
        QTest::newRow("malformed") << u"/malformed.json"_s << int(UpdateError::malformed) << QString();
        QTest::newRow("not an object") << u"/notobject.json"_s << int(UpdateError::malformed) << QString();
        QTest::newRow("unreadable version")
            << u"/badversion.json"_s << int(UpdateError::unreadableVersion) << u"0.6-beta"_s;
        QTest::newRow("insecure link") << u"/insecurelink.json"_s << int(UpdateError::insecureLink)
                                       << u"http://example.org/x"_s;
        QTest::newRow("huge") << u"/huge.json"_s << int(UpdateError::tooLarge) << QString();
    }
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        const auto result = check(path);
        QCOMPARE(result.outcome, UpdateCheckResult::failed);
        QVERIFY(result.error);
        QCOMPARE(int(result.error->kind), kind);
        QCOMPARE(result.error->detail, detail);
        QVERIFY(!localizedMessage(*result.error).isEmpty());
        // The status is looked at only for this kind; 404 comes from the unregistered path and 500
        // from the registered error.
        if (kind == UpdateError::httpStatus)
            QVERIFY(result.error->status == 404 || result.error->status == 500);
    }

    void unreachableHost()
    {
        // Listening briefly and closing again yields a port that was free a moment ago, so a
        // connection to it is refused at once instead of running into a timeout.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        Updater updater(QUrl(u"https://127.0.0.1:%1/feed.json"_s.arg(port)), u"0.5.0"_s);
        const auto result = test::await(updater.checkForUpdates());
        QCOMPARE(result.outcome, UpdateCheckResult::failed);
        QCOMPARE(result.error->kind, UpdateError::network);
        QVERIFY(localizedMessage(*result.error).contains(result.error->detail));
    }

    void untrustedCertificateIsRefused()
    {
        // The same path succeeds in newerVersion(), so the missing m_trust is the only difference.
        // The failed handshake is reported as a network error, not as a kind of its own.
        Updater updater(QUrl(u"https://127.0.0.1:%1/newer.json"_s.arg(m_server.port())), u"0.5.0"_s);
        const auto result = test::await(updater.checkForUpdates()); // system trust only
        QCOMPARE(result.outcome, UpdateCheckResult::failed);
        QCOMPARE(result.error->kind, UpdateError::network);
    }

    void sourceMustBeConfiguredAndSecure_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("kind");
        // An empty address is told apart from an unacceptable one: it means that no source was
        // configured. Any readable address in the other rows is refused for its scheme.
        QTest::newRow("none") << QString() << int(UpdateError::noSource);
        QTest::newRow("http") << u"http://127.0.0.1/feed.json"_s << int(UpdateError::insecureSource);
        QTest::newRow("file") << u"file:///etc/passwd"_s << int(UpdateError::insecureSource);
    }
    void sourceMustBeConfiguredAndSecure()
    {
        QFETCH(QString, url);
        QFETCH(int, kind);
        Updater updater {QUrl(url), u"0.5.0"_s};
        const auto result = test::await(updater.checkForUpdates());
        QCOMPARE(result.outcome, UpdateCheckResult::failed);
        QCOMPARE(int(result.error->kind), kind);
    }

    void theTlsLibrariesWaitForACheck()
    {
        QProcess child;
        // This process has already used TLS in initTestCase(), so its memory map could no longer
        // show the difference. A fresh process of the same program runs only the named scenario.
        child.start(QCoreApplication::applicationFilePath(), {u"--kestrune-scenario"_s, u"startUpdater"_s});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("0 0 1"));
    }

    void controllerStartsTheUpdater()
    {
        // The constructor argument decides whether the updater is started; with false it exists
        // but stays idle.
        UpdaterController started(true), idle(false);
        QVERIFY(started.updater().isStarted());
        QVERIFY(!idle.updater().isStarted());
        // Compares only whether the two are empty, so the test holds for builds with and without a
        // feed address.
        QCOMPARE(UpdaterController::configuredFeedUrl().isEmpty(), QByteArray(KESTRUNE_TEST_FEED_URL).isEmpty());
    }
};

KESTRUNE_TEST_MAIN(UpdaterTest)
#include "tst_updater.moc"
