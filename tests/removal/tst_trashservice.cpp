/*
 * Checks TrashService by running it on files in a temporary folder and reading back what it
 * reports and what the Trash holds. Some tests use the real services; others install scripted
 * doubles of the recycle and the authorised move through ServiceOverride, then compare the
 * requests those doubles recorded. Cases that depend on missing rights run a scenario function in
 * an unprivileged child, which prints its findings to standard output for the parent to compare.
 * resultsText() flattens a batch to text, so one comparison covers order, duplicates, outcome and
 * message.
 */
#include "removal/trashservice.h"
#include "removal/trashservice_p.h"

#include "platform/authorizedtrash.h"
#include "platform/recycler.h"
#include "platform/scriptrunner.h"
#include "support/await.h"
#include "support/testmain.h"
#include "support/trashreader.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace kestrune;
using TrashService::Result;

// The messagePreference table has columns of this type, and QtTest keeps table values by their
// meta type. The declaration has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// False when the file cannot be opened or takes fewer bytes than given. An existing file is
// truncated, and a missing parent folder is not created, so callers make that first.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Takes the path the item had before it was moved, because that is what the Trash records; the
// item's name inside the Trash plays no part here.
bool hasEntryFor(const QString &recordedPath)
{
    return test::hasTrashEntryFor(test::homeTrashFolder(), recordedPath);
}

// A recycle that moves nothing and answers as told, for the cases the system cannot be made to
// produce on demand: a recycle that fails without a word, an authorised move without a message.
class ScriptedRecycler final : public platform::Recycler
{
public:
    // The answer is handed back unchanged on each call: std::nullopt stands for a recycle that
    // reports no error, even though the items are still in place.
    explicit ScriptedRecycler(std::optional<QString> answer) : m_answer(std::move(answer)) { }
    std::optional<QString> recycle(const QStringList &paths) override
    {
        // The whole list is stored as one entry, so a test can tell one request for two items,
        // {{a, b}}, from two requests for one item, {{a}, {b}}.
        requests.append(paths);
        return m_answer;
    }
    QList<QStringList> requests;

private:
    std::optional<QString> m_answer;
};

// The authorised move as told: it records each request and the thread it ran on, then moves the
// items as the user (a stand-in for the helper) or nothing at all, and answers as told.
class ScriptedAuthorizedTrash final : public platform::AuthorizedTrash
{
public:
    // With the default, moves = false, the items stay where they are whatever the answer says,
    // which lets a test pair a silent answer with nothing moved.
    explicit ScriptedAuthorizedTrash(std::optional<QString> answer, bool moves = false)
        : m_answer(std::move(answer)), m_moves(moves)
    { }
    std::optional<QString> move(const QStringList &paths) override
    {
        requests.append(paths);
        // The flag is sticky: one request on the application's thread sets it, and a later request
        // from a worker thread cannot clear it again.
        ranOnUiThread = ranOnUiThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        for (const QString &path : paths) {
            // The outcome of the move is dropped on purpose of the double's contract: the caller
            // learns what happened from m_answer and from whether the item is still at its path.
            if (m_moves)
                platform::Trash::instance().moveToTrash(path);
        }
        return m_answer;
    }
    QList<QStringList> requests;
    bool ranOnUiThread = false;

private:
    std::optional<QString> m_answer;
    bool m_moves;
};

// What both paths say of an item that is not there.
QString missingText(const QString &name)
{
    // The quotes and the apostrophe are the curly forms, written as escapes. Straight ones would
    // make the comparisons fail, since the text is compared character for character.
    return u"\u201C%1\u201D couldn\u2019t be moved to the Trash because it doesn\u2019t exist."_s.arg(name);
}

// Gives "path, tab, moved or stayed, tab, message" for each result, as in "/t/a\tmoved\t-". A
// result without an error shows "-", while one whose error is an empty text shows nothing after
// the last tab, so the two stay distinct.
QString resultsText(const QList<Result> &results)
{
    QStringList lines;
    for (const Result &result : results) {
        lines.append(result.path + u'\t' + (result.success ? u"moved"_s : u"stayed"_s) + u'\t'
                     + result.errorDescription.value_or(u"-"_s));
    }
    return lines.join(u'\n');
}

} // namespace

// Runs trashWithAuthorization() on the arguments and prints its results, one line each.
KESTRUNE_TEST_SCENARIO(trashWithAuthorization)
{
    // Blocks until the batch is finished, so the child does not exit in the middle of a move.
    const QList<Result> results = test::await(TrashService::trashWithAuthorization(arguments));
    // The lines are joined without a final newline, so the parent can compare the output directly
    // with a joined list.
    const QByteArray output = resultsText(results).toUtf8();
    ::write(STDOUT_FILENO, output.constData(), size_t(output.size()));
    // The exit code says that the scenario ran to its end, not that the items moved; the parent
    // reads that from the output.
    return 0;
}

// Prints, for each argument, whether itemExists() holds.
KESTRUNE_TEST_SCENARIO(itemExists)
{
    // One character per argument, in argument order and without separators: three paths of which
    // the last is absent give "110".
    QByteArray output;
    for (const QString &path : arguments)
        output += TrashService::detail::itemExists(path) ? '1' : '0';
    ::write(STDOUT_FILENO, output.constData(), size_t(output.size()));
    return 0;
}

// QtTest runs the private slots as tests, takes the rows for a slot from the slot of the same name
// ending in _data, and calls init() and cleanup() around each row.
class TrashServiceTest : public QObject
{
    Q_OBJECT

private:
    // Owns the folder on disk: resetting it deletes the folder with whatever the test left there.
    // Items that were moved have already gone to the Trash.
    std::unique_ptr<QTemporaryDir> m_temporary;
    // The paths given to the service are built from this text and then compared with results and
    // Trash records as text, so both sides must start from the same form.
    QString m_folder;

    // An empty string means that the file could not be written. The parent must exist already:
    // "closed/hidden" works only after the folder "closed" has been made.
    QString make(const QString &name, const QByteArray &content = "content")
    {
        const QString path = m_folder + u'/' + name;
        return writeFile(path, content) ? path : QString();
    }

private Q_SLOTS:
    // Runs before each test and each data row, so files left by one row cannot influence the next.
    void init()
    {
        m_temporary = std::make_unique<QTemporaryDir>();
        QVERIFY(m_temporary->isValid());
        m_folder = test::realFolder(m_temporary->path());
    }
    void cleanup() { m_temporary.reset(); }

    // The expected scripts carry two layers of escaping. For the path /Library/A"B the script
    // holds a backslash before the quote, and the C++ literal needs three backslashes in front of
    // its quote to say so.
    void finderDeleteScript_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("script");
        QTest::newRow("two items")
            << QStringList {u"/Library/Caches/x"_s, u"/Library/A\"B"_s}
            << u"tell application \"Finder\" to delete {POSIX file \"/Library/Caches/x\", POSIX file \"/Library/A\\\"B\"}"_s;
        QTest::newRow("one item") << QStringList {u"/Applications/Tool.app"_s}
                                  << u"tell application \"Finder\" to delete {POSIX file \"/Applications/Tool.app\"}"_s;
        // The path /a\b holds one backslash and the script holds two; without the doubling, a
        // reader of the script would take \b for an escape.
        QTest::newRow("backslash") << QStringList {u"/a\\b"_s}
                                   << u"tell application \"Finder\" to delete {POSIX file \"/a\\\\b\"}"_s;
        // Backslashes are doubled first, so the one added before the quote stays single.
        QTest::newRow("backslash then quote")
            << QStringList {u"/a\\\"b"_s} << u"tell application \"Finder\" to delete {POSIX file \"/a\\\\\\\"b\"}"_s;
        // The line break goes into the script as it is, not as a backslash and an n, and the
        // parser must accept it inside the quoted text.
        QTest::newRow("newline kept") << QStringList {u"/two\nlines"_s}
                                      << u"tell application \"Finder\" to delete {POSIX file \"/two\nlines\"}"_s;
        QTest::newRow("order kept")
            << QStringList {u"/c"_s, u"/a"_s, u"/b"_s}
            << u"tell application \"Finder\" to delete {POSIX file \"/c\", POSIX file \"/a\", POSIX file \"/b\"}"_s;
    }
    void finderDeleteScript()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, script);
        QCOMPARE(TrashService::detail::finderDeleteScript(paths), script);
        // The Linux script runner reads back exactly the items it was given.
        QString error;
        // Escaping and parsing must be exact opposites. The expected value is an optional that
        // holds the list, so a parse that gives nothing fails here too.
        QCOMPARE(platform::parseFinderDeleteScript(script, &error), std::optional<QStringList>(paths));
    }

    // The same path is trashed twice: the first call moves the file, so the second one asks for an
    // item that is known to be gone.
    void trashOneItem()
    {
        const QString path = make(u"one.txt"_s);
        const Result moved = TrashService::trash(path);
        QCOMPARE(moved.path, path);
        QVERIFY(moved.success);
        QCOMPARE(moved.errorDescription, std::nullopt);
        QVERIFY(hasEntryFor(path));

        const Result missing = TrashService::trash(path);
        QCOMPARE(missing.path, path);
        QVERIFY(!missing.success);
        // The lines below dereference the message. QVERIFY leaves the function when there is none,
        // so this check has to come before them.
        QVERIFY(missing.errorDescription);
        QVERIFY(missing.errorDescription->contains(u"one.txt"_s));
        // The authorised batch says the same of an item that is not there.
        const QList<Result> batch = test::await(TrashService::trashWithAuthorization({path}));
        QCOMPARE(resultsText(batch), path + u"\tstayed\t"_s + *missing.errorDescription);
        QCOMPARE(*missing.errorDescription, missingText(u"one.txt"_s));
    }

    // The first column is a path relative to the test folder. The rows for a missing parent and
    // for a path below a file settle that both count as absent, unlike a status that cannot be
    // read.
    void itemExists_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("exists");
        QTest::newRow("file") << u"file"_s << true;
        QTest::newRow("folder") << u"folder"_s << true;
        QTest::newRow("link to a file") << u"link"_s << true;
        // The link itself is the item to move, so it exists although its target does not. A check
        // that follows links would answer false here.
        QTest::newRow("dangling link") << u"dangling"_s << true;
        QTest::newRow("missing") << u"missing"_s << false;
        QTest::newRow("missing parent") << u"missing/child"_s << false;
        QTest::newRow("below a file") << u"file/child"_s << false;
        QTest::newRow("empty path") << QString() << false;
    }
    void itemExists()
    {
        QFETCH(QString, setup);
        QFETCH(bool, exists);
        // The complete set of fixtures is made for each row; the row's setup then picks the path
        // to ask about.
        QVERIFY(!make(u"file"_s).isEmpty());
        QVERIFY(QDir().mkpath(m_folder + u"/folder"_s));
        // The target is relative and resolves from the link's own folder, so this link reaches the
        // file made above, while "nothing" below leads nowhere.
        QVERIFY(::symlink("file", QFile::encodeName(m_folder + u"/link"_s).constData()) == 0);
        QVERIFY(::symlink("nothing", QFile::encodeName(m_folder + u"/dangling"_s).constData()) == 0);
        // Without this distinction the empty row would ask about the test folder itself, which
        // exists.
        const QString path = setup.isEmpty() ? QString() : m_folder + u'/' + setup;
        QCOMPARE(TrashService::detail::itemExists(path), exists);
    }

    void emptyBatch()
    {
        ScriptedRecycler recycler(u"must not be asked"_s);
        ScriptedAuthorizedTrash authorized(u"must not run"_s);
        // The overrides are declared after the doubles they refer to, so they are destroyed first
        // and do not outlast them.
        platform::ServiceOverride<platform::Recycler> recycleOverride(recycler);
        platform::ServiceOverride<platform::AuthorizedTrash> authorizedOverride(authorized);
        QVERIFY(test::await(TrashService::trashWithAuthorization({})).isEmpty());
        QVERIFY(recycler.requests.isEmpty());
        QVERIFY(authorized.requests.isEmpty());
    }

    // The real recycle moves the batch and no authorised move is asked for; an item that was never
    // there has not been moved, whatever its absence at the end says.
    void recycleMovesTheBatch()
    {
        ScriptedAuthorizedTrash authorized(u"must not run"_s);
        platform::ServiceOverride<platform::AuthorizedTrash> authorizedOverride(authorized);
        QVERIFY(QDir().mkpath(m_folder + u"/Bundle.app/Contents"_s));
        const QString bundle = m_folder + u"/Bundle.app"_s;
        // A quote, spaces and a backslash in one name, so that a step which quotes the path
        // wrongly would show up as an item that stayed.
        const QString file = make(u"quote\"d \\ file"_s);
        const QString missing = m_folder + u"/never existed"_s;
        // The file is listed twice, and the results below have a line for both places: four paths
        // in, four results out, in the order given.
        const QStringList paths {file, missing, bundle, file};
        const QList<Result> results = test::await(TrashService::trashWithAuthorization(paths));
        QCOMPARE(resultsText(results),
                 QStringList({file + u"\tmoved\t-"_s, missing + u"\tstayed\t"_s + missingText(u"never existed"_s),
                              bundle + u"\tmoved\t-"_s, file + u"\tmoved\t-"_s})
                     .join(u'\n'));
        QVERIFY(authorized.requests.isEmpty());
        QVERIFY(hasEntryFor(file));
        QVERIFY(hasEntryFor(bundle));
        const std::optional<QString> listing = test::trashList();
        QVERIFY(listing);
        // The space in front and the line break behind pin down the end of the entry, so a longer
        // path that merely starts like this one does not count.
        QVERIFY(listing->contains(u' ' + bundle + u'\n'));
    }

    // What the recycle leaves goes to one authorised move, once and off the UI thread; its own moves
    // decide the results.
    void authorizedMoveTakesWhatRemains()
    {
        // This recycle fails and moves nothing, so whatever was there before is still there for
        // the authorised move.
        ScriptedRecycler recycler(u"The recycle failed."_s);
        ScriptedAuthorizedTrash authorized(std::nullopt, true);
        platform::ServiceOverride<platform::Recycler> recycleOverride(recycler);
        platform::ServiceOverride<platform::AuthorizedTrash> authorizedOverride(authorized);
        const QString link = m_folder + u"/dangling"_s;
        QVERIFY(::symlink("gone", QFile::encodeName(link).constData()) == 0);
        const QString file = make(u"file"_s);
        const QString missing = m_folder + u"/missing"_s;
        const QList<Result> results = test::await(TrashService::trashWithAuthorization({link, missing, file}));
        // The missing item is sorted out before the recycle is asked, and the dangling link is
        // not: three paths come in and two are requested.
        QCOMPARE(recycler.requests, (QList<QStringList> {{link, file}}));
        QCOMPARE(authorized.requests, (QList<QStringList> {{link, file}}));
        QVERIFY(!authorized.ranOnUiThread);
        // The recycle's error does not appear: both items are gone after the authorised move, so
        // they count as moved and carry no message.
        QCOMPARE(resultsText(results),
                 QStringList({link + u"\tmoved\t-"_s, missing + u"\tstayed\t"_s + missingText(u"missing"_s),
                              file + u"\tmoved\t-"_s})
                     .join(u'\n'));
        QVERIFY(hasEntryFor(link));
        QVERIFY(hasEntryFor(file));
    }

    void messagePreference_data()
    {
        // The optionals keep "no message" apart from "a message without text", which the rows
        // below treat as separate inputs.
        QTest::addColumn<std::optional<QString>>("recycleError");
        QTest::addColumn<std::optional<QString>>("authorizedError");
        QTest::addColumn<QString>("expected");
        QTest::newRow("authorised move's message first")
            << std::optional<QString>(u"recycle"_s) << std::optional<QString>(u"authorised"_s) << u"authorised"_s;
        QTest::newRow("then the recycle error")
            << std::optional<QString>(u"recycle"_s) << std::optional<QString>() << u"recycle"_s;
        QTest::newRow("an empty message is none")
            << std::optional<QString>(u"recycle"_s) << std::optional<QString>(QString()) << u"recycle"_s;
        QTest::newRow("authorised move's message alone")
            << std::optional<QString>() << std::optional<QString>(u"authorised"_s) << u"authorised"_s;
        // With no message from either step, the item still gets a reason, the general text
        // expected here.
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>()
                                 << u"Item was not moved to the Trash"_s;
    }
    void messagePreference()
    {
        QFETCH(std::optional<QString>, recycleError);
        QFETCH(std::optional<QString>, authorizedError);
        QFETCH(QString, expected);
        ScriptedRecycler recycler(recycleError);
        ScriptedAuthorizedTrash authorized(authorizedError);
        platform::ServiceOverride<platform::Recycler> recycleOverride(recycler);
        platform::ServiceOverride<platform::AuthorizedTrash> authorizedOverride(authorized);
        // Neither double moves anything, so this file stays and has to be given the preferred
        // message, while the path below was never there and keeps its own text.
        const QString stays = make(u"stays \"here\""_s);
        const QString gone = m_folder + u"/gone"_s;
        const QList<Result> results = test::await(TrashService::trashWithAuthorization({stays, gone, stays}));
        QCOMPARE(resultsText(results),
                 QStringList({stays + u"\tstayed\t"_s + expected, gone + u"\tstayed\t"_s + missingText(u"gone"_s),
                              stays + u"\tstayed\t"_s + expected})
                     .join(u'\n'));
        // The recycle receives the duplicate as listed, {stays, stays}; the step after it does
        // not.
        QCOMPARE(recycler.requests, (QList<QStringList> {{stays, stays}}));
        // Each item is handed over once, however often it is listed.
        QCOMPARE(authorized.requests, (QList<QStringList> {{stays}}));
        QVERIFY(test::isPresent(stays));
    }

    // As "nobody", with no pkexec: every step is the real one, and items the user may not move stay.
    void refusedBatch()
    {
        // Handing folders to another user needs root, and a child with fewer rights than the test
        // can only be started from there.
        if (::geteuid() != 0)
            QSKIP("needs root to set up another user's folders");
        const unsigned uid = test::unprivilegedUserId();
        const unsigned gid = test::unprivilegedGroupId();
        const QString home = m_folder + u"/home"_s;
        QVERIFY(QDir().mkpath(home + u"/.local/share"_s));
        // mkpath() ran as root, so the folders belong to root. The child must own the chain down
        // to the data folder, or it could not create its Trash there.
        for (const QString &folder : {home, home + u"/.local"_s, home + u"/.local/share"_s})
            QVERIFY(::chown(QFile::encodeName(folder).constData(), uid, gid) == 0);
        // Stays owned by root. Taking an entry out of a folder needs write permission on that
        // folder, so the child can see the link in it but not move it.
        QVERIFY(QDir().mkpath(m_folder + u"/system"_s));
        QVERIFY(QDir().mkpath(m_folder + u"/closed"_s));
        const QString link = m_folder + u"/system/dangling"_s;
        QVERIFY(::symlink("gone", QFile::encodeName(link).constData()) == 0);
        const QString hidden = make(u"closed/hidden"_s);
        // Mode 0700 shuts the child out of the folder altogether, so it cannot even read whether
        // "hidden" exists.
        QVERIFY(::chmod(QFile::encodeName(m_folder + u"/closed"_s).constData(), 0700) == 0);
        const QString own = home + u"/own.txt"_s;
        QVERIFY(writeFile(own, "own"));
        QVERIFY(::chown(QFile::encodeName(own).constData(), uid, gid) == 0);
        const QString missing = m_folder + u"/missing"_s;
        // QTemporaryDir creates its folder for the owner alone; the child has to pass through it
        // to reach the items.
        QVERIFY(test::makeTraversableForEveryone(m_folder));
        // An existing but empty folder becomes the child's whole PATH, so a search for pkexec
        // finds nothing even on a machine that has it.
        const QString empty = m_folder + u"/emptybin"_s;
        QVERIFY(QDir().mkpath(empty));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        environment.insert(u"PATH"_s, empty);
        const test::ChildResult child
            = test::runUnprivileged(u"trashWithAuthorization"_s, {link, own, missing, hidden, link}, environment);
        QCOMPARE(child.exitCode, 0);
        // Of the five arguments, "own" moves and "missing" is not there. That leaves the link,
        // listed twice but counted once, and the hidden file: the first is named and the other is
        // the "1 more item".
        const QString refusal = u"Administrator rights are needed to move \u201Cdangling\u201D and 1 more item to the "
                                "Trash, and no authorisation helper (pkexec) is installed."_s;
        QCOMPARE(QString::fromUtf8(child.output),
                 QStringList({link + u"\tstayed\t"_s + refusal, own + u"\tmoved\t-"_s,
                              missing + u"\tstayed\t"_s + missingText(u"missing"_s), hidden + u"\tstayed\t"_s + refusal,
                              link + u"\tstayed\t"_s + refusal})
                     .join(u'\n'));
        QVERIFY(test::isPresent(link));
        QVERIFY(test::isPresent(hidden));
        QVERIFY(!test::isPresent(own));
    }

    // An item whose status cannot be read may still be there: it never counts as moved.
    void unreadableCountsAsPresent()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to set up another user's folders");
        QVERIFY(QDir().mkpath(m_folder + u"/closed"_s));
        // Written before the folder is closed. The parent is root and could read it in any case;
        // what counts is what the child sees.
        const QString inside = make(u"closed/item"_s);
        QVERIFY(::chmod(QFile::encodeName(m_folder + u"/closed"_s).constData(), 0700) == 0);
        QVERIFY(test::makeTraversableForEveryone(m_folder));
        const test::ChildResult child
            = test::runUnprivileged(u"itemExists"_s, {inside, m_folder + u"/closed/never"_s, m_folder + u"/missing"_s});
        QCOMPARE(child.exitCode, 0);
        // The item inside the closed folder gives 1. The path next to it that was never made gives
        // 1 as well, since its absence cannot be established, and the readable missing path gives
        // 0.
        QCOMPARE(child.output, QByteArray("110"));
    }
};

KESTRUNE_TEST_MAIN(TrashServiceTest)

#include "tst_trashservice.moc"
