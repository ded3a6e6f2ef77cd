/*
 * Runs the command line tool's apps and size commands and checks their JSON, their tables and
 * their refusals. A temporary folder holds a root tree and a home tree, which initTestCase fills
 * once with bundles that should and should not be listed; the later tests read them through the
 * environment and working directory that runCli passes. Expected sizes are measured on the same
 * paths with DiskUsage, not written down as numbers. The sizes test adds its files in a folder
 * beside Applications, so the bundle counts of the other tests hold.
 */
#include "catalogue/diskusage.h"
#include "catalogue/sizetext.h"
#include "support/clirunner.h"
#include "support/testmain.h"
#include "support/treebuilder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// Tables are compared with text made in this fixed locale, so the expected strings do not change
// with the locale of the machine.
const QLocale english(QLocale::English, QLocale::UnitedStates);

} // namespace

class CliAppsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Both builders take their path from m_dir, and members are initialised in declaration order,
    // so m_dir has to stay declared above them.
    test::TreeBuilder m_root {m_dir.path() + u"/root"_s};
    test::TreeBuilder m_home {m_dir.path() + u"/home"_s};

    // The working directory is the folder that holds both trees, so a test can pass a relative
    // path such as root/Files/one.
    test::CliRun runCli(const QStringList &arguments) const
    {
        return test::runCli(arguments, test::cliEnvironment(m_root.root(), m_home.root()), m_dir.path());
    }

    // Gives an empty array for output that is not a JSON object, and for a missing key too. A
    // caller that only loops over the result would then check nothing, so callers compare the
    // count or the whole list as well.
    static QJsonArray array(const test::CliRun &run, const QString &key)
    {
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(run.output, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {};
        return document.object().value(key).toArray();
    }

    QString applications(const QString &relative) const { return m_root.path(u"Applications/"_s + relative); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_root.makeBundle(u"Applications/Zoom.app"_s,
                                  {{u"CFBundleIdentifier"_s, u"us.zoom.xos"_s},
                                   {u"CFBundleName"_s, u"Zoom"_s},
                                   {u"CFBundleShortVersionString"_s, u"5.17.1"_s}},
                                  PlistFormat::binary));
        QVERIFY(m_root.writeFileOfSize(u"Applications/Zoom.app/Contents/MacOS/zoom.us"_s, 300000));
        QVERIFY(m_root.makeBundle(u"Applications/Utilities/Terminal.app"_s,
                                  {{u"CFBundleIdentifier"_s, u"com.apple.Terminal"_s},
                                   {u"CFBundleDisplayName"_s, u"Terminal"_s},
                                   {u"CFBundleShortVersionString"_s, u"2.13"_s}}));
        // The deepest bundle that is expected in the list. Its lower-case name also tests the
        // order: ignoring case, beta comes before Terminal, while by character code the capital T
        // would come first.
        QVERIFY(m_root.makeBundle(u"Applications/Suite/Office/beta.app"_s, {{u"CFBundleName"_s, u"beta"_s}}));
        // One folder deeper than beta.app, and absent from the expected list, as are the hidden
        // bundle and the one nested inside another bundle below.
        QVERIFY(m_root.makeBundle(u"Applications/Suite/Office/Too/Deep.app"_s, {{u"CFBundleName"_s, u"Deep"_s}}));
        QVERIFY(m_root.makeBundle(u"Applications/.Hidden.app"_s, {{u"CFBundleName"_s, u"Hidden"_s}}));
        QVERIFY(m_root.makeBundle(u"Applications/Zoom.app/Contents/Helpers/Nested.app"_s,
                                  {{u"CFBundleName"_s, u"Nested"_s}}));
        // A bundle with an unreadable property list is still expected in the list, named after its
        // folder, with null for the identifier and the version.
        QVERIFY(m_root.writeFile(u"Applications/Alpha.app/Contents/Info.plist"_s, "not a property list"));
        QVERIFY(m_home.makeBundle(u"Applications/Zoom.app"_s, {{u"CFBundleName"_s, u"Zoom"_s}}));
    }

    void appsAsJson()
    {
        const test::CliRun run = runCli({u"apps"_s, u"--json"_s});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.errors.isEmpty());
        const QJsonArray apps = array(run, u"apps"_s);
        QStringList listed;
        for (const QJsonValue &value : apps) {
            const QJsonObject app = value.toObject();
            // QJsonObject returns its keys sorted, so the expected names stand in alphabetical
            // order; an extra key fails as surely as a missing one.
            QCOMPARE(app.keys(),
                     (QStringList {u"bundleIdentifier"_s, u"bundleSizeBytes"_s, u"name"_s, u"path"_s, u"version"_s}));
            listed.append(app.value(u"path"_s).toString());
            // The default of -1 keeps a missing or non-numeric size from passing as a size of
            // zero.
            QCOMPARE(app.value(u"bundleSizeBytes"_s).toInteger(-1), DiskUsage::allocatedSize(listed.last()));
        }
        QCOMPARE(listed,
                 (QStringList {applications(u"Alpha.app"_s), applications(u"Suite/Office/beta.app"_s),
                               applications(u"Utilities/Terminal.app"_s), applications(u"Zoom.app"_s),
                               m_home.path(u"Applications/Zoom.app"_s)}));

        // Index 3 is the copy in the root tree. The copy of the same name in the home tree follows
        // at index 4 and has neither identifier nor version.
        const QJsonObject zoom = apps.at(3).toObject();
        QCOMPARE(zoom.value(u"name"_s).toString(), u"Zoom"_s);
        QCOMPARE(zoom.value(u"bundleIdentifier"_s).toString(), u"us.zoom.xos"_s);
        QCOMPARE(zoom.value(u"version"_s).toString(), u"5.17.1"_s);
        QVERIFY(zoom.value(u"bundleSizeBytes"_s).toInteger() >= 300000);
        const QJsonObject alpha = apps.at(0).toObject();
        QCOMPARE(alpha.value(u"name"_s).toString(), u"Alpha"_s);
        // isNull() is false for a key that is absent, so the key has to be there and hold an
        // explicit null.
        QVERIFY(alpha.value(u"bundleIdentifier"_s).isNull());
        QVERIFY(alpha.value(u"version"_s).isNull());
    }

    void appsWithoutSizes()
    {
        const test::CliRun run = runCli({u"apps"_s, u"--no-sizes"_s, u"--json"_s});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray apps = array(run, u"apps"_s);
        // Checked before the loop, which would pass without a single check on an empty array.
        QCOMPARE(apps.size(), 5);
        for (const QJsonValue &value : apps)
            QVERIFY(value.toObject().value(u"bundleSizeBytes"_s).isNull());
    }

    void appsAsTable()
    {
        const test::CliRun run = runCli({u"apps"_s});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 6);
        QVERIFY(lines.at(0).startsWith(u"NAME"_s));
        QVERIFY(lines.at(0).contains(u"SIZE"_s));
        const QString zoomSize = sizeText(DiskUsage::allocatedSize(applications(u"Zoom.app"_s)), english);
        // The spaces around the name and the size make sure that whole cells match, not the
        // beginning of a longer name or the end of a longer number.
        QVERIFY2(lines.at(4).startsWith(u"Zoom "_s) && lines.at(4).contains(u" "_s + zoomSize + u" "_s),
                 qPrintable(lines.at(4)));
        QVERIFY(lines.at(4).endsWith(applications(u"Zoom.app"_s)));

        const test::CliRun withoutSizes = runCli({u"apps"_s, u"--no-sizes"_s});
        QVERIFY(!withoutSizes.output.contains("SIZE"));
    }

    void sizes()
    {
        QVERIFY(m_root.writeFileOfSize(u"Files/one"_s, 1));
        QVERIFY(m_root.writeFileOfSize(u"Files/.hidden"_s, 500000));
        QVERIFY(m_root.writeFileOfSize(u"Files/-dash"_s, 70000));
        const QString zoom = applications(u"Zoom.app"_s);
        const QString files = m_root.path(u"Files"_s);
        const QString missing = m_root.path(u"Missing"_s);
        // The option stands between the paths on purpose. The missing path must not fail the run:
        // it is reported with size 0 and the exit code stays 0.
        const test::CliRun run = runCli({u"size"_s, zoom, u"--json"_s, files, missing, u"root/Files/one"_s});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray sizes = array(run, u"sizes"_s);
        QCOMPARE(sizes.size(), 4);
        const QStringList given {zoom, files, missing, u"root/Files/one"_s};
        for (qsizetype i = 0; i < given.size(); ++i) {
            const QJsonObject item = sizes.at(i).toObject();
            QCOMPARE(item.keys(), (QStringList {u"allocatedSize"_s, u"path"_s}));
            QCOMPARE(item.value(u"path"_s).toString(), given.at(i));
            // absoluteFilePath() resolves the relative path against the folder the tool ran in and
            // leaves absolute paths as they are.
            QCOMPARE(item.value(u"allocatedSize"_s).toInteger(-1),
                     DiskUsage::allocatedSize(QDir(m_dir.path()).absoluteFilePath(given.at(i))));
        }
        // The folder counts for its two visible files together; the 500000 bytes of .hidden are
        // left out.
        QCOMPARE(sizes.at(1).toObject().value(u"allocatedSize"_s).toInteger(),
                 DiskUsage::allocatedSize(files + u"/one"_s) + DiskUsage::allocatedSize(files + u"/-dash"_s));
        QCOMPARE(sizes.at(2).toObject().value(u"allocatedSize"_s).toInteger(-1), 0);

        const test::CliRun table = runCli({u"size"_s, u"--"_s, u"root/Files/-dash"_s});
        QCOMPARE(table.exitCode, 0);
        const qint64 dash = DiskUsage::allocatedSize(files + u"/-dash"_s);
        // A row is the readable size, the exact number of bytes and the path as it was given, with
        // two spaces between them.
        QVERIFY2(table.output.contains(sizeText(dash, english).toUtf8() + "  " + QByteArray::number(dash)
                                       + "  root/Files/-dash\n"),
                 table.output.constData());
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("size without a path") << QStringList {u"size"_s};
        QTest::newRow("size with only --json") << QStringList {u"size"_s, u"--json"_s};
        QTest::newRow("size with an unknown option") << QStringList {u"size"_s, u"--bytes"_s, u"/"_s};
        QTest::newRow("apps with an unknown option") << QStringList {u"apps"_s, u"--all"_s};
        QTest::newRow("apps with a path") << QStringList {u"apps"_s, u"/Applications"_s};
    }
    void badUsage()
    {
        QFETCH(QStringList, arguments);
        const test::CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.output.isEmpty());
        // One newline means one line of message, without a usage text after it.
        QCOMPARE(run.errors.count('\n'), 1);
        QVERIFY(run.errors.startsWith("kestrune-cli: "));
    }
};

KESTRUNE_TEST_MAIN(CliAppsTest)
#include "tst_cli_apps.moc"
