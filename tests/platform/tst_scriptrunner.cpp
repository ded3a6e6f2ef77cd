#include "platform/authorizedtrash.h"
#include "platform/scriptrunner.h"
#include "platform/trash.h"
#include "support/testmain.h"
#include "support/trashreader.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// Ends with the opening brace. The parser tables append item text written by hand, so the escapes
// they check don't depend on item().
const QString head = u"tell application \"Finder\" to delete {"_s;

// The mode is set with chmod after writing, so the umask has no say: 0755 comes out as 0755 even
// under a umask of 077.
bool writeFile(const QString &path, const QByteArray &content, int mode = 0644)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// Needs root. chown follows links, so this is for files and folders the test itself has made.
bool giveTo(const QString &path, unsigned uid, unsigned gid)
{
    return ::chown(QFile::encodeName(path).constData(), uid_t(uid), gid_t(gid)) == 0;
}

// Backslashes are doubled before quotes are escaped. For a"b this gives a\"b; in the other order
// the new backslash would be doubled too, and the quote in a\\"b would end the path early.
QString item(const QString &path)
{
    QString escaped = path;
    escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
    return u"POSIX file \""_s + escaped + u'"';
}

// The separator must be exactly a comma and one space. An empty list gives the "empty list" text
// that the parser refuses.
QString script(const QStringList &paths)
{
    QStringList items;
    for (const QString &path : paths)
        items.append(item(path));
    return head + items.join(u", "_s) + u'}';
}

} // namespace

// Runs the script given as the only argument; prints "ok" or "error\n<message>".
KESTRUNE_TEST_SCENARIO(runScript)
{
    // An empty optional means success and a set one carries the message. Without an argument the
    // text is empty, which is refused as no Finder delete command.
    const std::optional<QString> error = platform::ScriptRunner::instance().run(arguments.value(0));
    const QByteArray output = error ? "error\n" + error->toUtf8() : QByteArray("ok");
    ::write(STDOUT_FILENO, output.constData(), size_t(output.size()));
    // A refused script still exits with 0, so a nonzero code tells the parent that the child
    // itself broke down.
    return 0;
}

// Qt Test calls init() and cleanup() around each data row as well as each plain test, so rows
// share no files.
class ScriptRunnerTest : public QObject
{
    Q_OBJECT

private:
    // Owns the folder on disk; resetting it removes the folder with all that the test left in it.
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_folder;

private Q_SLOTS:
    void init()
    {
        m_temporary = std::make_unique<QTemporaryDir>();
        QVERIFY(m_temporary->isValid());
        m_folder = test::realFolder(m_temporary->path());
    }
    void cleanup() { m_temporary.reset(); }

    // Two layers of escaping meet here: four backslashes in a C++ literal are two in the script
    // and one in the parsed path.
    void parsesTheFinderGrammar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("one item") << head + u"POSIX file \"/Library/Caches/x\"}"_s
                                  << QStringList {u"/Library/Caches/x"_s};
        QTest::newRow("two items") << head + u"POSIX file \"/Library/Caches/x\", POSIX file \"/Library/A\\\"B\"}"_s
                                   << QStringList {u"/Library/Caches/x"_s, u"/Library/A\"B"_s};
        // The script ends in two backslashes and a quote. The pair is one backslash of the path,
        // so the quote does close it, though a backslash stands right before it.
        QTest::newRow("backslashes") << head + u"POSIX file \"/a\\\\b\\\\\"}"_s << QStringList {u"/a\\b\\"_s};
        // Three backslashes and a quote in the script: the first pair gives a backslash, the third
        // escapes the quote, and the path is /a\"b.
        QTest::newRow("backslash before quote")
            << head + u"POSIX file \"/a\\\\\\\"b\"}"_s << QStringList {u"/a\\\"b"_s};
        // Inside quotes a newline, a brace and a comma are plain path text, so splitting the list
        // at separators first would break this path.
        QTest::newRow("newline and braces") << head + u"POSIX file \"/x\n}, {y\"}"_s << QStringList {u"/x\n}, {y"_s};
        // The parser keeps repeats and their order; coping with the second mention is left to the
        // run, see skipsWhatIsGone().
        QTest::newRow("same item twice") << head + u"POSIX file \"/a\", POSIX file \"/a\"}"_s
                                         << QStringList {u"/a"_s, u"/a"_s};
        QTest::newRow("non-ASCII") << head + u"POSIX file \"/\u00DCber \u2713\"}"_s
                                   << QStringList {u"/\u00DCber \u2713"_s};
    }
    void parsesTheFinderGrammar()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, paths);
        QString error;
        const std::optional<QStringList> parsed = platform::parseFinderDeleteScript(text, &error);
        QVERIFY2(parsed, qPrintable(error));
        QCOMPARE(*parsed, paths);
    }

    // Each reason is a fragment of the message that tells at which point parsing gave up: the
    // opening, a separator, the path or the end.
    void refusesAnythingElse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QString() << u"not a Finder delete command"_s;
        QTest::newRow("another application")
            << u"tell application \"Terminal\" to delete {POSIX file \"/a\"}"_s << u"not a Finder delete command"_s;
        QTest::newRow("another command") << u"do shell script \"rm -rf /a\""_s << u"not a Finder delete command"_s;
        QTest::newRow("empty list") << head + u"}"_s << u"empty"_s;
        QTest::newRow("no closing brace") << head + u"POSIX file \"/a\""_s << u"expected"_s;
        // The brace falls inside the open quotes and counts as path text, hence another reason
        // than in the row above.
        QTest::newRow("unterminated path") << head + u"POSIX file \"/a}"_s << u"ends inside"_s;
        QTest::newRow("text after the list") << head + u"POSIX file \"/a\"} & quit"_s << u"unexpected text"_s;
        QTest::newRow("newline after the list") << head + u"POSIX file \"/a\"}\n"_s << u"unexpected text"_s;
        QTest::newRow("comma without space") << head + u"POSIX file \"/a\",POSIX file \"/b\"}"_s << u"expected"_s;
        QTest::newRow("trailing separator") << head + u"POSIX file \"/a\", }"_s << u"expected"_s;
        // The script holds a backslash and the letter n here, not a newline; a raw newline in a
        // path is accepted.
        QTest::newRow("unknown escape") << head + u"POSIX file \"/a\\nb\"}"_s << u"backslash"_s;
        QTest::newRow("lone backslash at the end") << head + u"POSIX file \"/a\\"_s << u"ends inside"_s;
        // The quote after /a closes the path, so b stands where a separator or the closing brace
        // must be.
        QTest::newRow("unescaped quote") << head + u"POSIX file \"/a\"b\"}"_s << u"expected"_s;
        QTest::newRow("relative path") << head + u"POSIX file \"Library/x\"}"_s << u"absolute"_s;
        QTest::newRow("empty path") << head + u"POSIX file \"\"}"_s << u"absolute"_s;
        QTest::newRow("other item form") << head + u"file \"/a\"}"_s << u"expected"_s;
        QTest::newRow("double space") << u"tell application \"Finder\" to  delete {POSIX file \"/a\"}"_s
                                      << u"not a Finder delete command"_s;
    }
    void refusesAnythingElse()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QString error;
        QVERIFY(!platform::parseFinderDeleteScript(text, &error));
        QVERIFY(error.startsWith(u"The script can\u2019t be run: "_s));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    void movesEveryItem()
    {
        QStringList paths;
        // The last name holds a backslash, a quote and a newline at once, so escaping and parsing
        // are checked against a real file.
        for (const QString &name : {u"plain"_s, u"quote\"d"_s, u"back\\slash"_s, u"both\\\"\n"_s}) {
            paths.append(m_folder + u'/' + name);
            QVERIFY(writeFile(paths.last(), name.toUtf8()));
        }
        QCOMPARE(platform::ScriptRunner::instance().run(script(paths)), std::nullopt);
        for (const QString &path : std::as_const(paths)) {
            QVERIFY(!test::isPresent(path));
            QVERIFY(test::hasTrashEntryFor(test::homeTrashFolder(), path));
        }
    }

    void runsNothingForOtherText()
    {
        const QString path = m_folder + u"/kept"_s;
        QVERIFY(writeFile(path, "kept"));
        // The list itself is valid and just the tail is wrong. A runner that moved items while
        // still parsing would have taken the file by then.
        const std::optional<QString> error = platform::ScriptRunner::instance().run(script({path}) + u" and more"_s);
        QVERIFY(error);
        QVERIFY(error->contains(u"unexpected text"_s));
        QVERIFY(test::isPresent(path));
    }

    void skipsWhatIsGone()
    {
        const QString path = m_folder + u"/here"_s;
        QVERIFY(writeFile(path, "here"));
        // The first path was never there, and the third is gone once the second has moved it.
        // Neither counts as an error here, while Trash itself reports such an item as failed.
        QCOMPARE(platform::ScriptRunner::instance().run(script({m_folder + u"/gone"_s, path, path})), std::nullopt);
        QVERIFY(!test::isPresent(path));
    }

    // The user "nobody" asks to move two items of root's and one of its own; what happens to root's
    // depends on the authorisation helper found on PATH.
    void itemsThatNeedRights_data()
    {
        QTest::addColumn<QString>("pkexec"); // what the stand-in pkexec does; empty: none on PATH
        // Compared as a whole, so wording, item count and the quoted helper output all matter.
        QTest::addColumn<QString>("message");
        QTest::newRow("no pkexec")
            << QString()
            << u"Administrator rights are needed to move \u201Ca.txt\u201D and 1 more item to the Trash, and no "
               "authorisation helper (pkexec) is installed."_s;
        // 126 is the status pkexec gives when the user dismisses the password dialog.
        QTest::newRow("password dialog dismissed")
            << u"exit 126"_s << u"Moving \u201Ca.txt\u201D and 1 more item to the Trash was cancelled."_s;
        QTest::newRow("not authorised")
            << u"echo 'Error executing command as another user: Not authorized' >&2; exit 127"_s
            << u"Moving \u201Ca.txt\u201D and 1 more item to the Trash was not authorised (Error executing command as "
               "another user: Not authorized)."_s;
        // The stand-in runs the helper without rights: it moves nothing that is no bundle nor an item
        // of the system Library folders, and says so.
        QTest::newRow("helper refused")
            << u"exec \"$@\""_s
            << u"\u201Ca.txt\u201D couldn\u2019t be moved to the Trash because only application "
               "bundles and items of the system Library folders are moved with administrator "
               "rights."_s;
    }
    void itemsThatNeedRights()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to set up another user's folders");
        QFETCH(QString, pkexec);
        QFETCH(QString, message);
        const unsigned uid = test::unprivilegedUserId();
        const unsigned gid = test::unprivilegedGroupId();
        const QString home = m_folder + u"/home"_s;
        const QString bin = m_folder + u"/bin"_s;
        const QString log = home + u"/pkexec.log"_s;
        QVERIFY(QDir().mkpath(home + u"/.local/share"_s));
        QVERIFY(QDir().mkpath(bin));
        // Stays root's: taking an item out of a folder needs write permission on that folder,
        // which is why the two files in it need more rights.
        QVERIFY(QDir().mkpath(m_folder + u"/system"_s));
        for (const QString &folder : {home, home + u"/.local"_s, home + u"/.local/share"_s})
            QVERIFY(giveTo(folder, uid, gid));
        if (!pkexec.isEmpty()) {
            // Each argument is logged with a NUL after it, so spaces and quotes in paths stay
            // unambiguous; then the row's command runs. The shell has its full path because the
            // child's PATH holds just `bin`.
            QVERIFY(writeFile(bin + u"/pkexec"_s,
                              "#!/bin/sh\nprintf '%s\\0' \"$@\" >> \"$KESTRUNE_PKEXEC_LOG\"\n" + pkexec.toUtf8() + '\n',
                              0755));
        }
        const QString a = m_folder + u"/system/a.txt"_s;
        const QString b = m_folder + u"/system/b \"quoted\".txt"_s;
        const QString own = home + u"/own.txt"_s;
        QVERIFY(writeFile(a, "a"));
        QVERIFY(writeFile(b, "b"));
        QVERIFY(writeFile(own, "own"));
        QVERIFY(giveTo(own, uid, gid));
        // QTemporaryDir makes its folder for the owner alone, so without this the child couldn't
        // reach anything in it.
        QVERIFY(test::makeTraversableForEveryone(m_folder));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        // Replaces PATH as a whole, so that a real pkexec on the machine isn't found.
        environment.insert(u"PATH"_s, bin);
        environment.insert(u"KESTRUNE_PKEXEC_LOG"_s, log);
        // The child's own item stands between root's two: it must move despite the failure around
        // it, and the message counts a.txt and one more, not two more.
        const test::ChildResult child = test::runUnprivileged(u"runScript"_s, {script({a, own, b})}, environment);
        QCOMPARE(child.exitCode, 0);
        QCOMPARE(QString::fromUtf8(child.output), u"error\n"_s + message);
        QVERIFY(test::isPresent(a));
        QVERIFY(test::isPresent(b));
        QVERIFY(!test::isPresent(own));
        QVERIFY(test::hasTrashEntryFor(home + u"/.local/share/Trash"_s, own));

        if (!pkexec.isEmpty()) {
            // One authorisation for the whole batch: the helper gets both items at once.
            QFile record(log);
            QVERIFY(record.open(QIODevice::ReadOnly));
            // Four logged words give five pieces, the last one empty after the final NUL, so the
            // loop stops one short of the end.
            const QList<QByteArray> words = record.readAll().split('\0');
            QStringList arguments;
            for (qsizetype i = 0; i + 1 < words.size(); ++i)
                arguments.append(QString::fromUtf8(words.at(i)));
            const std::optional<QString> helper = platform::authorizationHelperPath();
            QVERIFY(helper);
            // The items alone: the helper learns the user and their home from pkexec and the system.
            QCOMPARE(arguments, (QStringList {*helper, u"--"_s, a, b}));
        }
    }
};

KESTRUNE_TEST_MAIN(ScriptRunnerTest)

#include "tst_scriptrunner.moc"
