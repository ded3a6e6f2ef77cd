// Labels and paths come from outside (launch plists, folder names) and go to other programs: the
// launch control tool, the script runner and, through pkexec, the authorisation helper. Each goes
// as one argument, exactly as it stands, never through a shell: stand-in tools record what they
// receive, names that are shell commands would leave files behind, and only the named items move.

#include "recordingtool.h"

#include "discovery/launchagentservice.h"
#include "platform/authorizedtrash.h"
#include "platform/locations.h"
#include "platform/scriptrunner.h"
#include "removal/finderdeletescript.h"
#include "support/testmain.h"
#include "support/trashreader.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// Names a shell would split, expand, run or take for options.
QStringList hostileNames()
{
    // None of these names holds a slash and the longest has 200 characters, because callers use
    // each as a single file name as well as an argument. Keep both limits when adding one. The set
    // covers splitting, quotes, separators, substitution, globs, redirection, option-like starts
    // and control characters.
    return {u"two words"_s,
            u"double \"quoted\""_s,
            u"single 'quoted'"_s,
            u"semi;colon; touch pwned"_s,
            u"$(touch pwned)"_s,
            u"`touch pwned`"_s,
            u"${HOME} $PATH"_s,
            u"new\nline"_s,
            u"carriage\rreturn"_s,
            u"tab\there"_s,
            u"-rf"_s,
            u"--help"_s,
            u"back\\slash \\\" mixed"_s,
            u"ends in a backslash\\"_s,
            u"* ? [a-z]"_s,
            u"a && b || c | d > e < f"_s,
            u"trailing space "_s,
            u"caf\u00E9 \u2603 \U0001F600"_s,
            QString(200, u'w')};
}

bool isPresent(const QString &path)
{
    // lstat looks at the path itself, so a dangling link counts as present. Any failure of the
    // call reads as absent.
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Files named "pwned" anywhere below the folders, or in the working folder.
QStringList pwnedFiles(const QStringList &folders)
{
    QStringList found;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName() == u"pwned"_s)
                found.append(path);
        }
    }
    // The relative name is looked up in the working folder, which a shell started by the test
    // would inherit, so touch pwned would write there. Callers only ask whether the list is empty.
    if (QFile::exists(u"pwned"_s))
        found.append(QDir::currentPath() + u"/pwned"_s);
    return found;
}

} // namespace

// Runs the Finder script given as the only argument through the platform's script runner.
KESTRUNE_TEST_SCENARIO(runFinderScript)
{
    // run gives no value on success and the error text otherwise. Both cases end with status 0, so
    // the parent has to read the result from the output; the exit code tells that the scenario
    // itself ran.
    const std::optional<QString> error = platform::ScriptRunner::instance().run(arguments.value(0));
    const QByteArray output = error ? "error\n" + error->toUtf8() : QByteArray("ok");
    ::write(STDOUT_FILENO, output.constData(), size_t(output.size()));
    return 0;
}

class SafeCommandsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_folder;
    QString realFolder() const { return test::realFolder(m_folder->path()); }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }
    void cleanup()
    {
        // Runs after each test function and each data row, so one check covers them all. It must
        // look before the folder is deleted, or a file left by a shell would vanish unseen.
        QVERIFY2(pwnedFiles({m_folder->path(), test::TestEnvironment::home()}).isEmpty(), "a shell ran");
        m_folder.reset();
    }

    void launchControlGetsTheLabelAsOneArgument_data()
    {
        QTest::addColumn<QString>("label");
        for (const QString &name : hostileNames())
            QTest::newRow(qPrintable(QString(name).replace(u'\n', u"\\n"_s).replace(u'\r', u"\\r"_s).left(40)))
                << u"com.example."_s + name;
        // The rows above begin with com.example., so -rf arrives as com.example.-rf. This label
        // starts with the dash itself.
        QTest::newRow("a leading dash") << u"-rf --no-preserve-root /"_s;
        QTest::newRow("only shell signs") << u"$(touch pwned);`touch pwned`|touch pwned&"_s;
        QTest::newRow("a long label") << QString(10000, u'x');
    }
    void launchControlGetsTheLabelAsOneArgument()
    {
        QFETCH(QString, label);
        const test::TreeBuilder tree(m_folder->path());
        const QString log = m_folder->path() + u"/calls"_s;
        QVERIFY(tree.writeFile(u"root/bin/launchctl"_s, test::recordingTool(log))
                && tree.setMode(u"root/bin/launchctl"_s, 0755));
        // Has to be in place before bootout runs, because the service is to find the recorder at
        // bin/launchctl below this root.
        const platform::ServiceOverride<platform::Locations> locations(
            std::make_unique<platform::FixedLocations>(tree.path(u"root"_s), tree.path(u"home"_s)));

        QVERIFY(LaunchAgentService::bootout(label));
        // Compares the full list of calls, so a second call fails as much as a split argument.
        // With user id 1000 and the label "com.example.two words", the one call must hold two
        // arguments: bootout and "gui/1000/com.example.two words".
        QCOMPARE(test::recordedCalls(log), (QList<QStringList> {{u"bootout"_s, u"gui/%1/"_s.arg(::getuid()) + label}}));
    }

    void scriptRunnerMovesExactlyTheNamedItems()
    {
        const QString folder = realFolder() + u"/items"_s;
        const test::TreeBuilder tree(folder);
        QStringList named;
        for (const QString &name : hostileNames()) {
            QVERIFY2(tree.writeFile(name, name.toUtf8()), qPrintable(name));
            named.append(tree.path(name));
        }
        QVERIFY(tree.writeFile(u"folder with \"quotes\"/inside"_s, "inside"));
        // The folder is named, not the file in it, so it has to move as a whole.
        named.append(tree.path(u"folder with \"quotes\""_s));
        // What a shell would make of the names above, and their neighbours: all of it stays.
        const QStringList decoys {u"two"_s,   u"words"_s, u"double"_s,         u"quoted"_s,     u"semi"_s,
                                  u"colon"_s, u"new"_s,   u"line"_s,           u"a"_s,          u"b"_s,
                                  u"e"_s,     u"f"_s,     u"trailing space"_s, u"back\\slash"_s};
        // Splitting "two words" at the blank gives two and words. A * or ? taken as a pattern
        // would catch decoys as well, so their staying rules out expansion too.
        for (const QString &decoy : decoys)
            QVERIFY(tree.writeFile(decoy, "decoy"));

        const QString script = TrashService::detail::finderDeleteScript(named);
        // Reading the script back before running it keeps a quoting error apart from a failed
        // move. The order of the paths must survive too.
        QCOMPARE(platform::parseFinderDeleteScript(script), std::optional<QStringList>(named));
        QCOMPARE(platform::ScriptRunner::instance().run(script), std::nullopt);

        for (const QString &path : named) {
            QVERIFY2(!isPresent(path), qPrintable(u"still there: "_s + path));
            bool recorded = false;
            // The Trash may store an item under another name, so the search goes by the recorded
            // original path.
            for (const test::TrashEntry &entry : test::trashEntries(test::homeTrashFolder()))
                recorded = recorded || entry.recordedPath == path;
            QVERIFY2(recorded, qPrintable(u"not in the Trash: "_s + path));
        }
        for (const QString &decoy : decoys)
            QVERIFY2(isPresent(tree.path(decoy)), qPrintable(u"moved: "_s + decoy));
        // Of 34 entries, 20 were named and 14 are decoys. An equal count shows that nothing new
        // appeared either, such as a file made by a redirection.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), decoys.size());
    }

    // A user without rights asks to move items of root's: the authorisation helper receives each
    // path, through pkexec, as an argument of its own after "--".
    void authorisedMoveHandsThePathsOverUnchanged()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to make items a user cannot move");
        const QString folder = realFolder();
        const QString home = folder + u"/home"_s;
        const QString bin = folder + u"/bin"_s;
        const QString log = folder + u"/pkexec.calls"_s;
        const test::TreeBuilder tree(folder);
        QVERIFY(tree.makeFolder(u"home/.local/share"_s) && tree.makeFolder(u"bin"_s));
        for (const QString &part : {u"home"_s, u"home/.local"_s, u"home/.local/share"_s})
            QVERIFY(::chown(QFile::encodeName(tree.path(part)).constData(), test::unprivilegedUserId(),
                            test::unprivilegedGroupId())
                    == 0);
        // 126 is the status pkexec gives when the user dismisses the dialog. The recorder notes
        // its arguments and then reports that refusal, so the items stay and can be checked
        // afterwards.
        QVERIFY(tree.writeFile(u"bin/pkexec"_s, test::recordingTool(log) + "exit 126\n")
                && tree.setMode(u"bin/pkexec"_s, 0755));
        QVERIFY(tree.setMode(u""_s, 0777) && tree.setMode(u"bin"_s, 0777)); // the stand-in writes its record here
        QStringList paths;
        for (const QString &name : hostileNames()) {
            // system/ is made by root and is not among the folders handed over or opened above.
            // Moving an entry out of a folder needs write permission on that folder, so the child
            // has to ask for help.
            QVERIFY(tree.writeFile(u"system/"_s + name, "root's"));
            paths.append(tree.path(u"system/"_s + name));
        }
        QVERIFY(test::makeTraversableForEveryone(folder));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        // PATH holds this one folder, so a lookup of pkexec finds the recorder and not the
        // system's tool.
        environment.insert(u"PATH"_s, bin);
        // The rights are given up in a child process, which leaves the test itself root for the
        // checks and the clean-up.
        const test::ChildResult child = test::runUnprivileged(
            u"runFinderScript"_s, {TrashService::detail::finderDeleteScript(paths)}, environment);
        QCOMPARE(child.exitCode, 0);
        QVERIFY2(child.output.startsWith("error\n"), child.output.constData()); // the stand-in said "cancelled"
        for (const QString &path : paths)
            QVERIFY2(isPresent(path), qPrintable(u"moved: "_s + path));

        const std::optional<QString> helper = platform::authorizationHelperPath();
        QVERIFY(helper);
        // One call is expected for all paths together, in the order given: the helper, --, then 19
        // paths, 21 arguments in all. A path split at a blank would raise that number.
        QCOMPARE(test::recordedCalls(log), (QList<QStringList> {QStringList {*helper, u"--"_s} + paths}));
    }
};

KESTRUNE_TEST_MAIN(SafeCommandsTest)
#include "tst_safecommands.moc"
