/*
 * Checks LaunchAgentService against real files in a temporary folder: reading launch plists,
 * matching them to an application, judging identifiers and running launchctl for a bootout. For
 * each test, init() builds a fresh tree and overrides platform::Locations to point into it, so the
 * script that installTool() puts at root/bin/launchctl is the tool that bootout() runs.
 * Table-driven tests turn results into short texts through describe(), so one comparison covers
 * several values. The test of output channels starts this same executable again as a child, which
 * runs the scenario defined ahead of the class.
 */
#include "discovery/launchagentservice.h"
#include "platform/locations.h"
#include "support/testmain.h"
#include "support/treebuilder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// No test creates this bundle, so the program rule is tested on path text alone.
const QString fooBundle = u"/Applications/Foo.app"_s;

// Leaves out the key of an empty value, so agent(u"a"_s) holds nothing but a Label. Rows that need
// a value of the wrong type write their QVariantMap out by hand instead.
QVariantMap agent(const QString &label, const QString &program = {}, const QVariant &arguments = {})
{
    QVariantMap plist;
    if (!label.isEmpty())
        plist.insert(u"Label"_s, label);
    if (!program.isEmpty())
        plist.insert(u"Program"_s, program);
    // An empty QStringList is still a valid QVariant and would be stored as an empty array; the
    // default QVariant is invalid and leaves the key out.
    if (arguments.isValid())
        plist.insert(u"ProgramArguments"_s, arguments);
    return plist;
}

QString describe(const LaunchAgentService::Match &match, const QString &folder)
{
    // Drops the folder and the slash after it, so the path must lie directly under the folder for
    // the rest to be a bare file name. The expected texts can then be written without the random
    // temporary path.
    const QString name = match.path.mid(folder.size() + 1);
    // All three values go into one arg() call, which replaces the markers in a single pass, so a
    // percent sign in a name or label is not taken for a marker.
    return u"%1 label=%2 %3"_s.arg(name, match.label.value_or(u"none"_s),
                                   match.isConfident ? u"confident"_s : u"name-only"_s);
}

// Keeps two outcomes apart: "nothing" when the file gave no plist at all, and "-" for each value
// missing from a plist that was read.
QString describe(const std::optional<LaunchPlist> &plist)
{
    if (!plist)
        return u"nothing"_s;
    return u"label=%1 program=%2 first=%3"_s.arg(plist->label.value_or(u"-"_s), plist->program.value_or(u"-"_s),
                                                 plist->firstArgument.value_or(u"-"_s));
}

// A stand-in launch control tool that writes its arguments, NUL-separated, beside itself.
const QByteArray recordingTool = "#!/bin/sh\n"
                                 "printf '%s\\0' \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
                                 "exit ${KESTRUNE_TEST_TOOL_STATUS:-0}\n";

} // namespace

// The child of outputGoesToStandardError: a tool that writes on both channels, and a marker of our own.
KESTRUNE_TEST_SCENARIO(bootoutWithChattyTool)
{
    // This process does not go through init(), so it needs its own override, in place before
    // bootout() looks for the tool. The one folder handed over by the parent serves for both
    // locations.
    platform::ServiceOverride<platform::Locations> locations(
        std::make_unique<platform::FixedLocations>(arguments.value(0), arguments.value(0)));
    const bool unloaded = LaunchAgentService::bootout(u"com.example.agent"_s);
    // The parent compares the whole of standard output with this line, so a single byte of tool
    // output on that channel makes its test fail.
    std::fputs(unloaded ? "unloaded\n" : "failed\n", stdout);
    // The exit code is 0 even when bootout fails; the parent learns the result from the printed
    // word, and another code means that the child itself broke.
    return 0;
}

class LaunchAgentServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Lives from init() to cleanup(). It refers to folders inside m_dir and is declared after it,
    // so it also goes first when members are destroyed.
    std::unique_ptr<platform::ServiceOverride<platform::Locations>> m_locations;

    // Makes a new builder on each call and dereferences m_dir, so it must not be called before
    // init() has created the folder.
    test::TreeBuilder tree() const { return test::TreeBuilder(m_dir->path()); }
    QString folder() const { return m_dir->path() + u"/LaunchAgents"_s; }

    // Passing 0644 gives a tool that is present but cannot be executed. The result is false if
    // either the writing or the mode change fails.
    bool installTool(const QByteArray &script, unsigned mode = 0755)
    {
        return tree().writeFile(u"root/bin/launchctl"_s, script) && tree().setMode(u"root/bin/launchctl"_s, mode);
    }

    // Returns the marker "<not run>" when the tool left no file, which keeps "never started" apart
    // from "started with other arguments". The file sits in the tree of the current test, so no
    // earlier run can show through.
    QStringList recordedArguments() const
    {
        QFile file(tree().path(u"root/bin/arguments"_s));
        if (!file.open(QIODevice::ReadOnly))
            return {u"<not run>"_s};
        // NUL cannot occur inside a process argument, so spaces, quotes and line breaks in a label
        // come back unchanged.
        QStringList arguments = QString::fromUtf8(file.readAll()).split(QChar(u'\0'));
        // The tool ends each argument with a NUL, so two arguments split into three parts, the
        // last one empty; that part is dropped here.
        arguments.removeLast();
        return arguments;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Must follow the creation of m_dir, because tree() takes both paths from it.
        m_locations = std::make_unique<platform::ServiceOverride<platform::Locations>>(
            std::make_unique<platform::FixedLocations>(tree().path(u"root"_s), tree().path(u"home"_s)));
        QVERIFY(tree().makeFolder(u"LaunchAgents"_s));
    }

    // Qt Test calls this after a failed test too, so an override does not leak into the next one.
    void cleanup()
    {
        // The override ends before the folder that its paths point into is deleted.
        m_locations.reset();
        m_dir.reset();
    }

    void readsLaunchPlists_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");

        const QString program = u"/Applications/Foo.app/Contents/MacOS/agent"_s;
        QTest::newRow("all three values")
            << encodePlist(agent(u"com.example.agent"_s, program, QStringList {u"/usr/bin/env"_s, u"-i"_s}))
            << u"label=com.example.agent program=%1 first=/usr/bin/env"_s.arg(program);
        QTest::newRow("binary") << encodePlist(agent(u"com.example.agent"_s, program), PlistFormat::binary)
                                << u"label=com.example.agent program=%1 first=-"_s.arg(program);
        // Label is a number, Program a list and ProgramArguments a plain text. Each is dropped by
        // itself, and the file still counts as a plist.
        QTest::newRow("values of the wrong types count as absent") << encodePlist(
            QVariantMap {{u"Label"_s, 5}, {u"Program"_s, QVariantList {program}}, {u"ProgramArguments"_s, program}})
                                                                   << u"label=- program=- first=-"_s;
        // One number spoils the whole array: the first argument is reported as absent although the
        // first element is a text.
        QTest::newRow("arguments holding a number")
            << encodePlist(QVariantMap {{u"ProgramArguments"_s, QVariantList {program, 3}}})
            << u"label=- program=- first=-"_s;
        QTest::newRow("empty arguments") << encodePlist(QVariantMap {{u"ProgramArguments"_s, QVariantList {}}})
                                         << u"label=- program=- first=-"_s;
        QTest::newRow("empty dictionary") << encodePlist(QVariantMap {}) << u"label=- program=- first=-"_s;
        // A top level that is not a dictionary gives no plist at all, unlike the empty dictionary
        // above, which gives one without values.
        QTest::newRow("array at the top") << encodePlist(QVariantList {u"Label"_s}) << u"nothing"_s;
        QTest::newRow("text at the top") << encodePlist(u"com.example.agent"_s) << u"nothing"_s;
        QTest::newRow("empty file") << QByteArray() << u"nothing"_s;
        // The bytes begin like a binary plist, so the content has to be parsed and rejected, not
        // just its header.
        QTest::newRow("garbage") << QByteArray("bplist00\xff\xfe\x01\x02garbage", 19) << u"nothing"_s;
        QTest::newRow("truncated") << encodePlist(agent(u"com.example.agent"_s, program)).left(120) << u"nothing"_s;
        // A binary plist keeps its trailer in the last 32 bytes, so cutting 10 leaves the header
        // whole and the trailer broken.
        QTest::newRow("truncated binary")
            << encodePlist(agent(u"com.example.agent"_s, program), PlistFormat::binary).chopped(10) << u"nothing"_s;
        QTest::newRow("huge") << QByteArray(5 * 1024 * 1024, ' ') << u"nothing"_s;
    }

    void readsLaunchPlists()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QVERIFY(tree().writeFile(u"agent.plist"_s, content));
        QCOMPARE(describe(LaunchAgentService::readLaunchPlist(tree().path(u"agent.plist"_s))), expected);
    }

    void readsOnlyRegularFiles()
    {
        QVERIFY(tree().makeFolder(u"folder.plist"_s));
        QCOMPARE(describe(LaunchAgentService::readLaunchPlist(tree().path(u"folder.plist"_s))), u"nothing"_s);
        QCOMPARE(describe(LaunchAgentService::readLaunchPlist(tree().path(u"missing.plist"_s))), u"nothing"_s);
        // Nothing writes to the FIFO: opening it for reading would block for ever.
        const QString fifo = tree().path(u"fifo.plist"_s);
        // The mode lets the owner read the FIFO, so it has to be refused for its type and not for
        // its permissions.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        QCOMPARE(describe(LaunchAgentService::readLaunchPlist(fifo)), u"nothing"_s);
    }

    // The rows fix three rules. A program or first argument in the bundle makes a confident match;
    // so does a file name that extends a specific identifier with a dot, unless a more specific
    // installed application claims it; a name merely equal to the identifier, in any case, gives a
    // name-only match.
    void matchesPlistsToTheApplication_data()
    {
        QTest::addColumn<std::optional<QString>>("identifier");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QVariantMap>("files"); // name → plist value, or raw bytes
        QTest::addColumn<QStringList>("expected");

        const std::optional<QString> example = u"com.example.app"_s;
        const QString inside = fooBundle + u"/Contents/MacOS/agent"_s;
        const QStringList justFoo {u"com.example.app"_s};

        QTest::newRow("name extends the identifier")
            << example << justFoo << QVariantMap {{u"com.example.app.agent.plist"_s, agent(u"com.example.app.agent"_s)}}
            << QStringList {u"com.example.app.agent.plist label=com.example.app.agent confident"_s};
        // The installed com.example.app.agent claims its own name and com.example.app.agent.x. It
        // does not claim com.example.app.agentx, where no dot follows, so that one stays with the
        // shorter identifier.
        QTest::newRow("extension gives way to a more specific application")
            << example << QStringList {u"com.example.app"_s, u"com.example.app.agent"_s}
            << QVariantMap {{u"com.example.app.agent.plist"_s, agent(u"a"_s)},
                            {u"com.example.app.agent.x.plist"_s, agent(u"b"_s)},
                            {u"com.example.app.agentx.plist"_s, agent(u"c"_s)}}
            << QStringList {u"com.example.app.agentx.plist label=c confident"_s};
        // The same name as in the row before is given up there, but a program inside the bundle
        // outweighs the claim of the other application.
        QTest::newRow("more specific application, program in the bundle")
            << example << QStringList {u"com.example.app"_s, u"com.example.app.agent"_s}
            << QVariantMap {{u"com.example.app.agent.plist"_s, agent(u"a"_s, inside)}}
            << QStringList {u"com.example.app.agent.plist label=a confident"_s};
        QTest::newRow("name equal to the identifier in another case")
            << example << justFoo << QVariantMap {{u"COM.Example.App.plist"_s, agent(u"com.example.app"_s)}}
            << QStringList {u"COM.Example.App.plist label=com.example.app name-only"_s};
        // Only the extension rule is switched off for this family: com.apple.foo.agent is ignored,
        // while com.apple.foo still matches by equality.
        QTest::newRow("apple family: no extension rule")
            << std::optional<QString>(u"com.apple.Foo"_s) << QStringList()
            << QVariantMap {{u"com.apple.foo.agent.plist"_s, agent(u"a"_s)}, {u"com.apple.foo.plist"_s, agent(u"b"_s)}}
            << QStringList {u"com.apple.foo.plist label=b name-only"_s};
        QTest::newRow("single dot: no extension rule")
            << std::optional<QString>(u"example.app"_s) << QStringList()
            << QVariantMap {{u"example.app.agent.plist"_s, agent(u"a"_s)}, {u"Example.App.plist"_s, agent(u"b"_s)}}
            << QStringList {u"Example.App.plist label=b name-only"_s};
        QTest::newRow("program inside the bundle")
            << example << justFoo << QVariantMap {{u"org.other.plist"_s, agent(u"o"_s, inside)}}
            << QStringList {u"org.other.plist label=o confident"_s};
        // Program and first argument are checked separately, so a launcher such as /usr/bin/env
        // does not hide the argument that lies in the bundle.
        QTest::newRow("first argument inside, whatever the program says")
            << example << justFoo
            << QVariantMap {{u"org.other.plist"_s, agent(u"o"_s, u"/usr/bin/env"_s, QStringList {inside, u"--x"_s})}}
            << QStringList {u"org.other.plist label=o confident"_s};
        QTest::newRow("program is the bundle itself")
            << example << justFoo << QVariantMap {{u"org.other.plist"_s, agent(u"o"_s, fooBundle)}}
            << QStringList {u"org.other.plist label=o confident"_s};
        // Both paths start with the text /Applications/Foo.app, but the next character is "2" or
        // "e" and not a slash. A plain prefix test would wrongly match them.
        QTest::newRow("sibling bundles sharing the path as a prefix")
            << example << justFoo
            << QVariantMap {{u"org.other.plist"_s, agent(u"o"_s, u"/Applications/Foo.app2/agent"_s)},
                            {u"org.third.plist"_s, agent(u"t"_s, {}, QStringList {u"/Applications/Foo.appendix"_s})}}
            << QStringList();
        QTest::newRow("empty arguments, no program: the name alone")
            << example << justFoo
            << QVariantMap {{u"com.example.app.plist"_s, QVariantMap {{u"ProgramArguments"_s, QVariantList {}}}},
                            {u"org.other.plist"_s, QVariantMap {{u"ProgramArguments"_s, QVariantList {}}}}}
            << QStringList {u"com.example.app.plist label=none name-only"_s};
        QTest::newRow("arguments that are not all texts")
            << example << justFoo
            << QVariantMap {{u"org.other.plist"_s, QVariantMap {{u"ProgramArguments"_s, QVariantList {inside, 3}}}}}
            << QStringList();
        // A bad label does not cost the match, since the file name alone decides here; the match
        // just carries no label.
        QTest::newRow("a label that is a number")
            << example << justFoo << QVariantMap {{u"com.example.app.agent.plist"_s, QVariantMap {{u"Label"_s, 5}}}}
            << QStringList {u"com.example.app.agent.plist label=none confident"_s};
        // Each of these programs lies in the bundle, so the file name is the one thing that can
        // keep them out.
        QTest::newRow("other extensions and hidden files are not read")
            << example << justFoo
            << QVariantMap {{u"com.example.app.agent.PLIST"_s, agent(u"a"_s, inside)},
                            {u"com.example.app.agent"_s, agent(u"b"_s, inside)},
                            {u".com.example.app.agent.plist"_s, agent(u"c"_s, inside)}}
            << QStringList();
        QTest::newRow("no identifier: the program rule alone")
            << std::optional<QString>() << QStringList()
            << QVariantMap {{u"org.other.plist"_s, agent(u"o"_s, inside)}, {u"com.example.app.plist"_s, agent(u"e"_s)}}
            << QStringList {u"org.other.plist label=o confident"_s};
        // Without its extension, ".plist" is an empty name, which would equal an empty identifier
        // if the two were compared.
        QTest::newRow("empty identifier: the program rule alone")
            << std::optional<QString>(QString()) << QStringList()
            << QVariantMap {{u"org.other.plist"_s, agent(u"o"_s, inside)},
                            {u".plist"_s, agent(u"e"_s)},
                            {u"x.plist"_s, agent(u"x"_s)}}
            << QStringList {u"org.other.plist label=o confident"_s};
        // The explicit length 9 is needed because the data starts with NUL; without it the literal
        // would end there and the file would be empty. The one good file, d, shows that broken
        // neighbours do not stop the scan.
        QTest::newRow("unreadable plists are passed over")
            << example << justFoo
            << QVariantMap {{u"com.example.app.a.plist"_s, QByteArray("\x00\x01garbage", 9)},
                            {u"com.example.app.b.plist"_s, encodePlist(agent(u"b"_s)).left(60)},
                            {u"com.example.app.c.plist"_s, QVariantList {u"c"_s}},
                            {u"com.example.app.d.plist"_s, encodePlist(agent(u"d"_s), PlistFormat::binary)}}
            << QStringList {u"com.example.app.d.plist label=d confident"_s};
    }

    void matchesPlistsToTheApplication()
    {
        QFETCH(std::optional<QString>, identifier);
        QFETCH(QStringList, installed);
        QFETCH(QVariantMap, files);
        QFETCH(QStringList, expected);

        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString relative = u"LaunchAgents/"_s + it.key();
            // Raw bytes are written as they stand, which lets a row supply damaged or binary
            // plists; other values are encoded by writePlist().
            if (it->typeId() == QMetaType::QByteArray)
                QVERIFY(tree().writeFile(relative, it->toByteArray()));
            else
                QVERIFY(tree().writePlist(relative, *it));
        }
        InstalledApp app {u"Foo"_s, identifier, fooBundle, std::nullopt, nullptr, std::nullopt};
        QStringList found;
        for (const auto &match :
             LaunchAgentService::matches(app, folder(), QSet<QString>(installed.cbegin(), installed.cend())))
            found.append(describe(match, folder()));
        // Both lists are sorted, so the test does not depend on the order in which matches are
        // returned.
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    // The names placed in the folder extend the identifier, so an entry that is missing from the
    // result was left out for what it is and not for its name.
    void matchesOddEntries()
    {
        const QString inside = fooBundle + u"/Contents/MacOS/agent"_s;
        // The real file lies outside the searched folder and can be reached there only through the
        // link.
        QVERIFY(tree().writePlist(u"elsewhere/real.plist"_s, agent(u"linked"_s, inside)));
        QVERIFY(tree().symlink(u"LaunchAgents/com.example.app.link.plist"_s, tree().path(u"elsewhere/real.plist"_s)));
        QVERIFY(tree().symlink(u"LaunchAgents/com.example.app.dead.plist"_s, tree().path(u"missing"_s)));
        QVERIFY(tree().makeFolder(u"LaunchAgents/com.example.app.folder.plist"_s));
        QCOMPARE(::mkfifo(QFile::encodeName(folder() + u"/com.example.app.fifo.plist"_s).constData(), 0644), 0);
        // A name that is not valid UTF-8 has no faithful path text; it is not listed at all.
        const QByteArray badName = QFile::encodeName(folder()) + "/com.example.app.\xff\xfe.plist";
        // The builder takes names as QString, which cannot carry these bytes, so the file is made
        // under a plain name and then renamed with raw bytes.
        QVERIFY(tree().writeFile(u"x"_s));
        QCOMPARE(::rename(QFile::encodeName(tree().path(u"x"_s)).constData(), badName.constData()), 0);
        // QTemporaryDir cannot name it either.
        const auto removeBadName = qScopeGuard([&] { ::unlink(badName.constData()); });

        InstalledApp app {u"Foo"_s, u"com.example.app"_s, fooBundle, std::nullopt, nullptr, std::nullopt};
        const auto found = LaunchAgentService::matches(app, folder(), {u"com.example.app"_s});
        // A failure returns here, so first() is not called on an empty list.
        QCOMPARE(found.size(), 1);
        // The match names the link itself, not its target, while the label comes from the target's
        // content.
        QCOMPARE(found.first().path, folder() + u"/com.example.app.link.plist"_s);
        QCOMPARE(found.first().label, u"linked"_s);
        QVERIFY(found.first().isConfident);

        // A missing folder, and a file where a folder is expected, both give an empty result.
        QVERIFY(LaunchAgentService::matches(app, tree().path(u"missing"_s), {}).isEmpty());
        QVERIFY(LaunchAgentService::matches(app, tree().path(u"elsewhere/real.plist"_s), {}).isEmpty());
    }

    void tellsSpecificIdentifiers_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("specific");
        QTest::newRow("three parts") << u"com.example.app"_s << true;
        QTest::newRow("upper case") << u"COM.Example.App"_s << true;
        QTest::newRow("two parts") << u"com.example"_s << false;
        QTest::newRow("one dot") << u"example.app"_s << false;
        QTest::newRow("no dot") << u"example"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("apple family") << u"com.apple.Safari"_s << false;
        QTest::newRow("apple family, any case") << u"COM.APPLE.safari.helper"_s << false;
        // The family prefix includes the dot after "apple", so a longer word in that place does
        // not fall under it.
        QTest::newRow("apple-like but not the family") << u"com.applesauce.app"_s << true;
        // The two dots alone are enough: the parts between them may be empty.
        QTest::newRow("only dots") << u".."_s << true;
    }

    void tellsSpecificIdentifiers()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, specific);
        QCOMPARE(LaunchAgentService::isSpecificIdentifier(identifier), specific);
    }

    // A name belongs elsewhere when an installed identifier extends the searched one with a dot,
    // and the name equals that identifier or extends it with a dot in turn.
    void tellsItemsOfMoreSpecificApplications_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<bool>("belongs");

        const QStringList both {u"com.example.app"_s, u"com.example.app.helper"_s};
        QTest::newRow("the helper's own name") << u"com.example.app.helper"_s << u"com.example.app"_s << both << true;
        QTest::newRow("a name extending the helper's")
            << u"com.example.app.helper.agent"_s << u"com.example.app"_s << both << true;
        QTest::newRow("a sibling of the helper")
            << u"com.example.app.helperx"_s << u"com.example.app"_s << both << false;
        // The identifier differs in case from the installed one, yet the application must not
        // count as more specific than itself.
        QTest::newRow("the application's own items")
            << u"com.example.app.updates"_s << u"COM.Example.App"_s << both << false;
        QTest::newRow("the helper searching for itself")
            << u"com.example.app.helper.agent"_s << u"com.example.app.helper"_s << both << false;
        QTest::newRow("a shorter installed identifier")
            << u"com.example.app.x"_s << u"com.example.app"_s << QStringList {u"com.example"_s} << false;
        // com.example.application starts with the text com.example.app but continues without a
        // dot, so it is an unrelated application, even though the name equals its identifier.
        QTest::newRow("an identifier that merely starts alike") << u"com.example.application"_s << u"com.example.app"_s
                                                                << QStringList {u"com.example.application"_s} << false;
        QTest::newRow("nothing installed")
            << u"com.example.app.helper"_s << u"com.example.app"_s << QStringList() << false;
    }

    void tellsItemsOfMoreSpecificApplications()
    {
        QFETCH(QString, name);
        QFETCH(QString, identifier);
        QFETCH(QStringList, installed);
        QFETCH(bool, belongs);
        QCOMPARE(LaunchAgentService::belongsToMoreSpecificApp(name, identifier,
                                                              QSet<QString>(installed.cbegin(), installed.cend())),
                 belongs);
    }

    void bootoutRunsTheToolWithTwoArguments_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("expected");
        QTest::newRow("success") << u"com.example.agent"_s << 0 << true;
        QTest::newRow("unknown label") << u"com.example.agent"_s << 3 << false;
        // The label must arrive as one argument. If a shell parsed it, "touch pwned" would run and
        // leave a file, which the test looks for.
        QTest::newRow("shell signs are text") << u"a b; touch pwned $(id) `id` 'q'"_s << 0 << true;
        QTest::newRow("a label that is not ASCII") << u"org.exämple.agent"_s << 0 << true;
    }

    void bootoutRunsTheToolWithTwoArguments()
    {
        QFETCH(QString, label);
        QFETCH(int, status);
        QFETCH(bool, expected);
        QVERIFY(installTool(recordingTool));
        // The tool inherits this variable and exits with its value; when it is unset, the script
        // falls back to 0.
        qputenv("KESTRUNE_TEST_TOOL_STATUS", QByteArray::number(status));
        const bool unloaded = LaunchAgentService::bootout(label);
        // Cleared before the comparisons, because a failing one returns at once and would leave
        // the status behind for later tests.
        qunsetenv("KESTRUNE_TEST_TOOL_STATUS");
        QCOMPARE(unloaded, expected);
        // For user 501 and the label com.example.agent, the arguments are "bootout" and
        // "gui/501/com.example.agent".
        QCOMPARE(recordedArguments(), (QStringList {u"bootout"_s, u"gui/%1/%2"_s.arg(::getuid()).arg(label)}));
        // Looks both beside the tool and in the working directory, since a shell could have
        // created the file in either.
        QVERIFY(!QFile::exists(tree().path(u"root/bin/pwned"_s)));
        QVERIFY(!QFile::exists(u"pwned"_s));
    }

    // Tries first with no tool, then with one that lacks the execute permission; the missing
    // record proves that the script did not run in another way.
    void bootoutFailsWithoutUsableTool()
    {
        QVERIFY(!LaunchAgentService::bootout(u"com.example.agent"_s));
        QVERIFY(installTool(recordingTool, 0644));
        QVERIFY(!LaunchAgentService::bootout(u"com.example.agent"_s));
        QCOMPARE(recordedArguments(), QStringList {u"<not run>"_s});
    }

    void bootoutRefusesLabelsThatNameNoAgent()
    {
        QVERIFY(installTool(recordingTool));
        // An empty label would leave the target as "gui/501/" for user 501, with no agent named in
        // it.
        QVERIFY(!LaunchAgentService::bootout(QString()));
        // Process arguments end at the first NUL, so the tool would be told to unload
        // com.other.agent, a different label from the one given.
        QVERIFY(!LaunchAgentService::bootout(u"com.other.agent"_s + QChar(u'\0') + u"x"_s));
        QCOMPARE(recordedArguments(), QStringList {u"<not run>"_s});
    }

    void bootoutStopsAToolThatHangs()
    {
        // With exec, sleep takes the place of the shell, so stopping the tool's process stops the
        // sleep as well and leaves no orphan.
        QVERIFY(installTool("#!/bin/sh\nexec sleep 60\n"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!LaunchAgentService::bootout(u"com.example.agent"_s, std::chrono::milliseconds(300)));
        // The limit lies far above the 300 ms timeout, to allow for a slow machine, and at half of
        // the 60 seconds that the tool would sleep.
        QVERIFY2(clock.elapsed() < 30000, "the hung tool was waited for to its end");
    }

    // Uses a child process so that the real output channels, which the tool may inherit, can be
    // captured separately.
    void outputGoesToStandardError()
    {
        QVERIFY(installTool("#!/bin/sh\necho tool-output\necho tool-error >&2\n"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"KESTRUNE_TEST_KEEP_HOME"_s, u"1"_s);
        child.setProcessEnvironment(environment);
        // The path of the root folder reaches the scenario as its first argument, so the child
        // finds the tool installed just above.
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--kestrune-scenario"_s, u"bootoutWithChattyTool"_s, tree().path(u"root"_s)});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput(), QByteArray("unloaded\n"));
        const QByteArray errors = child.readAllStandardError();
        // Both lines of the tool must arrive here: its normal output is redirected to standard
        // error, not discarded.
        QVERIFY2(errors.contains("tool-output") && errors.contains("tool-error"), errors.constData());
    }
};

KESTRUNE_TEST_MAIN(LaunchAgentServiceTest)
#include "tst_launchagentservice.moc"
