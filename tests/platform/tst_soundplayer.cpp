#include "platform/soundplayer.h"
#include "support/testmain.h"

#include <QProcess>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace kestrune;

// Plays through the system's sound service, as the program does, and lingers so that anything the
// sound layers print from their own threads would still be seen.
KESTRUNE_TEST_SCENARIO(playSounds)
{
    auto &player = platform::SoundPlayer::instance();
    player.play(platform::SoundPlayer::completeEvent);
    player.play(u"no-such-event-in-any-theme"_s);
    player.play(platform::SoundPlayer::completeEvent);
    QThread::msleep(500);
    return 0;
}

class SoundPlayerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whether or not a sound device answers, playing never writes anything and never fails.
    void playsQuietly()
    {
        // A child of the same user with a fresh home of its own, so that the sound theme and the
        // sound layers' settings are read as in a real session.
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {u"--kestrune-scenario"_s, u"playSounds"_s});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardError(), QByteArray());
        QCOMPARE(child.readAllStandardOutput(), QByteArray());
    }

    // The overridable service: what the screens call, a test can count.
    void canBeReplaced()
    {
        struct Counting final : platform::SoundPlayer
        {
            void play(const QString &eventId) override { played.append(eventId); }
            QStringList played;
        } counting;
        {
            const platform::ServiceOverride<platform::SoundPlayer> replaced(counting);
            platform::SoundPlayer::instance().play(platform::SoundPlayer::completeEvent);
        }
        QCOMPARE(counting.played, QStringList {u"complete"_s});
        QVERIFY(&platform::SoundPlayer::instance() != &counting);
    }
};

KESTRUNE_TEST_MAIN(SoundPlayerTest)
#include "tst_soundplayer.moc"
