// The authorisation helper as pkexec runs it: as root, with an empty environment but PKEXEC_UID, on
// behalf of an unprivileged user whose home the password database names (nss_wrapper stands in for
// the database, so that the home can be a temporary folder).

#include "support/testmain.h"
#include "support/trashreader.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// Runs the trash helper as a separate root process against a throwaway Mac tree and home, then
// checks exit codes, messages, ownership and what is left on disk. A fixture builds the folders
// and the password database, then starts the helper with an environment assembled from nothing;
// each test makes its own fixture, so the tests share no files. Tests of putting back first let
// the helper move an item, because the entry, its record and its origin attribute must be the
// helper's own before one of them is altered. One test also starts this very binary again as the
// unprivileged user, to exchange folders while the helper works.
const QString nssWrapper = u"/usr/lib/x86_64-linux-gnu/libnss_wrapper.so"_s;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Makes the missing parent folders first: for "/a/b/c" the section from 0 to -2 is "/a/b". These
// tests run as root, so the file and each folder made here belong to root until giveToUser() is
// called on them. An existing file is truncated, which is how a case can replace content.
bool writeFile(const QString &path, const QByteArray &content = "item")
{
    QFile file(path);
    return QDir().mkpath(path.section(u'/', 0, -2)) && file.open(QIODevice::WriteOnly)
        && file.write(content) == content.size();
}

// Hands over just the one name, without descending into it, and changes a link itself instead of
// its target. A tree therefore keeps root's ownership below the folder that was given away.
bool giveToUser(const QString &path)
{
    return ::lchown(encoded(path).constData(), uid_t(test::unprivilegedUserId()), gid_t(test::unprivilegedGroupId()))
        == 0;
}

// The defaults are also the answer for a path that lstat cannot read. Its owner is then 0, the
// same number as root's, and only the first field tells the two apart.
struct Status
{
    bool exists = false;
    unsigned owner = 0;
    unsigned mode = 0;
};

Status statusOf(const QString &path)
{
    struct stat status = {};
    // lstat describes a link itself, so a link planted in place of a folder is not mistaken for
    // the folder behind it.
    if (::lstat(encoded(path).constData(), &status) != 0)
        return {};
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type
    // that st_mode also carries.
    return {true, unsigned(status.st_uid), unsigned(status.st_mode & 07777)};
}

struct HelperRun
{
    // Stays -1 when the helper did not start, crashed or ran out of time, so such a run matches
    // none of the codes 0, 1 and 2 that the tests expect.
    int exitCode = -1;
    QStringList messages;
    QString errors;
};

// A Mac tree owned by root, a home owned by the user, and the password database that names it.
class HelperFixture
{
public:
    // Order matters: the folders must exist before they can be given away, and both databases need
    // the final home path and ids. A QTemporaryDir is open to its owner alone, so the mode is
    // widened to 0755 to let the unprivileged user reach the home inside it.
    HelperFixture()
    {
        ::chmod(encoded(m_folder.path()).constData(), 0755);
        m_root = m_folder.path() + u"/root"_s;
        m_home = m_folder.path() + u"/home"_s;
        QDir().mkpath(m_root + u"/Applications"_s);
        QDir().mkpath(m_root + u"/Library/Caches"_s);
        QDir().mkpath(m_home + u"/.local/share"_s);
        // mkpath() runs as root and leaves root's folders behind, and giveToUser() is not
        // recursive, so each level is handed over by itself. The Mac tree is left out and stays
        // root's.
        for (const QString &folder : {m_home, m_home + u"/.local"_s, m_home + u"/.local/share"_s})
            giveToUser(folder);
        const QByteArray uid = QByteArray::number(test::unprivilegedUserId());
        const QByteArray gid = QByteArray::number(test::unprivilegedGroupId());
        // One line in passwd format: with uid and gid 1000 it reads "tester:x:1000:1000::", then
        // the home and the shell. The home field is how the helper learns where the caller's Trash
        // belongs, since no argument names it.
        writeFile(passwd(), "tester:x:" + uid + ':' + gid + "::" + encoded(m_home) + ":/bin/sh\n");
        writeFile(group(), "testers:x:" + gid + ":\n");
    }

    QString folder() const { return m_folder.path(); }
    QString root() const { return m_root; }
    QString home() const { return m_home; }
    // The constructor stops at .local/share, so this folder appears only once the helper makes it.
    // That lets a test check whom the new Trash belongs to.
    QString trash() const { return m_home + u"/.local/share/Trash"_s; }
    QString passwd() const { return m_folder.path() + u"/passwd"_s; }
    QString group() const { return m_folder.path() + u"/group"_s; }

    // What pkexec leaves of the environment, and the stand-in for the password database.
    QProcessEnvironment environment(bool withUser = true) const
    {
        // A default-constructed environment holds none of this process's variables, so whatever
        // the helper should see has to be inserted below.
        QProcessEnvironment environment;
        // Leaving the variable out reproduces a start as root without pkexec, which the tests
        // expect to end with code 2.
        if (withUser)
            environment.insert(u"PKEXEC_UID"_s, QString::number(test::unprivilegedUserId()));
        environment.insert(u"LD_PRELOAD"_s, nssWrapper);
        environment.insert(u"NSS_WRAPPER_PASSWD"_s, passwd());
        // The option is appended to whatever this process already has, so the settings of the test
        // run stay in force. With the variable unset the value is just
        // ":verify_asan_link_order=0".
        environment.insert(u"NSS_WRAPPER_GROUP"_s, group());
        // The sanitizers of this build would refuse a library loaded before their own.
        environment.insert(u"ASAN_OPTIONS"_s, qEnvironmentVariable("ASAN_OPTIONS") + u":verify_asan_link_order=0"_s);
        // These would be lost with the rest of the environment, and the helper would then run
        // under other sanitizer settings than the test itself.
        for (const char *name : {"UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
            environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
        return environment;
    }

    // Chooses between two helper programs: the "-rooted" one, which the tests start with --root,
    // and the plain one, which ends with code 2 when given that option. The call blocks for up to
    // five minutes and returns the default result when the helper has not finished by then.
    HelperRun run(const QStringList &arguments, bool rooted = true, bool withUser = true) const
    {
        const QString program = test::TestEnvironment::binaryDir() + u"/bin/kestrune-trash-helper"_s
            + (rooted ? u"-rooted"_s : QString());
        QProcess process;
        process.setProcessEnvironment(environment(withUser));
        process.start(program, arguments);
        HelperRun result;
        if (!process.waitForFinished(300000)) {
            process.kill();
            // Waits for the killed process to go, so that it is not still running when the
            // QProcess is destroyed.
            process.waitForFinished();
            return result;
        }
        // After a crash exitCode() carries no meaning, so a crash is reported as -1.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Messages end in a NUL byte, which leaves room for line breaks inside them. Output
        // "a\0b\0" splits into "a", "b" and an empty rest, which is dropped, so messages.size()
        // counts two.
        for (const QByteArray &message : process.readAllStandardOutput().split('\0')) {
            if (!message.isEmpty())
                result.messages.append(QString::fromUtf8(message));
        }
        result.errors = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    // The common call: "--root <Mac tree> -- <paths>" with the rooted helper and the user named in
    // the environment.
    HelperRun move(const QStringList &paths) const { return run(QStringList {u"--root"_s, m_root, u"--"_s} + paths); }

private:
    // Owns everything on disk: when the fixture goes, the folder is removed with the Mac tree, the
    // home and both databases.
    QTemporaryDir m_folder;
    QString m_root;
    QString m_home;
};

} // namespace

// Exchanges two names again and again until the stop file appears: a caller racing the helper.
KESTRUNE_TEST_SCENARIO(swapFolders)
{
    const QByteArray a = encoded(arguments.value(0));
    const QByteArray b = encoded(arguments.value(1));
    const QByteArray stop = encoded(arguments.value(2));
    QElapsedTimer clock;
    clock.start();
    qint64 swaps = 0;
    // The time limit of 120 seconds ends the process even if the test stops early and never writes
    // the stop file.
    while (::access(stop.constData(), F_OK) != 0 && clock.elapsed() < 120000) {
        // RENAME_EXCHANGE trades the two names in one atomic step, so neither is ever missing in
        // between. An exchange that fails is not counted and is simply tried again.
        if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
            ++swaps;
    }
    // The count is the scenario's result: the test that started this process reads it from
    // standard output.
    std::printf("%lld\n", static_cast<long long>(swaps));
    return 0;
}

// The exit codes expected here follow one pattern: 0 when all was done, 1 when an item was
// refused, with the reason as a message, and 2 when the call itself was refused before anything
// moved.
class TrashHelperTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, and a skip here keeps the
    // body from running. Root is needed to give files away and to start the helper with root's
    // rights.
    void init()
    {
        if (::geteuid() != 0)
            QSKIP("the helper runs as root");
        if (!QFile::exists(nssWrapper))
            QSKIP("nss_wrapper (libnss-wrapper) is not installed");
    }

    void movesIntoTheCallersOwnTrash()
    {
        HelperFixture mac;
        const QString bundle = mac.root() + u"/Applications/Utilities/Tool.app"_s;
        const QString daemon = mac.root() + u"/Library/LaunchDaemons/com.example.tool.plist"_s;
        const QString inHome = mac.home() + u"/Applications/Mine.app"_s;
        QVERIFY(writeFile(bundle + u"/Contents/Info.plist"_s));
        QVERIFY(writeFile(daemon));
        QVERIFY(writeFile(inHome + u"/Contents/Info.plist"_s));
        // Only the Applications folder goes to the user. Mine.app inside it stays root's, so the
        // case covers a root-owned bundle in a folder of the user's.
        QVERIFY(giveToUser(mac.home() + u"/Applications"_s));

        const HelperRun run = mac.move({bundle, daemon, inHome});
        QVERIFY2(run.exitCode == 0, qPrintable(run.messages.join(u'\n') + run.errors));
        for (const QString &path : {bundle, daemon, inHome})
            QVERIFY(!test::isPresent(path));
        // The Trash and the records are the caller's; the items keep their owner.
        const unsigned uid = test::unprivilegedUserId();
        for (const QString &made : {mac.trash(), mac.trash() + u"/info"_s, mac.trash() + u"/files"_s,
                                    mac.trash() + u"/info/Tool.app.trashinfo"_s})
            QCOMPARE(statusOf(made).owner, uid);
        // Looks inside the moved bundle, because a recursive change of owner would show there and
        // not only at the top.
        QCOMPARE(statusOf(mac.trash() + u"/files/Tool.app/Contents/Info.plist"_s).owner, 0u);
        QProcessEnvironment listing = QProcessEnvironment::systemEnvironment();
        // Points the listing at the fixture's home, so that the Trash of the account running the
        // tests is neither read nor able to satisfy the check.
        listing.insert(u"XDG_DATA_HOME"_s, mac.home() + u"/.local/share"_s);
        const std::optional<QString> listed = test::trashList(listing);
        QVERIFY(listed);
        for (const QString &path : {bundle, daemon, inHome})
            QVERIFY2(listed->contains(u' ' + path + u'\n'), qPrintable(*listed));
    }

    // The data home once came from the arguments: "x/.." forms made root's folders the caller's.
    void takesNoFolderFromTheArguments()
    {
        HelperFixture mac;
        const QString decoy = mac.folder() + u"/decoy"_s;
        QVERIFY(QDir().mkpath(decoy));
        const QString item = mac.root() + u"/Library/Caches/com.example.tool"_s;
        QVERIFY(writeFile(item));
        // Resolved as text, home/x/.. is the home, the next ".." leads to the fixture's folder,
        // and the whole names the decoy. The path begins inside the home and ends in a folder of
        // root's.
        const QString dataHome = mac.home() + u"/x/../../decoy"_s;
        for (const bool rooted : {false, true}) {
            const HelperRun run = mac.run({u"--data-home"_s, dataHome, u"--"_s, item}, rooted);
            // Code 2 is expected from both programs: the option itself is refused, whatever its
            // value.
            QCOMPARE(run.exitCode, 2);
        }
        QVERIFY(test::isPresent(item));
        QCOMPARE(statusOf(decoy).owner, 0u);
        QCOMPARE(statusOf(mac.folder()).owner, 0u);
        // Hidden entries are included, so a dot file or dot folder left in the decoy would fail
        // the test too.
        QVERIFY(QDir(decoy).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

        // Without pkexec's word on the user, root moves nothing.
        const HelperRun anonymous = mac.run({u"--root"_s, mac.root(), u"--"_s, item}, true, false);
        QCOMPARE(anonymous.exitCode, 2);
        QVERIFY2(anonymous.errors.contains(u"pkexec"_s), qPrintable(anonymous.errors));
        QVERIFY(test::isPresent(item));
    }

    void refusesWhatAnUninstallCannotAsk_data()
    {
        QTest::addColumn<QString>("item"); // below the fixture's folder: root/…, home/…, or elsewhere
        QTest::addColumn<QString>("link"); // "name=target": a link the case lays, both below the folder
        QTest::addColumn<bool>("rooted");
        QTest::addColumn<QString>("reason");
        const QString onlyBundles = u"only application bundles"_s;
        QTest::newRow("root's file elsewhere") << u"secret"_s << QString() << true << onlyBundles;
        QTest::newRow("root's file, installed helper") << u"secret"_s << QString() << false << onlyBundles;
        QTest::newRow("system file under the root") << u"root/etc/shadow"_s << QString() << true << onlyBundles;
        QTest::newRow("inside a bundle") << u"root/Applications/Tool.app/Contents/Info.plist"_s << QString() << true
                                         << onlyBundles;
        // An item ending in "/x" stands for its folder: the file x is written only to make the
        // folder exist, and the test asks for the path without it. Here that is Helper.app.
        QTest::newRow("bundle in a bundle")
            << u"root/Applications/Tool.app/Contents/Helper.app/x"_s << QString() << true << onlyBundles;
        QTest::newRow("folder that is no bundle") << u"root/Applications/Tool/x"_s << QString() << true << onlyBundles;
        // Without "/x" the name itself becomes a plain file. Its place and suffix are acceptable,
        // so the refusal has to come from the type, hence the different reason.
        QTest::newRow("file named like a bundle")
            << u"root/Applications/Fake.app"_s << QString() << true << u"not an application bundle"_s;
        // One level too deep: an entry directly in Library/Caches is accepted in other tests, an
        // entry of a folder in there is not.
        QTest::newRow("deeper in the Library")
            << u"root/Library/Caches/folder/inner"_s << QString() << true << onlyBundles;
        QTest::newRow("unsearched Library folder")
            << u"root/Library/Keychains/System.keychain"_s << QString() << true << onlyBundles;
        QTest::newRow("system bundle") << u"root/System/Applications/Sys.app/x"_s << QString() << true << onlyBundles;
        QTest::newRow("dot dot") << u"root/Library/Caches/../../secret"_s << QString() << true
                                 << u"not a plain absolute path"_s;
        QTest::newRow("linked application folder")
            << u"root/Applications/linked/Tool.app/x"_s << u"root/Applications/linked=elsewhere"_s << true
            << u"passes through a link"_s;
        QTest::newRow("linked Library folder") << u"root/Library/Caches/target"_s << u"root/Library/Caches=elsewhere"_s
                                               << true << u"passes through a link"_s;
        QTest::newRow("linked home folder") << u"home/Applications/Other.app/x"_s << u"home/Applications=elsewhere"_s
                                            << true << u"passes through a link"_s;
    }
    void refusesWhatAnUninstallCannotAsk()
    {
        QFETCH(QString, item);
        QFETCH(QString, link);
        QFETCH(bool, rooted);
        QFETCH(QString, reason);
        HelperFixture mac;
        const QString base = mac.folder() + u'/';
        QString target = base + item;
        if (!link.isEmpty()) {
            // The link replaces a folder; what it points to holds the item.
            const QString name = base + link.section(u'=', 0, 0);
            const QString destination = base + link.section(u'=', 1);
            // The fixture already made some of these folders, such as Library/Caches, and
            // symlink() fails if the name is taken.
            QDir(name).removeRecursively();
            QVERIFY(QDir().mkpath(destination));
            QVERIFY(QDir().mkpath(name.section(u'/', 0, -2)));
            QVERIFY(::symlink(encoded(destination).constData(), encoded(name).constData()) == 0);
            // Writes through the real folder: root/Applications/linked/Tool.app/x becomes
            // elsewhere/Tool.app/x. The helper is still asked for the spelling that goes through
            // the link.
            target.replace(name, destination);
        }
        QVERIFY(writeFile(target));
        const QString asked = item.endsWith(u"/x"_s) ? base + item.chopped(2) : base + item;
        // The plain helper gets no --root, because that option alone would end the run with code 2
        // before the item was looked at.
        const HelperRun run = rooted ? mac.move({asked}) : mac.run({u"--"_s, asked}, false);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.messages.size(), 1);
        QVERIFY2(run.messages.first().contains(reason), qPrintable(run.messages.first()));
        QVERIFY(test::isPresent(target));
        // The helper may or may not have made the Trash before refusing. Either is accepted as
        // long as no item lies in it.
        QVERIFY(!test::isPresent(mac.trash() + u"/files"_s) || QDir(mac.trash() + u"/files"_s).isEmpty());
    }

    void takesOnlyRootsOwnFolderForTheRoot_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("installed helper") << u"installed"_s;
        QTest::newRow("the user's folder") << u"users"_s;
        QTest::newRow("writable by others") << u"writable"_s;
        QTest::newRow("through a link") << u"link"_s;
    }
    void takesOnlyRootsOwnFolderForTheRoot()
    {
        QFETCH(QString, shape);
        HelperFixture mac;
        QString root = mac.root();
        // Each shape spoils a single property of the root folder: its owner, its mode or the way
        // it is reached. "installed" leaves the folder alone and changes the program instead.
        if (shape == u"users"_s)
            QVERIFY(giveToUser(root));
        if (shape == u"writable"_s)
            QVERIFY(::chmod(encoded(root).constData(), 0777) == 0);
        if (shape == u"link"_s) {
            root = mac.folder() + u"/alias"_s;
            QVERIFY(::symlink(encoded(mac.root()).constData(), encoded(root).constData()) == 0);
        }
        const QString item = mac.root() + u"/Library/Caches/com.example.tool"_s;
        QVERIFY(writeFile(item));
        // The item is spelled through the same root that is passed, so it lies below that root in
        // each case and the refusal is about the root itself.
        const HelperRun run = mac.run({u"--root"_s, root, u"--"_s, root + u"/Library/Caches/com.example.tool"_s},
                                      shape != u"installed"_s);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(test::isPresent(item));
    }

    // The caller swaps a folder of the home Trash's path for a link to root's folder while the
    // helper works through many items: nothing of root's changes hands, and every item is either
    // where it was or in the caller's Trash.
    void holdsAgainstFoldersSwappedMeanwhile()
    {
        HelperFixture mac;
        // Enough items to keep the helper busy while the other process exchanges the folders many
        // times.
        constexpr int count = 2000;
        QStringList items;
        for (int i = 0; i < count; ++i) {
            items.append(mac.root() + u"/Library/Caches/com.example.item%1"_s.arg(i));
            QVERIFY(writeFile(items.last()));
        }
        const QString decoy = mac.folder() + u"/decoy"_s;
        QVERIFY(QDir().mkpath(decoy));
        const QString share = mac.home() + u"/.local/share"_s;
        // Lies beside share in .local, which belongs to the user. An exchange needs write
        // permission on the folder holding both names, so the unprivileged process can carry it
        // out.
        const QString swap = mac.home() + u"/.local/swap"_s;
        QVERIFY(::symlink(encoded(decoy).constData(), encoded(swap).constData()) == 0);
        QVERIFY(
            ::lchown(encoded(swap).constData(), uid_t(test::unprivilegedUserId()), gid_t(test::unprivilegedGroupId()))
            == 0);
        QVERIFY(test::makeTraversableForEveryone(mac.folder()));
        const QString stop = mac.folder() + u"/stop"_s;

        QProcess attacker;
        // Starts this test binary again with the swapFolders scenario; the three last arguments
        // are the two names and the stop file that it reads.
        attacker.setProgram(QCoreApplication::applicationFilePath());
        attacker.setArguments({u"--kestrune-scenario"_s, u"swapFolders"_s, share, swap, stop});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"KESTRUNE_TEST_KEEP_HOME"_s, u"1"_s);
        attacker.setProcessEnvironment(environment);
        // Has to come before start(), since a QProcess that is already running cannot be given
        // another user.
        test::runAsUnprivilegedUser(attacker);
        attacker.start();
        QVERIFY(attacker.waitForStarted());

        const HelperRun run = mac.move(items);
        // The stop file is written only after the helper has ended, so the exchanges span its
        // whole run. Waiting for the other process then makes the two names hold still for the
        // checks below.
        QVERIFY(writeFile(stop));
        QVERIFY(attacker.waitForFinished(60000));
        // Without a single exchange the checks below would pass without having tested anything.
        QVERIFY2(attacker.readAllStandardOutput().trimmed().toLongLong() > 0, "the folders were never swapped");
        // An exchange at the wrong moment may make the helper refuse some items, which gives 1.
        // Both codes are fine as long as each item is accounted for below.
        QVERIFY(run.exitCode == 0 || run.exitCode == 1);

        QCOMPARE(statusOf(decoy).owner, 0u);
        QVERIFY(QDir(decoy).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QCOMPARE(statusOf(mac.folder()).owner, 0u);
        QCOMPARE(statusOf(mac.root() + u"/Library/Caches"_s).owner, 0u);
        // The real folder ends under one of the two names.
        const QString real = QFileInfo(share).isSymLink() ? swap : share;
        const QString trash = real + u"/Trash"_s;
        int trashed = 0;
        for (const QString &item : std::as_const(items)) {
            if (test::isPresent(item))
                continue;
            ++trashed;
            const QString name = item.section(u'/', -1);
            QVERIFY2(test::isPresent(trash + u"/files/"_s + name), qPrintable(name));
            QVERIFY(test::isPresent(trash + u"/info/"_s + name + u".trashinfo"_s));
        }
        QVERIFY(trashed > 0);
        // Equal numbers mean that no record was left behind for an item that stayed in its place.
        QCOMPARE(QDir(trash + u"/info"_s).entryList(QDir::Files).size(), trashed);
    }

    void putsBackWhatItMoved()
    {
        HelperFixture mac;
        const QString bundle = mac.root() + u"/Applications/Tool.app"_s;
        const QString daemon = mac.root() + u"/Library/LaunchDaemons/com.example.tool.plist"_s;
        QVERIFY(writeFile(bundle + u"/Contents/Info.plist"_s, "bundle"));
        QVERIFY(writeFile(daemon, "daemon"));
        QCOMPARE(mac.move({bundle, daemon}).exitCode, 0);
        QVERIFY(!test::isPresent(bundle));

        // Operands after "--" come in pairs: the entry's name in the Trash's files folder, then
        // the full path it goes back to.
        const HelperRun run = mac.run({u"--root"_s, mac.root(), u"--restore"_s, u"--"_s, u"Tool.app"_s, bundle,
                                       u"com.example.tool.plist"_s, daemon});
        QVERIFY2(run.exitCode == 0, qPrintable(run.messages.join(u'\n') + run.errors));
        QCOMPARE(statusOf(bundle + u"/Contents/Info.plist"_s).owner, 0u);
        QCOMPARE(statusOf(daemon).owner, 0u);
        // Both folders must be empty: a restore takes the entry out and also removes its record.
        QVERIFY(QDir(mac.trash() + u"/files"_s).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QVERIFY(QDir(mac.trash() + u"/info"_s).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        // Nothing of the passing names is left in root's folders.
        QCOMPARE(
            QDir(mac.root() + u"/Applications"_s).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList {u"Tool.app"_s});
    }

    void refusesToPutBackWhatTheUserCouldHaveMade_data()
    {
        QTest::addColumn<QString>("change"); // what the case does to the moved entry or its destination
        QTest::addColumn<QString>("destination"); // asked for; "" for the original location
        QTest::addColumn<QString>("reason");
        QTest::newRow("entry of the user's") << u"userOwned"_s << QString() << u"not an item of the administrator"_s;
        QTest::newRow("entry writable by the group")
            << u"groupWritable"_s << QString() << u"not an item of the administrator"_s;
        QTest::newRow("entry swapped for a link") << u"link"_s << QString() << u"not an item of the administrator"_s;
        QTest::newRow("entry with a second name")
            << u"hardLink"_s << QString() << u"not an item of the administrator"_s;
        // A missing record and a record naming another path share one reason, since neither
        // vouches for the place asked for.
        QTest::newRow("record missing") << u"noRecord"_s << QString() << u"no record"_s;
        QTest::newRow("record names elsewhere") << u"otherRecord"_s << QString() << u"no record"_s;
        QTest::newRow("destination taken") << u"occupied"_s << QString() << u"something else is at"_s;
        QTest::newRow("destination not a helper's place")
            << QString() << u"root/etc/com.example.tool.plist"_s << u"only application bundles"_s;
        QTest::newRow("destination through a link") << u"linkedFolder"_s << QString() << u"passes through a link"_s;
        QTest::newRow("destination dot dot")
            << QString() << u"root/Library/Caches/../../secret"_s << u"not a plain absolute path"_s;
        QTest::newRow("entry name with a slash") << u"slashedName"_s << QString() << u"not a plain name"_s;
        // The record is the user's to edit: a root's cache must not come back as a launch daemon.
        QTest::newRow("record edited to another place")
            << u"recordToDaemons"_s << u"root/Library/LaunchDaemons/com.example.tool.plist"_s
            << u"did not take it to the Trash from there"_s;
        QTest::newRow("root's entry the helper never moved")
            << u"noOrigin"_s << QString() << u"did not take it to the Trash from there"_s;
    }
    void refusesToPutBackWhatTheUserCouldHaveMade()
    {
        QFETCH(QString, change);
        QFETCH(QString, destination);
        QFETCH(QString, reason);
        HelperFixture mac;
        const QString item = mac.root() + u"/Library/Caches/com.example.tool.plist"_s;
        QVERIFY(writeFile(item, "root's"));
        // A real move comes first, so entry, record and origin attribute all fit together and the
        // one change below is the only cause of the refusal.
        QCOMPARE(mac.move({item}).exitCode, 0);
        const QString entry = mac.trash() + u"/files/com.example.tool.plist"_s;
        const QString record = mac.trash() + u"/info/com.example.tool.plist.trashinfo"_s;
        QString name = u"com.example.tool.plist"_s;
        if (change == u"userOwned"_s)
            QVERIFY(giveToUser(entry));
        if (change == u"groupWritable"_s)
            QVERIFY(::chmod(encoded(entry).constData(), 0664) == 0);
        if (change == u"link"_s) {
            QVERIFY(QFile::remove(entry));
            QVERIFY(::symlink("/etc/shadow", encoded(entry).constData()) == 0);
        }
        // A second hard link leaves owner, mode and content as they were; only the link count
        // rises from 1 to 2.
        if (change == u"hardLink"_s)
            QVERIFY(::link(encoded(entry).constData(), encoded(mac.folder() + u"/second"_s).constData()) == 0);
        if (change == u"noRecord"_s)
            QVERIFY(QFile::remove(record));
        if (change == u"otherRecord"_s) {
            QVERIFY(QFile::remove(record));
            QVERIFY(writeFile(record,
                              "[Trash Info]\nPath=" + encoded(mac.root() + u"/Library/Caches/other"_s)
                                  + "\nDeletionDate=2024-01-01T00:00:00\n"));
        }
        if (change == u"occupied"_s)
            QVERIFY(writeFile(item, "newer"));
        if (change == u"linkedFolder"_s) {
            // The link takes the place of the item's original folder, so the unchanged path now
            // leads to a folder outside the root.
            QVERIFY(QDir(mac.root() + u"/Library/Caches"_s).removeRecursively());
            QVERIFY(QDir().mkpath(mac.folder() + u"/elsewhere"_s));
            QVERIFY(::symlink(encoded(mac.folder() + u"/elsewhere"_s).constData(),
                              encoded(mac.root() + u"/Library/Caches"_s).constData())
                    == 0);
        }
        if (change == u"slashedName"_s)
            name = u"../files/com.example.tool.plist"_s;
        if (change == u"recordToDaemons"_s) {
            QVERIFY(QDir().mkpath(mac.root() + u"/Library/LaunchDaemons"_s));
            QVERIFY(QFile::remove(record));
            QVERIFY(writeFile(record,
                              "[Trash Info]\nPath="
                                  + encoded(mac.root() + u"/Library/LaunchDaemons/com.example.tool.plist"_s)
                                  + "\nDeletionDate=2024-01-01T00:00:00\n"));
        }
        if (change == u"noOrigin"_s)
            QVERIFY(::lremovexattr(encoded(entry).constData(), "trusted.kestrune.origin") == 0);
        // An empty destination column means the original location; otherwise the column is a path
        // below the fixture's folder.
        const QString asked = destination.isEmpty() ? item : mac.folder() + u'/' + destination;

        const HelperRun run = mac.run({u"--root"_s, mac.root(), u"--restore"_s, u"--"_s, name, asked});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.messages.size(), 1);
        QVERIFY2(run.messages.first().contains(reason), qPrintable(run.messages.first()));
        // The entry stays in the Trash, and nothing arrived anywhere.
        QVERIFY(test::isPresent(entry));
        // Here the original path is meant to exist, so its content is compared instead: the newer
        // file must not have been overwritten.
        if (change == u"occupied"_s) {
            QFile occupant(item);
            QVERIFY(occupant.open(QIODevice::ReadOnly));
            QCOMPARE(occupant.readAll(), QByteArray("newer"));
        } else {
            QVERIFY(!test::isPresent(item));
            QVERIFY(!test::isPresent(asked));
        }
        // The link case pointed an entry at this file, so it must still be there after the helper
        // dealt with that entry.
        QVERIFY(QFile::exists(u"/etc/shadow"_s));
    }

    void putsBackNothingWithoutPkexecsWord()
    {
        HelperFixture mac;
        const QString item = mac.root() + u"/Library/Caches/com.example.tool"_s;
        QVERIFY(writeFile(item));
        // The item really is in the Trash under the name used below, so the refusal cannot come
        // from a missing entry.
        QCOMPARE(mac.move({item}).exitCode, 0);
        const HelperRun anonymous
            = mac.run({u"--root"_s, mac.root(), u"--restore"_s, u"--"_s, u"com.example.tool"_s, item}, true, false);
        QCOMPARE(anonymous.exitCode, 2);
        QVERIFY(!test::isPresent(item));
        // An odd count of operands is no list of pairs.
        QCOMPARE(mac.run({u"--root"_s, mac.root(), u"--restore"_s, u"--"_s, u"com.example.tool"_s}).exitCode, 2);
    }
};

KESTRUNE_TEST_MAIN(TrashHelperTest)

#include "tst_trashhelper.moc"
