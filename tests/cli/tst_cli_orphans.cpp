/*
 * Runs the orphans command on a made-up Mac tree and checks which leftovers of removed
 * applications it reports. initTestCase installs a few bundles, then writes four leftovers and a
 * larger number of entries that look similar but must not be reported. The JSON test compares the
 * complete list, so an entry wrongly reported fails it just like one that is missed; the table
 * test then looks at the same four rows as text. The tests only read the tree, so they do not
 * affect one another.
 */
#include "support/clirunner.h"
#include "support/testmain.h"
#include "support/treebuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune;

class CliOrphansTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A builder is made anew on each call; what the tests share is the tree on disk below m_dir,
    // not the builder.
    test::TreeBuilder root() const { return test::TreeBuilder(m_dir.path() + u"/root"_s); }
    test::TreeBuilder home() const { return test::TreeBuilder(m_dir.path() + u"/home"_s); }
    QString library() const { return m_dir.path() + u"/home/Library"_s; }

    // Puts the command name in front, so the tests pass nothing but its options.
    test::CliRun runCli(const QStringList &arguments) const
    {
        return test::runCli(QStringList {u"orphans"_s} + arguments, test::cliEnvironment(root().root(), home().root()));
    }

    static bool makeBundle(const test::TreeBuilder &tree, const QString &relative, const QString &identifier)
    {
        return tree.makeBundle(relative, {{u"CFBundleIdentifier"_s, identifier}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Installed: two in the catalogue's folders, and two only the workspace knows of (deeper than
        // the catalogue looks, and among the system's own).
        QVERIFY(makeBundle(root(), u"Applications/Editor.app"_s, u"com.vendor.Editor"_s));
        // The kept launch agent further down names this program as
        // /Applications/Editor.app/Contents/MacOS/helper, which is its place within the root tree.
        QVERIFY(root().writeFile(u"Applications/Editor.app/Contents/MacOS/helper"_s, "#!/bin/sh\n"));
        QVERIFY(makeBundle(home(), u"Applications/Personal.app"_s, u"org.person.app"_s));
        QVERIFY(makeBundle(root(), u"Applications/Suites/Deep/Deeper/Tool.app"_s, u"com.deepco.tool"_s));
        QVERIFY(makeBundle(root(), u"System/Applications/Notes.app"_s, u"com.sysco.notes"_s));

        // Leftovers, of four different sizes.
        QVERIFY(home().writeFileOfSize(u"Library/Caches/com.gone.big/cache.db"_s, 1024 * 1024));
        QVERIFY(home().writeFileOfSize(u"Library/Saved Application State/com.gone.small.savedState/data"_s, 40 * 1024));
        QVERIFY(home().writeFileOfSize(u"Library/Preferences/com.gone.small.plist"_s, 12 * 1024));
        // The program belongs to Gone.app, which is not in the tree, so the agent counts as a
        // leftover.
        QVERIFY(home().writePlist(u"Library/LaunchAgents/com.gone.agent.plist"_s,
                                  QVariantMap {{u"Label"_s, u"com.gone.agent"_s},
                                               {u"Program"_s, u"/Applications/Gone.app/Contents/MacOS/agent"_s}}));
        // Kept.
        QVERIFY(home().writeFile(u"Library/Preferences/com.vendor.Other.plist"_s, "vendor installed"));
        QVERIFY(home().makeFolder(u"Library/Caches/com.deepco.tool"_s));
        // Extends com.sysco.notes by one more part, so it belongs to the installed Notes.app; the
        // .sync folder below does the same for org.person.app.
        QVERIFY(home().makeFolder(u"Library/Containers/com.sysco.notes.helper"_s));
        QVERIFY(home().makeFolder(u"Library/Application Support/org.person.app.sync"_s));
        QVERIFY(home().writeFile(u"Library/Preferences/io.sentry.crashes.plist"_s, "ignored family"));
        QVERIFY(home().writeFile(u"Library/Preferences/com.apple.dock.plist"_s, "Apple"));
        // A plain name, not an identifier in reversed domain form, so it must not be reported.
        QVERIFY(home().makeFolder(u"Library/Application Support/Example Editor"_s));
        // Has the same name as the largest leftover but lies in Logs, and is not expected in the
        // list: the folder matters as well as the name.
        QVERIFY(home().makeFolder(u"Library/Logs/com.gone.big"_s));
        QVERIFY(home().writePlist(u"Library/LaunchAgents/com.vendor.editor.helper.plist"_s,
                                  QVariantMap {{u"Label"_s, u"com.vendor.editor.helper"_s},
                                               {u"Program"_s, u"/Applications/Editor.app/Contents/MacOS/helper"_s}}));
    }

    void jsonListsExactlyTheLeftoversLargestFirst()
    {
        const test::CliRun run = runCli({u"--json"_s});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.errors.isEmpty(), run.errors.constData());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.output, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray orphans = document.object().value(u"orphans"_s).toArray();

        QStringList paths;
        // Starts at the largest value, so the first item passes the check that sizes never grow
        // from one item to the next.
        qint64 previous = std::numeric_limits<qint64>::max();
        for (const QJsonValue &value : orphans) {
            const QJsonObject item = value.toObject();
            // Cuts off the library path and the slash after it, which leaves for example
            // Caches/com.gone.big.
            paths.append(item.value(u"path"_s).toString().mid(library().size() + 1));
            const qint64 size = item.value(u"sizeBytes"_s).toInteger(-1);
            QVERIFY(size >= 0 && size <= previous);
            previous = size;
            // Compared as JSON values, so an absent key or a text instead of a boolean fails too.
            // Nothing is selected beforehand, even though the match is exact.
            QCOMPARE(item.value(u"isSelected"_s), QJsonValue(false));
            QCOMPARE(item.value(u"matchConfidence"_s), QJsonValue(u"exact"_s));
            QCOMPARE(item.value(u"isAccessRestricted"_s), QJsonValue(false));
            QCOMPARE(item.value(u"requiresAdmin"_s), QJsonValue(false));
        }
        QCOMPARE(paths,
                 (QStringList {u"Caches/com.gone.big"_s, u"Saved Application State/com.gone.small.savedState"_s,
                               u"Preferences/com.gone.small.plist"_s, u"LaunchAgents/com.gone.agent.plist"_s}));
        QCOMPARE(orphans.at(0).toObject().value(u"kind"_s), QJsonValue(u"caches"_s));
        // A null value is not equal to an undefined one, so the key must be present for items that
        // are not launch agents.
        QCOMPARE(orphans.at(0).toObject().value(u"launchAgentLabel"_s), QJsonValue(QJsonValue::Null));
        QCOMPARE(orphans.at(1).toObject().value(u"kind"_s), QJsonValue(u"savedApplicationState"_s));
        QCOMPARE(orphans.at(2).toObject().value(u"kind"_s), QJsonValue(u"preferences"_s));
        QCOMPARE(orphans.at(3).toObject().value(u"kind"_s), QJsonValue(u"launchAgent"_s));
        QCOMPARE(orphans.at(3).toObject().value(u"launchAgentLabel"_s), QJsonValue(u"com.gone.agent"_s));
    }

    void tableForPeople()
    {
        const test::CliRun run = runCli({});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts);
        // One heading, four leftovers and the line with the total.
        QCOMPARE(lines.size(), 6);
        QVERIFY2(lines.at(0).contains(u"SIZE"_s) && lines.at(0).contains(u"PATH"_s), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).endsWith(library() + u"/Caches/com.gone.big"_s), qPrintable(lines.at(1)));
        // The space after the label matters: it matches the label's own cell and not the path,
        // where .plist follows the same text.
        QVERIFY2(lines.at(4).contains(u"com.gone.agent "_s), qPrintable(lines.at(4)));
        QVERIFY2(lines.at(5).startsWith(u"4 leftovers, "_s), qPrintable(lines.at(5)));
    }

    void badUsage()
    {
        const test::CliRun run = runCli({u"--everything"_s});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.output.isEmpty());
        QVERIFY(run.errors.contains("--everything"));
    }
};

KESTRUNE_TEST_MAIN(CliOrphansTest)

#include "tst_cli_orphans.moc"
