#include "platform/desktop.h"
#include "support/testmain.h"
#include "support/unprivileged.h"

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace kestrune;

// Opens the link in a child process so that anything written on stderr can be seen.
KESTRUNE_TEST_SCENARIO(openLink)
{
    const bool opened = platform::Desktop::instance().openUrl(QUrl(arguments.value(0)));
    std::printf("%s\n", opened ? "opened" : "refused");
    return 0;
}

class DesktopTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linksWithoutAHandlerAreRefusedQuietly_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("settings deep link")
            << u"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"_s;
        QTest::newRow("unknown scheme") << u"kestrune-nothing:here"_s;
        QTest::newRow("not a link") << u"::"_s;
    }
    void linksWithoutAHandlerAreRefusedQuietly()
    {
        QFETCH(QString, link);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No desktop session: nothing can handle these links.
        environment.remove(u"DISPLAY"_s);
        environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        const test::ChildResult child = test::runUnprivileged(u"openLink"_s, {link}, environment);
        QCOMPARE(child.exitCode, 0);
        QCOMPARE(child.output, QByteArray("refused\n"));
        QCOMPARE(child.errors, QByteArray()); // the program writes no log
    }
};

KESTRUNE_TEST_MAIN(DesktopTest)
#include "tst_desktop.moc"
