/*
 * Runs the related command on one bundle and checks the files it links to that bundle, with the
 * reason, the confidence and the preselection of each. initTestCase builds a tree with one entry
 * for each way of finding a file, together with near misses that belong to other bundles.
 * describeItems turns the JSON items into one line of text each, so a whole report can be compared
 * at once, order included. Further tests cover the ways to write the bundle's path, the table, and
 * the arguments that are refused. The refusal test adds entries to Applications and runs last,
 * after the lists have been compared.
 */
#include "catalogue/diskusage.h"
#include "support/clirunner.h"
#include "support/testmain.h"
#include "support/treebuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

QVariantMap agent(const QString &label, const QString &program)
{
    return {{u"Label"_s, label}, {u"Program"_s, program}};
}

} // namespace

class CliRelatedTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    test::TreeBuilder root() const { return test::TreeBuilder(m_dir.path() + u"/root"_s); }
    test::TreeBuilder home() const { return test::TreeBuilder(m_dir.path() + u"/home"_s); }
    // The space in the name makes the tests cover paths and names with spaces, and gives the name
    // matches foo-bar and FooBar something to match loosely.
    QString bundle() const { return root().path(u"Applications/Foo Bar.app"_s); }

    // Only the test with a relative path passes a working directory.
    test::CliRun runCli(const QStringList &arguments, const QString &workingDirectory = {}) const
    {
        return test::runCli(QStringList {u"related"_s} + arguments, test::cliEnvironment(root().root(), home().root()),
                            workingDirectory);
    }

    // One line per item, its values as JSON wrote them; paths relative to the tree.
    QStringList describeItems(const QJsonArray &items) const
    {
        QStringList lines;
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            QString path = item.value(u"path"_s).toString();
            // A path in the home tree becomes ~/Library and so on, and one in the root tree
            // /Library and so on, so the expected lines do not depend on the temporary folder.
            path.replace(m_dir.path() + u"/home"_s, u"~"_s).replace(m_dir.path() + u"/root"_s, QString());
            // The size is measured again at the item's full path, not the shortened one. The line
            // then says sized, wrong-size or null instead of a number that would depend on the
            // file system.
            const QJsonValue size = item.value(u"sizeBytes"_s);
            const QJsonValue label = item.value(u"launchAgentLabel"_s);
            // All values are passed to a single arg() call, which fills the places in one pass, so
            // a percent sign within a path is not taken for another place.
            lines.append(u"%1 %2 %3 %4 %5 %6 %7 %8"_s.arg(
                             path, item.value(u"kind"_s).toString(),
                             size.isNull()
                                 ? u"null"_s
                                 : (size.toInteger() == DiskUsage::allocatedSize(item.value(u"path"_s).toString())
                                        ? u"sized"_s
                                        : u"wrong-size"_s),
                             item.value(u"isSelected"_s).toBool() ? u"ticked"_s : u"unticked"_s,
                             item.value(u"matchConfidence"_s).toString(),
                             item.value(u"isAccessRestricted"_s).toBool() ? u"restricted"_s : u"readable"_s,
                             label.isNull() ? u"null"_s : label.toString(),
                             item.value(u"requiresAdmin"_s).toBool() ? u"admin"_s : u"user"_s)
                         + u' ' + item.value(u"foundBy"_s).toString());
            // A missing key counts as a deviation too. The additional line makes the comparison of
            // the lists fail and shows what was found.
            if (item.value(u"isIdentifierShared"_s) != QJsonValue(false))
                lines.append(u"shared identifier: "_s + item.value(u"isIdentifierShared"_s).toVariant().toString());
            // Nine keys go into the line above and isIdentifierShared is the tenth, so a key that
            // is added or dropped shows up here.
            if (item.keys().size() != 10)
                lines.append(u"unexpected keys: "_s + item.keys().join(u','));
        }
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString inside = bundle() + u"/Contents/MacOS/agent"_s;
        QVERIFY(root().makeBundle(u"Applications/Foo Bar.app"_s,
                                  {{u"CFBundleIdentifier"_s, u"com.example.foo"_s},
                                   {u"CFBundleName"_s, u"Foo Bar"_s},
                                   {u"CFBundleShortVersionString"_s, u"2.1"_s}}));
        // This second application owns the identifier com.example.foo.helper. Its cache below
        // starts with the first one's identifier too, but must not be reported for it.
        QVERIFY(root().makeBundle(u"Applications/Foo Helper.app"_s,
                                  {{u"CFBundleIdentifier"_s, u"com.example.foo.helper"_s}}));
        // Its path begins with the full path of the tested bundle, as text. The agent org.other
        // runs a program in here, so it would be reported if paths were compared without regard to
        // where a folder name ends.
        QVERIFY(root().makeBundle(u"Applications/Foo Bar.app2"_s, {{u"CFBundleIdentifier"_s, u"org.other.app2"_s}}));

        // One item per folder, so that the order within a folder does not matter.
        QVERIFY(home().writeFileOfSize(u"Library/Caches/com.example.foo/cache.db"_s, 64 * 1024));
        QVERIFY(home().writeFileOfSize(u"Library/Preferences/com.example.foo.plist"_s, 3000));
        QVERIFY(home().writeFileOfSize(u"Library/Caches/com.example.foo.helper/data"_s, 1000));
        // The text after com.example.foo is helpertool, not the helper of the other application,
        // so this one does belong to the tested bundle. It lies under /Library and is expected to
        // need an administrator.
        QVERIFY(root().writeFileOfSize(u"Library/PrivilegedHelperTools/com.example.foo.helpertool"_s, 9000));
        QVERIFY(home().makeFolder(u"Library/Group Containers/ABCDE12345.com.example.foo"_s));
        // Neither the file name nor the label points to the bundle; the program inside it is the
        // one link.
        QVERIFY(home().writePlist(u"Library/LaunchAgents/org.vendor.updater.plist"_s,
                                  agent(u"org.vendor.updater"_s, inside)));
        QVERIFY(home().writePlist(u"Library/LaunchAgents/org.other.plist"_s,
                                  agent(u"org.other"_s, root().path(u"Applications/Foo Bar.app2/agent"_s))));
        // The opposite case: the name fits but the program lies outside the bundle, so it is
        // expected as a fuzzy match that is not ticked.
        QVERIFY(root().writePlist(u"Library/LaunchDaemons/com.example.foo.plist"_s,
                                  agent(u"com.example.foo"_s, u"/usr/bin/true"_s)));
        // Matches the name Foo Bar if case and separators are ignored, as does the folder FooBar
        // below.
        QVERIFY(home().writeFileOfSize(u"Library/Logs/foo-bar.log"_s, 500));
        QVERIFY(home().makeFolder(u"Library/Application Support/com.example.foo"_s));
        QVERIFY(home().makeFolder(u"Library/Application Support/FooBar"_s));
    }

    void reportsTheFinderListAsJson()
    {
        const test::CliRun run = runCli({bundle(), u"--json"_s});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errors, QByteArray());
        QJsonParseError error {};
        const QJsonObject document = QJsonDocument::fromJson(run.output, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(document.keys(), (QStringList {u"app"_s, u"relatedFiles"_s}));

        const QJsonObject app = document.value(u"app"_s).toObject();
        QCOMPARE(app.value(u"name"_s).toString(), u"Foo Bar"_s);
        QCOMPARE(app.value(u"bundleIdentifier"_s).toString(), u"com.example.foo"_s);
        QCOMPARE(app.value(u"path"_s).toString(), bundle());
        QCOMPARE(app.value(u"version"_s).toString(), u"2.1"_s);
        // Present but null, unlike the sizes of the related files, which are filled in.
        QVERIFY(app.value(u"bundleSizeBytes"_s).isNull());

        // The order follows the way of finding: identifier, identifier extension, group container,
        // agent program, agent name, and last the display name. In these lines exact matches are
        // ticked and fuzzy ones are not, and what lies under /Library says admin while what lies
        // in the home says user.
        QCOMPARE(
            describeItems(document.value(u"relatedFiles"_s).toArray()),
            (QStringList {
                u"~/Library/Application Support/com.example.foo applicationSupport sized ticked exact readable null user identifier"_s,
                u"~/Library/Caches/com.example.foo caches sized ticked exact readable null user identifier"_s,
                u"~/Library/Preferences/com.example.foo.plist preferences sized ticked exact readable null user identifier"_s,
                u"/Library/PrivilegedHelperTools/com.example.foo.helpertool privilegedHelper sized ticked exact readable null admin identifierExtension"_s,
                u"~/Library/Group Containers/ABCDE12345.com.example.foo groupContainer sized unticked fuzzy readable null user groupContainer"_s,
                u"~/Library/LaunchAgents/org.vendor.updater.plist launchAgent sized ticked exact readable org.vendor.updater user launchAgentProgram"_s,
                u"/Library/LaunchDaemons/com.example.foo.plist launchDaemon sized unticked fuzzy readable null admin launchAgentName"_s,
                u"~/Library/Application Support/FooBar applicationSupport sized unticked fuzzy readable null user name"_s,
                u"~/Library/Logs/foo-bar.log logs sized unticked fuzzy readable null user name"_s,
            }));
    }

    // A trailing slash and a path relative to the working directory must give the same output as
    // the plain absolute path, byte for byte.
    void takesTheBundleAsTheUserWroteIt()
    {
        const test::CliRun withSlash = runCli({bundle() + u"/"_s, u"--json"_s});
        QCOMPARE(withSlash.exitCode, 0);
        const test::CliRun relative = runCli({u"Foo Bar.app"_s, u"--json"_s}, root().path(u"Applications"_s));
        QCOMPARE(relative.exitCode, 0);
        const test::CliRun plain = runCli({bundle(), u"--json"_s});
        QCOMPARE(withSlash.output, plain.output);
        QCOMPARE(relative.output, plain.output);
    }

    void printsAReadableTable()
    {
        const test::CliRun run = runCli({bundle()});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts);
        // The title, the heading and nine items make eleven; more lines may follow.
        QVERIFY(lines.size() >= 11);
        QVERIFY(lines.at(0).startsWith(u"Foo Bar (com.example.foo)"_s));
        QVERIFY(lines.at(1).contains(u"KIND"_s) && lines.at(1).contains(u"PATH"_s));
        // Returns the first line that ends with the path, or an empty string, on which the
        // startsWith checks below fail.
        auto rowFor = [&](const QString &pathEnd) {
            for (const QString &line : lines) {
                if (line.endsWith(pathEnd))
                    return line;
            }
            return QString();
        };
        const QString helper = rowFor(u"/Library/PrivilegedHelperTools/com.example.foo.helpertool"_s);
        QVERIFY2(helper.startsWith(u"[x]"_s) && helper.contains(u"Privileged Helper"_s) && helper.contains(u" admin "_s)
                     && helper.contains(u"KB"_s),
                 qPrintable(helper));
        // The table says loose where the JSON says fuzzy, and shows an empty box for an item that
        // is not ticked.
        const QString group = rowFor(u"/ABCDE12345.com.example.foo"_s);
        QVERIFY2(group.startsWith(u"[ ]"_s) && group.contains(u"Group Container"_s) && group.contains(u"loose"_s),
                 qPrintable(group));
    }

    void refusesWhatIsNotABundle_data()
    {
        // FILE, APP2 and LINK stand for paths in the tree, which the test fills in after it has
        // made the entries.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("two bundles") << QStringList {u"a.app"_s, u"b.app"_s};
        QTest::newRow("unknown option") << QStringList {u"--yes"_s, u"x.app"_s};
        QTest::newRow("missing") << QStringList {u"/nowhere/Missing.app"_s};
        QTest::newRow("a file ending in .app") << QStringList {u"FILE"_s};
        QTest::newRow("a folder not ending in .app") << QStringList {u"APP2"_s};
        QTest::newRow("a link to a bundle") << QStringList {u"LINK"_s};
    }

    void refusesWhatIsNotABundle()
    {
        QFETCH(QStringList, arguments);
        QVERIFY(root().writeFile(u"Applications/Plain.app"_s, "not a folder"));
        // Made again for each row. The result is not checked, so a link left by an earlier row
        // does not fail the test.
        root().symlink(u"Applications/Linked.app"_s, bundle());
        // The replacement is case-sensitive, so the capital words are found while app2 at the end
        // of a real path stays as it is.
        arguments.replaceInStrings(u"FILE"_s, root().path(u"Applications/Plain.app"_s));
        arguments.replaceInStrings(u"APP2"_s, root().path(u"Applications/Foo Bar.app2"_s));
        arguments.replaceInStrings(u"LINK"_s, root().path(u"Applications/Linked.app"_s));
        const test::CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.output, QByteArray());
        // One line of message, and nothing on standard output that a reader of the JSON could take
        // for a result.
        QCOMPARE(run.errors.count('\n'), 1);
        QVERIFY(run.errors.startsWith("kestrune-cli: related: "));
    }
};

KESTRUNE_TEST_MAIN(CliRelatedTest)
#include "tst_cli_related.moc"
