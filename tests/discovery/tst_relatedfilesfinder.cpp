/*
 * Exercises the finder of an application's leftover files against small Library trees built in a
 * temporary folder. Before each test row a fresh tree is made and the platform locations are
 * pointed at it, so the searches read that tree instead of the real home and root. The tests call
 * the library, launch item and name searches singly, joined, or through the asynchronous find(),
 * and turn the resulting records into one-line texts that are compared with the expected ones.
 * Access that is refused needs another user, so that case runs find() in a child process, which
 * prints the same texts.
 */
#include "catalogue/diskusage.h"
#include "discovery/relatedfilesfinder_p.h"
#include "platform/locations.h"
#include "support/await.h"
#include "support/testmain.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

using Kind = RelatedFile::Kind;

// The default bundle path is not moved into the temporary tree. The launch item tests rely on the
// text alone: a program counts as the application's when its path lies below this one.
const QString fooBundle = u"/Applications/Foo.app"_s;

// An application as the searches receive it, with no executable set; tests of the crash report
// rule fill that in afterwards. The braces go by position, so the order must follow InstalledApp.
InstalledApp application(const QString &name, std::optional<QString> identifier, const QString &path = fooBundle)
{
    return InstalledApp {name, std::move(identifier), path, std::nullopt, nullptr, std::nullopt};
}

QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

// Paths under the tree's home start with "~", those under its root with "/"; every value of the
// record is spelled out so that a table row states the whole expectation.
QString describe(const RelatedFile &item, const QString &home, const QString &root)
{
    // The slash is part of the comparison, so a sibling such as "home-alias" isn't shortened as if
    // it were the home. A path outside both folders stays whole and shows up in a failed
    // comparison.
    QString path = item.path;
    if (path.startsWith(home + u'/'))
        path = u'~' + path.mid(home.size());
    else if (path.startsWith(root + u'/'))
        path = path.mid(root.size());
    // The words come in a fixed order: path, kind, size, tick, grade, access, label, rights. A
    // cache folder found by name reads "~/Library/Caches/foo caches sized unticked fuzzy readable
    // label=none user". Paths with spaces aren't quoted, so the text is made for comparing and not
    // for splitting.
    QStringList parts {path, caseName(item.kind)};
    parts << (item.sizeBytes ? u"sized"_s : u"nosize"_s) << (item.isSelected ? u"ticked"_s : u"unticked"_s)
          << caseName(item.matchConfidence) << (item.isAccessRestricted ? u"restricted"_s : u"readable"_s)
          << u"label=%1"_s.arg(item.launchAgentLabel.value_or(u"none"_s))
          << (item.requiresAdmin ? u"admin"_s : u"user"_s);
    return parts.join(u' ');
}

// A row's expected record: the common values of a step filled in.
QString readable(const QString &path, const QString &kind, bool admin = false)
{
    // The expectation for a match by identifier: exact, and therefore ticked. Items below the
    // root's Library are expected with admin set, those in the home without it.
    return u"%1 %2 sized ticked exact readable label=none %3"_s.arg(path, kind, admin ? u"admin"_s : u"user"_s);
}

// The expectation for a weaker match, which is offered but left for the user to tick. It serves
// matches by name and also those by the vendor's part of the identifier.
QString nameMatch(const QString &path, const QString &kind)
{
    return u"%1 %2 sized unticked fuzzy readable label=none user"_s.arg(path, kind);
}

// Group containers may be shared between applications, so even one that carries the full
// identifier is expected unticked and fuzzy.
QString groupContainer(const QString &path)
{
    return u"%1 groupContainer sized unticked fuzzy readable label=none user"_s.arg(path);
}

// Without a program the key is left out altogether, so such a launch item can be recognised by
// nothing but its label or file name.
QVariantMap agent(const QString &label, const QString &program = {})
{
    QVariantMap plist {{u"Label"_s, label}};
    if (!program.isEmpty())
        plist.insert(u"Program"_s, program);
    return plist;
}

// Builds a Mac-layout tree: "~/..." under home, "/..." under root; a trailing "/" makes a folder,
// "name -> target" a symbolic link (a target starting with "~" lies in the tree's home).
class MacTree
{
public:
    explicit MacTree(const QString &base) : m_tree(base) { }

    QString home() const { return m_tree.path(u"home"_s); }
    QString root() const { return m_tree.path(u"root"_s); }
    // The path must start with "~" or "/", because the prefix is simply put in front: "~/Library"
    // gives "home/Library" and "/Library" gives "root/Library".
    QString relative(const QString &path) const
    {
        return path.startsWith(u'~') ? u"home"_s + path.mid(1) : u"root"_s + path;
    }
    QString absolute(const QString &path) const { return m_tree.path(relative(path)); }

    // Works through the entries in their order and stops at the first failure, leaving what was
    // made before it. Callers wrap it in QVERIFY, so a half-built tree ends the test instead of
    // giving misleading results.
    bool build(const QStringList &entries) const
    {
        for (const QString &entry : entries) {
            // Looked for before the trailing slash, so an entry with an arrow is a link however
            // its target ends. The 4 below is the length of " -> ".
            const qsizetype arrow = entry.indexOf(u" -> "_s);
            if (arrow >= 0) {
                QString target = entry.mid(arrow + 4);
                // A target with "~" becomes an absolute path in the tree; any other is stored in
                // the link as written, so a relative one is resolved from the folder that holds
                // the link.
                if (target.startsWith(u'~'))
                    target = absolute(target);
                if (!m_tree.symlink(relative(entry.left(arrow)), target))
                    return false;
            } else if (entry.endsWith(u'/')) {
                if (!m_tree.makeFolder(relative(entry)))
                    return false;
            } else if (!m_tree.writeFileOfSize(relative(entry), 5000)) {
                return false;
            }
        }
        return true;
    }
    bool plist(const QString &path, const QVariant &value) const { return m_tree.writePlist(relative(path), value); }
    bool setMode(const QString &path, unsigned mode) const { return m_tree.setMode(relative(path), mode); }

private:
    test::TreeBuilder m_tree;
};

// Keeps the order of the search. Tests that promise no order pass both sides through sorted().
QStringList describeAll(const QList<RelatedFile> &items, const MacTree &tree)
{
    QStringList result;
    for (const auto &item : items)
        result.append(describe(item, tree.home(), tree.root()));
    return result;
}

// "path foundBy ticked|unticked exact|fuzzy", home as "~", root stripped.
QString describeReason(const RelatedFile &item, const QString &home, const QString &root)
{
    QString path = item.path;
    if (path.startsWith(home + u'/'))
        path = u'~' + path.mid(home.size());
    else if (path.startsWith(root + u'/'))
        path = path.mid(root.size());
    // Size, access, label and rights are left out here: the rule tables care about which rule
    // found an item and whether it comes ticked.
    return u"%1 %2 %3 %4"_s.arg(path, caseName(item.foundBy), item.isSelected ? u"ticked"_s : u"unticked"_s,
                                caseName(item.matchConfidence));
}

// Makes a comparison independent of the order in which a folder lists its entries. Since it stays
// a list, an item offered twice still fails the test, which a set would hide.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Runs as an unprivileged user over the tree that HOME and KESTRUNE_ROOT point at and prints
// every record of find(), one a line.
KESTRUNE_TEST_SCENARIO(findAsUnprivileged)
{
    // No override of the locations is made in this process; home and root come from the
    // environment the parent test prepared. The name and the identifier must match the tree that
    // test builds.
    const InstalledApp app = application(u"Foo"_s, u"com.example.app"_s);
    const QList<RelatedFile> found = test::await(RelatedFilesFinder::find(app));
    const auto &locations = platform::Locations::instance();
    for (const auto &item : found)
        std::printf("%s\n", describe(item, locations.homePath(), locations.rootPath()).toUtf8().constData());
    return 0;
}

// The three members form the fixture of one test row. They depend on each other in the order of
// their declaration: the tree lives in the folder and the locations point into the tree.
class RelatedFilesFinderTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Held by pointer so that every row can start with a new tree at a new base folder.
    std::unique_ptr<MacTree> m_tree;
    // The override is in force as long as this object lives, which is why it goes first in
    // cleanup().
    std::unique_ptr<platform::ServiceOverride<platform::Locations>> m_locations;

    // Valid between init() and cleanup() only; outside them the pointer is empty.
    const MacTree &tree() const { return *m_tree; }

private Q_SLOTS:
    // Qt Test runs this before each data row, so no row sees files left by another. The folder
    // must exist before the tree, and the tree before the locations, which ask it for root and
    // home.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_tree = std::make_unique<MacTree>(m_dir->path());
        // Nothing below the two Library folders is made here, so that a row can put a link where
        // Caches would be.
        QVERIFY(tree().build({u"~/Library/"_s, u"/Library/"_s}));
        m_locations = std::make_unique<platform::ServiceOverride<platform::Locations>>(
            std::make_unique<platform::FixedLocations>(tree().root(), tree().home()));
    }

    void cleanup()
    {
        // The reverse of init(): the locations stop pointing at the tree before the folder is
        // deleted from disk.
        m_locations.reset();
        m_tree.reset();
        m_dir.reset();
    }

    // Each row gives the application's identifier, the identifiers of the installed applications,
    // the tree, and the full records expected from the library search alone. The order of the
    // expected records doesn't matter.
    void searchesTheLibraryByIdentifier_data()
    {
        QTest::addColumn<std::optional<QString>>("identifier");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");

        const std::optional<QString> example = u"com.example.app"_s;
        const QStringList justExample {u"com.example.app"_s};
        const QStringList withHelper {u"com.example.app"_s, u"com.example.app.helper"_s};
        // Four folders that divide between two applications. An item goes to the longest installed
        // identifier that it equals or extends at a dot: "helper.sub" belongs to the helper, while
        // "updates" has no application of its own and stays with the shorter identifier.
        const QStringList helperTree {
            u"~/Library/Caches/com.example.app/"_s, u"~/Library/Caches/com.example.app.helper/"_s,
            u"~/Library/Caches/com.example.app.helper.sub/"_s, u"~/Library/Caches/com.example.app.updates/"_s};

        QTest::newRow("the exact candidate once")
            << example << justExample << QStringList {u"~/Library/Preferences/com.example.app.plist"_s}
            << QStringList {readable(u"~/Library/Preferences/com.example.app.plist"_s, u"preferences"_s)};
        // Extending means that a dot follows the identifier, whatever the case of the letters.
        // "com.example.apple" merely starts with the same text, so it is no extension; it is still
        // offered, as a name of the same vendor, but unticked. "other.plist" shares nothing and is
        // left out.
        QTest::newRow("names that extend the identifier")
            << example << justExample
            << QStringList {u"~/Library/Preferences/com.example.app.helper.plist"_s,
                            u"~/Library/Preferences/com.example.app.plist.lockfile"_s,
                            u"~/Library/Preferences/com.example.apple.plist"_s, u"~/Library/Preferences/other.plist"_s,
                            u"~/Library/Caches/COM.Example.App.Updates/"_s}
            << QStringList {readable(u"~/Library/Preferences/com.example.app.helper.plist"_s, u"preferences"_s),
                            readable(u"~/Library/Preferences/com.example.app.plist.lockfile"_s, u"preferences"_s),
                            readable(u"~/Library/Caches/COM.Example.App.Updates"_s, u"caches"_s),
                            // Another product of the vendor: offered, unticked.
                            nameMatch(u"~/Library/Preferences/com.example.apple.plist"_s, u"preferences"_s)};
        // Taking "com.example.app.helper" here would delete the data of an application that is
        // still installed.
        QTest::newRow("a more specific application keeps its items")
            << example << withHelper << helperTree
            << QStringList {readable(u"~/Library/Caches/com.example.app"_s, u"caches"_s),
                            readable(u"~/Library/Caches/com.example.app.updates"_s, u"caches"_s)};
        QTest::newRow("the more specific application finds them")
            << std::optional<QString>(u"com.example.app.helper"_s) << withHelper << helperTree
            << QStringList {readable(u"~/Library/Caches/com.example.app.helper"_s, u"caches"_s),
                            readable(u"~/Library/Caches/com.example.app.helper.sub"_s, u"caches"_s)};
        // Some folders add an ending of their own to the identifier, ".savedState" or
        // ".binarycookies" for instance; the others hold an entry with the bare name.
        QTest::newRow("every location with its kind and ending")
            << example << justExample
            << QStringList {u"~/Library/Application Support/com.example.app/"_s,
                            u"~/Library/Saved Application State/com.example.app.savedState/"_s,
                            u"~/Library/Containers/com.example.app/"_s,
                            u"~/Library/WebKit/com.example.app/"_s,
                            u"~/Library/HTTPStorages/com.example.app/"_s,
                            u"~/Library/Logs/com.example.app/"_s,
                            u"~/Library/Cookies/com.example.app.binarycookies"_s,
                            u"~/Library/Application Scripts/com.example.app/"_s}
            << QStringList {readable(u"~/Library/Application Support/com.example.app"_s, u"applicationSupport"_s),
                            readable(u"~/Library/Saved Application State/com.example.app.savedState"_s,
                                     u"savedApplicationState"_s),
                            readable(u"~/Library/Containers/com.example.app"_s, u"container"_s),
                            readable(u"~/Library/WebKit/com.example.app"_s, u"webKit"_s),
                            readable(u"~/Library/HTTPStorages/com.example.app"_s, u"httpStorages"_s),
                            readable(u"~/Library/Logs/com.example.app"_s, u"logs"_s),
                            readable(u"~/Library/Cookies/com.example.app.binarycookies"_s, u"cookies"_s),
                            readable(u"~/Library/Application Scripts/com.example.app"_s, u"applicationScripts"_s)};
        // The last argument expects admin. The log and the helper tool aren't bare identifiers but
        // extend it, so the prefix rule must work in the system folders as well.
        QTest::newRow("system locations need administrator rights")
            << example << justExample
            << QStringList {u"/Library/Application Support/com.example.app/"_s, u"/Library/Caches/com.example.app/"_s,
                            u"/Library/Preferences/com.example.app.plist"_s, u"/Library/Logs/com.example.app.log"_s,
                            u"/Library/PrivilegedHelperTools/com.example.app.helper"_s}
            << QStringList {
                   readable(u"/Library/Application Support/com.example.app"_s, u"applicationSupport"_s, true),
                   readable(u"/Library/Caches/com.example.app"_s, u"caches"_s, true),
                   readable(u"/Library/Preferences/com.example.app.plist"_s, u"preferences"_s, true),
                   readable(u"/Library/Logs/com.example.app.log"_s, u"logs"_s, true),
                   readable(u"/Library/PrivilegedHelperTools/com.example.app.helper"_s, u"privilegedHelper"_s, true)};
        // With a single dot the identifier is too general to be used as a prefix, so
        // "example.app.extra" is not offered. The per-host file is, because its middle part is
        // expected by the naming scheme.
        QTest::newRow("single dot: exact candidates and per-host files only")
            << std::optional<QString>(u"example.app"_s) << QStringList()
            << QStringList {u"~/Library/Caches/example.app/"_s, u"~/Library/Caches/example.app.extra/"_s,
                            u"~/Library/Preferences/ByHost/example.app.0A1B2C3D.plist"_s}
            << QStringList {readable(u"~/Library/Caches/example.app"_s, u"caches"_s),
                            readable(u"~/Library/Preferences/ByHost/example.app.0A1B2C3D.plist"_s, u"preferences"_s)};
        // Names that begin with an identifier of the system's vendor may belong to the system
        // itself, so "com.apple.safari.extra" stays out although a dot follows the identifier.
        QTest::newRow("apple family: exact candidates only")
            << std::optional<QString>(u"com.apple.Safari"_s) << QStringList()
            << QStringList {u"~/Library/Caches/com.apple.Safari/"_s, u"~/Library/Caches/com.apple.safari.extra/"_s}
            << QStringList {readable(u"~/Library/Caches/com.apple.Safari"_s, u"caches"_s)};
        // Two of six entries qualify. The identifier is compared without regard to case, the
        // ending ".plist" is not; "com.example.apple" fails at the dot, and the link without a
        // target is skipped.
        QTest::newRow("per-host preferences")
            << example << justExample
            << QStringList {u"~/Library/Preferences/ByHost/com.example.app.0A1B2C3D.plist"_s,
                            u"~/Library/Preferences/ByHost/COM.EXAMPLE.APP.1.plist"_s,
                            u"~/Library/Preferences/ByHost/com.example.app.0A1B2C3D.PLIST"_s,
                            u"~/Library/Preferences/ByHost/com.example.app.0A1B2C3D.txt"_s,
                            u"~/Library/Preferences/ByHost/com.example.apple.0A1B2C3D.plist"_s,
                            u"~/Library/Preferences/ByHost/com.example.app.dead.plist -> ~/missing"_s}
            << QStringList {
                   readable(u"~/Library/Preferences/ByHost/com.example.app.0A1B2C3D.plist"_s, u"preferences"_s),
                   readable(u"~/Library/Preferences/ByHost/COM.EXAMPLE.APP.1.plist"_s, u"preferences"_s)};
        // "helper" and everything below it belong to the other application, in any case of
        // letters. "helpers" is a different word, not an extension of "helper", and so stays with
        // the searched one.
        QTest::newRow("per-host preferences of a more specific application are left alone")
            << example << withHelper
            << QStringList {u"~/Library/Preferences/ByHost/com.example.app.0A1B2C3D.plist"_s,
                            u"~/Library/Preferences/ByHost/com.example.app.helper.0A1B2C3D.plist"_s,
                            u"~/Library/Preferences/ByHost/COM.EXAMPLE.APP.HELPER.SUB.0A1B2C3D.plist"_s,
                            u"~/Library/Preferences/ByHost/com.example.app.helpers.0A1B2C3D.plist"_s}
            << QStringList {
                   readable(u"~/Library/Preferences/ByHost/com.example.app.0A1B2C3D.plist"_s, u"preferences"_s),
                   readable(u"~/Library/Preferences/ByHost/com.example.app.helpers.0A1B2C3D.plist"_s,
                            u"preferences"_s)};
        // The opposite view of the row above: the shorter identifier's file must not be offered to
        // the longer one.
        QTest::newRow("the more specific application finds its per-host preferences")
            << std::optional<QString>(u"com.example.app.helper"_s) << withHelper
            << QStringList {u"~/Library/Preferences/ByHost/com.example.app.0A1B2C3D.plist"_s,
                            u"~/Library/Preferences/ByHost/com.example.app.helper.0A1B2C3D.plist"_s}
            << QStringList {
                   readable(u"~/Library/Preferences/ByHost/com.example.app.helper.0A1B2C3D.plist"_s, u"preferences"_s)};
        // The prefix rule is off for a single dot, but the check for a more specific application
        // must still apply to per-host files.
        QTest::newRow("per-host preferences of a helper of an identifier that is not specific")
            << std::optional<QString>(u"example.app"_s) << QStringList {u"example.app"_s, u"example.app.helper"_s}
            << QStringList {u"~/Library/Preferences/ByHost/example.app.0A1B2C3D.plist"_s,
                            u"~/Library/Preferences/ByHost/example.app.helper.0A1B2C3D.plist"_s}
            << QStringList {readable(u"~/Library/Preferences/ByHost/example.app.0A1B2C3D.plist"_s, u"preferences"_s)};
        // Accepted are the bare identifier and the identifier after "group." or a team prefix.
        // "xcom.example.app" ends with the same text but has no dot before it, and the name with
        // ".extra" behind the identifier isn't matched either.
        QTest::newRow("group containers")
            << example << justExample
            << QStringList {u"~/Library/Group Containers/group.com.example.app/"_s,
                            u"~/Library/Group Containers/ABCDE12345.com.example.app/"_s,
                            u"~/Library/Group Containers/com.example.app/"_s,
                            u"~/Library/Group Containers/group.com.example.app.extra/"_s,
                            u"~/Library/Group Containers/xcom.example.app/"_s}
            << QStringList {groupContainer(u"~/Library/Group Containers/group.com.example.app"_s),
                            groupContainer(u"~/Library/Group Containers/ABCDE12345.com.example.app"_s),
                            groupContainer(u"~/Library/Group Containers/com.example.app"_s)};
        // A name as general as "example" could end anyone's container, so the form with a team
        // prefix is not offered. The bare name and the "group." form are, with case ignored.
        QTest::newRow("group containers of an identifier without a dot")
            << std::optional<QString>(u"Example"_s) << QStringList()
            << QStringList {u"~/Library/Group Containers/example/"_s, u"~/Library/Group Containers/group.example/"_s,
                            u"~/Library/Group Containers/ABCDE12345.example/"_s}
            << QStringList {groupContainer(u"~/Library/Group Containers/example"_s),
                            groupContainer(u"~/Library/Group Containers/group.example"_s)};
        // The record carries the path of the link, not that of the folder it leads to. A link
        // whose target is missing is not offered.
        QTest::newRow("symbolic links count as themselves")
            << example << justExample
            << QStringList {u"~/Elsewhere/big"_s, u"~/Library/Caches/com.example.app.link -> ~/Elsewhere"_s,
                            u"~/Library/Caches/com.example.app.dead -> ~/missing"_s}
            << QStringList {readable(u"~/Library/Caches/com.example.app.link"_s, u"caches"_s)};
        // A Library folder that is a link holds someone else's files, whatever their names.
        QTest::newRow("linked Caches folder")
            << std::optional<QString>(u"Thesis"_s) << QStringList()
            << QStringList {u"~/Documents/Thesis/"_s, u"~/Library/Caches -> ~/Documents"_s} << QStringList();
        // The relative target is resolved from the tree's home/Library: two steps up lead to the
        // temporary folder and from there into its root. The folder reached holds a perfect match,
        // which still must not be offered.
        QTest::newRow("Library folder linked outside the home")
            << std::optional<QString>(u"com.example.app"_s) << justExample
            << QStringList {u"/Outside/Caches/com.example.app/"_s, u"~/Library/Caches -> ../../root/Outside/Caches"_s}
            << QStringList();
        // The installed set names the identifier that is on disk, yet without an identifier of its
        // own the application gets nothing from this search.
        QTest::newRow("no identifier") << std::optional<QString>() << justExample
                                       << QStringList {u"~/Library/Caches/com.example.app/"_s} << QStringList();
        // An empty identifier is present but has no text. Joined with the endings and prefixes it
        // would give ".plist" and "group.", and both of these exist in the tree.
        QTest::newRow("empty identifier")
            << std::optional<QString>(QString()) << justExample
            << QStringList {u"~/Library/Preferences/.plist"_s, u"~/Library/Group Containers/group./"_s}
            << QStringList();
    }

    // The home folder itself (and the platform root) may be reached through links.
    void findsInAHomeReachedThroughALink()
    {
        QVERIFY(tree().build({u"~/Library/Caches/com.example.app/"_s}));
        // The link sits beside the home and not in it, so everything below is reached through it.
        const QString alias = tree().home() + u"-alias"_s;
        QVERIFY(::symlink(QFile::encodeName(tree().home()).constData(), QFile::encodeName(alias).constData()) == 0);
        // Covers the override from init() until the end of this method, and is destroyed before
        // cleanup() takes that one away.
        const platform::ServiceOverride<platform::Locations> linked(
            std::make_unique<platform::FixedLocations>(tree().root(), alias));
        const auto found = RelatedFilesFinder::searchLibrary(application(u"Foo"_s, u"com.example.app"_s), {});
        QCOMPARE(found.size(), 1);
        // The result keeps the spelling of the home it was given and doesn't switch to the folder
        // behind the link.
        QCOMPARE(found.first().path, alias + u"/Library/Caches/com.example.app"_s);
    }

    void searchesTheLibraryByIdentifier()
    {
        QFETCH(std::optional<QString>, identifier);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        QVERIFY(tree().build(entries));
        const auto found = RelatedFilesFinder::searchLibrary(application(u"Foo"_s, identifier), setOf(installed));
        QCOMPARE(sorted(describeAll(found, tree())), sorted(expected));
        // The record texts only say "sized", so the number itself is compared here with what
        // DiskUsage reports for the same path. The optional is checked before it is read.
        for (const auto &item : found) {
            QVERIFY(item.sizeBytes);
            QCOMPARE(*item.sizeBytes, DiskUsage::allocatedSize(item.path));
        }
    }

    // The tree lists its entries in nearly the opposite order of the expected result, so the order
    // must come from the search: the user's folders, the system's folders, per-host preferences,
    // then group containers.
    void keepsTheOrderOfTheSteps()
    {
        QVERIFY(
            tree().build({u"~/Library/Group Containers/group.com.example.app/"_s,
                          u"~/Library/Preferences/ByHost/com.example.app.1.plist"_s,
                          u"/Library/PrivilegedHelperTools/com.example.app/"_s, u"/Library/Caches/com.example.app/"_s,
                          u"~/Library/Application Scripts/com.example.app/"_s, u"~/Library/Caches/com.example.app/"_s,
                          u"~/Library/Application Support/com.example.app/"_s}));
        const auto found = RelatedFilesFinder::searchLibrary(application(u"Foo"_s, u"com.example.app"_s), {});
        QStringList paths;
        for (const auto &item : found)
            paths.append(describe(item, tree().home(), tree().root()).section(u' ', 0, 0));
        // The text is cut at its first space, so paths in "Application Support" and "Application
        // Scripts" both shrink to "~/Library/Application", and "Group Containers" to
        // "~/Library/Group". The kinds checked below tell them apart.
        QCOMPARE(
            paths,
            (QStringList {u"~/Library/Application"_s, u"~/Library/Caches/com.example.app"_s, u"~/Library/Application"_s,
                          u"/Library/Caches/com.example.app"_s, u"/Library/PrivilegedHelperTools/com.example.app"_s,
                          u"~/Library/Preferences/ByHost/com.example.app.1.plist"_s, u"~/Library/Group"_s}));
        QCOMPARE(found.at(0).kind, Kind::applicationSupport);
        QCOMPARE(found.at(2).kind, Kind::applicationScripts);
        QCOMPARE(found.at(6).kind, Kind::groupContainer);
    }

    // Each rule's table: the application (name, identifier, executable), what else is installed
    // ("id:", "exe:", "name:"), the tree, and what all three searches together offer.
private:
    // Declared as a plain private method, not as a slot, because Qt Test would run a private slot
    // as a test of its own. The same holds for runRule().
    void addRuleColumns()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");
    }

    // The common body of the rule tests: it builds the row's tree, sets up the application with
    // one other installed beside it, runs the three searches directly and compares path, rule,
    // tick and grade of the joined result. Nothing asynchronous is involved.
    void runRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, identifier);
        QFETCH(QString, executable);
        QFETCH(QStringList, others);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        QVERIFY(tree().build(entries));
        // A table cell can't leave out a value, so an empty text stands for an application without
        // an identifier, and likewise for one without an executable.
        InstalledApp app = application(name, identifier.isEmpty() ? std::nullopt : std::optional(identifier));
        if (!executable.isEmpty())
            app.executable = executable;
        // All marks of a row land on this one bundle. Identifiers add up, whereas a second "exe:"
        // or "name:" would replace the first. A mark with neither "id:" nor "exe:" is taken for a
        // name and loses five characters.
        InstalledBundleMarks other {u"/Applications/Other.app"_s, {}, u"Other"_s, std::nullopt};
        for (const QString &mark : std::as_const(others)) {
            if (mark.startsWith(u"id:"_s))
                other.identifiers.append(mark.mid(3));
            else if (mark.startsWith(u"exe:"_s))
                other.executable = mark.mid(4);
            else
                other.name = mark.mid(5);
        }
        // What the other bundle claims, seen from the searched application. The weaker rules
        // consult it to hold back items that could be the neighbour's.
        const InstalledNeighbours neighbours = InstalledNeighbours::of(app, {other});
        // The set holds identifiers in lower case. The application's own is converted here; the
        // marks in the tables are taken as they are, so they must be written in lower case.
        QSet<QString> installed = setOf(other.identifiers);
        if (!identifier.isEmpty())
            installed.insert(identifier.toLower());
        const QList<RelatedFile> found
            = RelatedFilesFinder::joined(RelatedFilesFinder::searchLibrary(app, installed, neighbours),
                                         RelatedFilesFinder::searchLaunchItems(app, installed, neighbours),
                                         RelatedFilesFinder::searchByName(app, neighbours));
        QStringList described;
        for (const RelatedFile &item : found)
            described.append(describeReason(item, tree().home(), tree().root()));
        QCOMPARE(sorted(described), sorted(expected));
    }

private Q_SLOTS:
    // The application is called "Go" in this table and several below because two letters are too
    // few for the rules that go by name. What is found can then only come from the identifier.
    void recentDocuments_data()
    {
        addRuleColumns();
        const QString folder
            = u"~/Library/Application Support/com.apple.sharedfilelist/com.apple.LSSharedFileList.ApplicationRecentDocuments/"_s;
        // The endings are versions of the same list format, and the identifier before them is
        // compared without regard to case. The list lies in a folder of the system, but its name
        // says whose it is, so it comes ticked.
        QTest::newRow("each list format")
            << u"Go"_s << u"com.example.editor"_s << QString() << QStringList()
            << QStringList {folder + u"com.example.editor.sfl"_s, folder + u"com.example.editor.sfl2"_s,
                            folder + u"COM.Example.Editor.sfl3"_s}
            << QStringList {folder.mid(0) + u"com.example.editor.sfl recentDocuments ticked exact"_s,
                            folder + u"com.example.editor.sfl2 recentDocuments ticked exact"_s,
                            folder + u"COM.Example.Editor.sfl3 recentDocuments ticked exact"_s};
        // The name without its ending must be the identifier and nothing more: here an extension
        // such as ".helper" doesn't count, even with no such application installed. Files outside
        // the per-application folder aren't looked at.
        QTest::newRow("near misses: the system's own, another app, another ending")
            << u"Go"_s << u"com.example.editor"_s << QString() << QStringList()
            << QStringList {folder + u"com.apple.textedit.sfl2"_s, folder + u"com.example.editor.helper.sfl2"_s,
                            folder + u"com.example.editor.plist"_s,
                            u"~/Library/Application Support/com.apple.sharedfilelist/com.apple.LSSharedFileList.RecentApplications.sfl2"_s}
            << QStringList();
    }
    void recentDocuments() { runRule(); }

    void crashReportingCaches_data()
    {
        addRuleColumns();
        // These folders sit one or more levels deeper than the usual ones, inside a folder named
        // after a framework or a system service. The rule reported differs: the crash frameworks
        // have their own, "iCloud." before the identifier counts as the identifier, and
        // ".FileProvider" after it as an extension.
        QTest::newRow("the frameworks' caches and CloudKit")
            << u"Go"_s << u"com.example.editor"_s << QString() << QStringList()
            << QStringList {u"~/Library/Caches/com.plausiblelabs.crashreporter.data/com.example.editor/"_s,
                            u"~/Library/Caches/com.crashlytics.data/com.example.editor/"_s,
                            u"~/Library/Caches/CloudKit/com.apple.bird/iCloud.com.example.editor/"_s,
                            u"~/Library/Preferences/com.apple.FileProvider/com.example.editor.FileProvider/"_s}
            << QStringList {
                   u"~/Library/Caches/com.plausiblelabs.crashreporter.data/com.example.editor crashReport ticked exact"_s,
                   u"~/Library/Caches/com.crashlytics.data/com.example.editor crashReport ticked exact"_s,
                   u"~/Library/Caches/CloudKit/com.apple.bird/iCloud.com.example.editor identifier ticked exact"_s,
                   u"~/Library/Preferences/com.apple.FileProvider/com.example.editor.FileProvider identifierExtension ticked exact"_s};
        // "editorx" has no dot after the identifier, and "editor.sync" belongs to the installed
        // neighbour named in the row. The two entries in Mobile Documents are the user's own
        // documents, which must not be offered even under the exact identifier.
        QTest::newRow("near misses: other apps, the user's iCloud documents")
            << u"Go"_s << u"com.example.editor"_s << QString() << QStringList {u"id:com.example.editor.sync"_s}
            << QStringList {u"~/Library/Caches/com.crashlytics.data/com.other.app/"_s,
                            u"~/Library/Caches/CloudKit/com.apple.bird/iCloud.com.example.editorx/"_s,
                            u"~/Library/Preferences/com.apple.FileProvider/com.example.editor.sync/"_s,
                            u"~/Library/Mobile Documents/iCloud~com~example~editor/Documents/thesis.txt"_s,
                            u"~/Library/Mobile Documents/com.example.editor/"_s}
            << QStringList();
    }
    void crashReportingCaches() { runRule(); }

    void crashReports_data()
    {
        addRuleColumns();
        // No identifier is given, so everything rests on the executable. Its name must be followed
        // by "_" or "-" and then a date or a device id. A folder that has just the name says less,
        // so it comes unticked and fuzzy.
        QTest::newRow("each report of the executable")
            << u"Lumen"_s << QString() << u"Lumen"_s << QStringList()
            << QStringList {u"~/Library/Logs/DiagnosticReports/Lumen_2024-05-01-101010_mac.crash"_s,
                            u"~/Library/Logs/DiagnosticReports/Lumen-2024-05-01-101010.ips"_s,
                            u"~/Library/Logs/DiagnosticReports/lumen_2024-05-01-101010_mac.hang"_s,
                            u"/Library/Logs/DiagnosticReports/Lumen_2024-05-01-101010_mac.diag"_s,
                            u"~/Library/Application Support/CrashReporter/Lumen_0A1B2C3D-0000-1111-2222-333344445555.plist"_s,
                            u"~/Library/Caches/KSCrashReports/Lumen/"_s}
            << QStringList {
                   u"~/Library/Logs/DiagnosticReports/Lumen_2024-05-01-101010_mac.crash crashReport ticked exact"_s,
                   u"~/Library/Logs/DiagnosticReports/Lumen-2024-05-01-101010.ips crashReport ticked exact"_s,
                   u"~/Library/Logs/DiagnosticReports/lumen_2024-05-01-101010_mac.hang crashReport ticked exact"_s,
                   u"/Library/Logs/DiagnosticReports/Lumen_2024-05-01-101010_mac.diag crashReport ticked exact"_s,
                   u"~/Library/Application Support/CrashReporter/Lumen_0A1B2C3D-0000-1111-2222-333344445555.plist crashReport ticked exact"_s,
                   u"~/Library/Caches/KSCrashReports/Lumen crashReport unticked fuzzy"_s};
        // "Lumen_Helper_2024..." also starts with "Lumen_", and "Lumen-Desktop.ips" with "Lumen-".
        // Looking at the separator is therefore not enough; what follows it counts too.
        QTest::newRow("near misses: the system's, a longer executable, other endings")
            << u"Lumen"_s << QString() << u"Lumen"_s << QStringList {u"exe:Lumen_Helper"_s}
            << QStringList {u"~/Library/Logs/DiagnosticReports/Finder_2024-05-01-101010_mac.crash"_s,
                            u"~/Library/Logs/DiagnosticReports/Lumen_Helper_2024-05-01-101010_mac.crash"_s,
                            u"~/Library/Logs/DiagnosticReports/LumenX_2024-05-01-101010_mac.crash"_s,
                            u"~/Library/Logs/DiagnosticReports/Lumen-Desktop.ips"_s,
                            u"~/Library/Logs/DiagnosticReports/Lumen_2024-05-01-101010_mac.txt"_s}
            << QStringList();
        // "lumen" and "Lumen" are the same executable for this purpose. A report doesn't say which
        // of the two applications wrote it, so neither is offered any.
        QTest::newRow("an executable another app shares finds nothing")
            << u"Lumen"_s << QString() << u"Lumen"_s << QStringList {u"exe:lumen"_s}
            << QStringList {u"~/Library/Logs/DiagnosticReports/Lumen_2024-05-01-101010_mac.crash"_s} << QStringList();
        // The lower limit for executables, like the one for names: "Go" would match too much.
        QTest::newRow("an executable of two characters finds nothing")
            << u"Go"_s << QString() << u"Go"_s << QStringList()
            << QStringList {u"~/Library/Logs/DiagnosticReports/Go_2024-05-01-101010_mac.crash"_s} << QStringList();
    }
    void crashReports() { runRule(); }

    void vendorFamily_data()
    {
        addRuleColumns();
        // The family is what remains of the identifier without its last part: "com.example.editor"
        // gives "com.example". "editor-helper" lands here and not among the extensions, because a
        // hyphen follows the identifier and not a dot. A guess of this kind is never ticked.
        QTest::newRow("the vendor's helpers, updaters and agents")
            << u"Go"_s << u"com.example.editor"_s << QString() << QStringList()
            << QStringList {u"~/Library/Caches/com.example.editor-helper/"_s,
                            u"~/Library/Preferences/com.example.updater.plist"_s,
                            u"/Library/Application Support/com.example.shared/"_s}
            << QStringList {u"~/Library/Caches/com.example.editor-helper vendorFamily unticked fuzzy"_s,
                            u"~/Library/Preferences/com.example.updater.plist vendorFamily unticked fuzzy"_s,
                            u"/Library/Application Support/com.example.shared vendorFamily unticked fuzzy"_s};
        // With "com.example.viewer" installed, an updater of "com.example" may serve either
        // application. The whole family is then held back, even "editor-helper", which looks like
        // the searched one's.
        QTest::newRow("another installed app of the vendor blocks it")
            << u"Go"_s << u"com.example.editor"_s << QString() << QStringList {u"id:com.example.viewer"_s}
            << QStringList {u"~/Library/Caches/com.example.editor-helper/"_s,
                            u"~/Library/Preferences/com.example.updater.plist"_s}
            << QStringList();
        // The identifier has three parts and no neighbour, so nothing but the vendor keeps the
        // rule away from other applications of the system.
        QTest::newRow("never for com.apple. nor a two-part identifier")
            << u"Go"_s << u"com.apple.notes"_s << QString() << QStringList()
            << QStringList {u"~/Library/Caches/com.apple.Safari/"_s} << QStringList();
        // Without its last part "example.editor" leaves a single word, which is too general to
        // name a vendor.
        QTest::newRow("a two-part identifier has no family")
            << u"Go"_s << u"example.editor"_s << QString() << QStringList()
            << QStringList {u"~/Library/Caches/example.viewer/"_s} << QStringList();
    }
    void vendorFamily() { runRule(); }

    void teamPrefixed_data()
    {
        addRuleColumns();
        // The prefix has ten capital letters or digits. Behind it may stand an extension of the
        // identifier, the vendor alone, or the identifier after "group.". All are unticked, since
        // a team's prefix covers its other products as well.
        QTest::newRow("the team's names of the app and its vendor")
            << u"Go"_s << u"com.example.editor"_s << QString() << QStringList()
            << QStringList {u"~/Library/Group Containers/ABCDE12345.com.example.editor.sync/"_s,
                            u"~/Library/Group Containers/ABCDE12345.com.example/"_s,
                            u"~/Library/Application Scripts/ABCDE12345.group.com.example.editor/"_s,
                            u"~/Library/Containers/ABCDE12345.com.example.editor.share/"_s}
            << QStringList {
                   u"~/Library/Group Containers/ABCDE12345.com.example.editor.sync teamPrefixed unticked fuzzy"_s,
                   u"~/Library/Group Containers/ABCDE12345.com.example teamPrefixed unticked fuzzy"_s,
                   u"~/Library/Application Scripts/ABCDE12345.group.com.example.editor teamPrefixed unticked fuzzy"_s,
                   u"~/Library/Containers/ABCDE12345.com.example.editor.share teamPrefixed unticked fuzzy"_s};
        // The first two names fail on the prefix alone: one is in lower case, the other has nine
        // characters. The last would be accepted in the row above, but the installed viewer shares
        // the vendor, so the vendor's container is no longer attributable.
        QTest::newRow("near misses: lower case, short team, another vendor, a blocked family")
            << u"Go"_s << u"com.example.editor"_s << QString() << QStringList {u"id:com.example.viewer"_s}
            << QStringList {u"~/Library/Group Containers/abcde12345.com.example.editor.sync/"_s,
                            u"~/Library/Group Containers/ABCDE1234.com.example.editor.sync/"_s,
                            u"~/Library/Group Containers/ABCDE12345.com.other.editor/"_s,
                            u"~/Library/Group Containers/ABCDE12345.com.example/"_s}
            << QStringList();
    }
    void teamPrefixed() { runRule(); }

    void nameVariants_data()
    {
        addRuleColumns();
        // A variant begins with the application's name once case and signs are ignored, as
        // "lumen-app.com" does. The folder "Example" comes from the middle part of
        // "net.example.lumen", the vendor's name.
        QTest::newRow("the app's and the vendor's folders")
            << u"Lumen"_s << u"net.example.lumen"_s << QString() << QStringList()
            << QStringList {u"~/Library/Application Support/lumen-app.com/"_s, u"~/Library/Caches/Lumen Desktop/"_s,
                            u"~/Library/Logs/LumenSoftware/"_s, u"~/Library/Preferences/Lumen.plist"_s,
                            u"~/Library/Application Support/Example/"_s}
            << QStringList {u"~/Library/Application Support/lumen-app.com nameVariant unticked fuzzy"_s,
                            u"~/Library/Caches/Lumen Desktop nameVariant unticked fuzzy"_s,
                            u"~/Library/Logs/LumenSoftware nameVariant unticked fuzzy"_s,
                            u"~/Library/Preferences/Lumen.plist nameVariant unticked fuzzy"_s,
                            u"~/Library/Application Support/Example nameVariant unticked fuzzy"_s};
        // "Lumen Pro Cache" begins with the neighbour's longer name and is left to it.
        // "lumenx.example.app" reads as an identifier, "Example" is blocked by the other
        // application of that vendor, and "Lume" is shorter than the name.
        QTest::newRow("near misses: another app's name, identifiers, the system's, a short name")
            << u"Lumen"_s << u"net.example.lumen"_s << QString()
            << QStringList {u"name:Lumen Pro"_s, u"id:net.example.viewer"_s}
            << QStringList {u"~/Library/Caches/Lumen Pro Cache/"_s, u"~/Library/Caches/lumenx.example.app/"_s,
                            u"~/Library/Application Support/Example/"_s, u"~/Library/Logs/Lume/"_s}
            << QStringList();
        // For a short name the beginning proves too little, so "Zedd" is no variant of "Zed". The
        // equal folder is reported under the rule "name".
        QTest::newRow("three letters take only the equal name")
            << u"Zed"_s << QString() << QString() << QStringList()
            << QStringList {u"~/Library/Caches/Zed/"_s, u"~/Library/Caches/Zedd/"_s}
            << QStringList {u"~/Library/Caches/Zed name unticked fuzzy"_s};
        // Names are compared without case, so the neighbour "zed" has the same claim to the folder
        // and it is offered to neither.
        QTest::newRow("an equal name another app also has")
            << u"Zed"_s << QString() << QString() << QStringList {u"name:zed"_s}
            << QStringList {u"~/Library/Caches/Zed/"_s} << QStringList();
    }
    void nameVariants() { runRule(); }

    // An identifier comes from a bundle's own property list and may hold any text. Each row has
    // one that, pasted into a path, would lead to an item other than the one it seems to name.
    void ignoresIdentifiersThatPointElsewhere_data()
    {
        QTest::addColumn<QString>("identifier");
        // From the Caches folder this goes up and down again and ends at an entry that exists, so
        // a test of existence alone would accept it.
        QTest::newRow("parent folder") << u"../Caches/com.example.app"_s;
        QTest::newRow("far up") << u"../../../../etc"_s;
        QTest::newRow("slash") << u"com.example/app"_s;
        // On disk the link is followed before "..": Caches/link leads to Outside/inner, its parent
        // is Outside, and "victim" exists there. Shortening the text first would give
        // Caches/victim and hide this.
        QTest::newRow("through a link") << u"link/../victim"_s;
        // System calls take a path up to its first NUL, so this one would reach "com.example.app",
        // which exists in the tree.
        QTest::newRow("a NUL byte") << u"com.example.app"_s + QChar(u'\0') + u"x"_s;
        QTest::newRow("a NUL byte alone") << QString(QChar(u'\0'));
        // Twelve characters and 988 more make 1,000, beyond the 255 that common file systems allow
        // for one name. The search must come back empty and not fail.
        QTest::newRow("1,000 characters") << u"com.example."_s + QString(988, u'a');
        // As a component it names the folder itself, so Caches as a whole would become the item;
        // with two dots it would be the Library.
        QTest::newRow("a dot") << u"."_s;
        QTest::newRow("two dots") << u".."_s;
    }

    void ignoresIdentifiersThatPointElsewhere()
    {
        QFETCH(QString, identifier);
        // Every item below is what one of the identifiers would reach if it were taken as a path.
        QVERIFY(
            tree().build({u"~/Library/Caches/com.example.app/"_s, u"~/Library/Caches/com.example/app/"_s,
                          u"~/Outside/inner/"_s, u"~/Outside/victim"_s, u"~/Library/Caches/link -> ~/Outside/inner"_s,
                          u"~/Library/Preferences/ByHost/x.plist"_s}));
        const auto found = RelatedFilesFinder::searchLibrary(application(u"Foo"_s, identifier), {});
        QCOMPARE(describeAll(found, tree()), QStringList());
    }

    void takesOddEntriesAsTheyAre()
    {
        const QString caches = tree().absolute(u"~/Library/Caches"_s);
        QVERIFY(tree().build({u"~/Library/Caches/"_s}));
        // A name that is not valid UTF-8 has no faithful path text: it is not listed at all.
        const QByteArray badName = QFile::encodeName(caches) + "/com.example.app.\xff\xfe";
        // Made by the system call directly, because a QString can't carry these bytes unchanged.
        QCOMPARE(::mkdir(badName.constData(), 0755), 0);
        // QTemporaryDir cannot name it either.
        const auto removeBadName = qScopeGuard([&] { ::rmdir(badName.constData()); });
        // Nothing writes to the FIFOs; whatever opened one for reading would wait for ever.
        QCOMPARE(::mkfifo(QFile::encodeName(caches + u"/com.example.app.pipe"_s).constData(), 0644), 0);
        // The second FIFO bears the application's name and not its identifier, so that the name
        // search meets one too.
        QCOMPARE(::mkfifo(QFile::encodeName(caches + u"/Foo.pipe"_s).constData(), 0644), 0);

        const auto byIdentifier = RelatedFilesFinder::searchLibrary(application(u"Foo"_s, u"com.example.app"_s), {});
        // The pipe is offered like any other entry, with a size, and the folder with the
        // unreadable name is missing without disturbing the rest.
        QCOMPARE(describeAll(byIdentifier, tree()),
                 QStringList {readable(u"~/Library/Caches/com.example.app.pipe"_s, u"caches"_s)});
        const auto byName = RelatedFilesFinder::searchByName(application(u"Foo"_s, std::nullopt));
        QCOMPARE(describeAll(byName, tree()), QStringList {nameMatch(u"~/Library/Caches/Foo.pipe"_s, u"caches"_s)});
    }

    // The rows pair a launch plist's place and contents with the record expected. The grade
    // depends on the evidence: a program inside the bundle is exact wherever the plist lies, while
    // a matching name alone is weaker in the system's folders.
    void searchesLaunchItems_data()
    {
        QTest::addColumn<std::optional<QString>>("identifier");
        QTest::addColumn<QVariantMap>("plists"); // tree path → plist
        QTest::addColumn<QStringList>("expected");

        const std::optional<QString> example = u"com.example.app"_s;
        const QString inside = fooBundle + u"/Contents/MacOS/agent"_s;
        // A label that extends the identifier is enough in the user's own folder for a ticked,
        // exact match. The record carries the label.
        QTest::newRow("user agent")
            << example
            << QVariantMap {{u"~/Library/LaunchAgents/com.example.app.agent.plist"_s,
                             agent(u"com.example.app.agent"_s)}}
            << QStringList {
                   u"~/Library/LaunchAgents/com.example.app.agent.plist launchAgent sized ticked exact readable "
                   "label=com.example.app.agent user"_s};
        // The same kind of evidence as in the row above, but in a system folder, where the item
        // may serve others: it is offered fuzzy and unticked, and needs admin.
        QTest::newRow("system agent matched by its name alone")
            << example << QVariantMap {{u"/Library/LaunchAgents/com.example.app.plist"_s, agent(u"com.example.app"_s)}}
            << QStringList {u"/Library/LaunchAgents/com.example.app.plist launchAgent sized unticked fuzzy readable "
                            "label=com.example.app admin"_s};
        // The first daemon has a foreign name but its program lies in the bundle, so it is ticked;
        // the second has only the name. Both plists contain a label, yet the records show none.
        QTest::newRow("daemons never carry a label")
            << example
            << QVariantMap {{u"/Library/LaunchDaemons/org.other.daemon.plist"_s, agent(u"org.other.daemon"_s, inside)},
                            {u"/Library/LaunchDaemons/com.example.app.plist"_s, agent(u"com.example.app"_s)}}
            << QStringList {u"/Library/LaunchDaemons/org.other.daemon.plist launchDaemon sized ticked exact readable "
                            "label=none admin"_s,
                            u"/Library/LaunchDaemons/com.example.app.plist launchDaemon sized unticked fuzzy readable "
                            "label=none admin"_s};
        // The program's place still proves the first agent. The second would match
        // "com.example.app", but the application has no identifier to compare with, so it is left
        // out.
        QTest::newRow("no identifier: programs in the bundle")
            << std::optional<QString>()
            << QVariantMap {{u"~/Library/LaunchAgents/org.other.plist"_s, agent(u"org.other"_s, inside)},
                            {u"~/Library/LaunchAgents/com.example.app.plist"_s, agent(u"com.example.app"_s)}}
            << QStringList {u"~/Library/LaunchAgents/org.other.plist launchAgent sized ticked exact readable "
                            "label=org.other user"_s};
        // "/Applications/Foo.app2" starts with the text of the bundle's path. The comparison must
        // end at a slash, or this agent would be taken for Foo's.
        QTest::newRow("another application's agent")
            << example
            << QVariantMap {{u"~/Library/LaunchAgents/org.other.plist"_s,
                             agent(u"org.other"_s, u"/Applications/Foo.app2/agent"_s)}}
            << QStringList();
    }

    void searchesLaunchItems()
    {
        QFETCH(std::optional<QString>, identifier);
        QFETCH(QVariantMap, plists);
        QFETCH(QStringList, expected);
        for (auto it = plists.cbegin(); it != plists.cend(); ++it)
            QVERIFY(tree().plist(it.key(), *it));
        // The installed set holds the application's identifier in every row, even in the one where
        // the application itself has none.
        const auto found
            = RelatedFilesFinder::searchLaunchItems(application(u"Foo"_s, identifier), {u"com.example.app"_s});
        QCOMPARE(sorted(describeAll(found, tree())), sorted(expected));
    }

    void searchesByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");

        // Case, signs and a file ending don't hinder a match. The folder in Containers isn't
        // offered since this search covers Caches, Application Support and Logs, and the entry
        // with a leading dot is passed over as hidden.
        QTest::newRow("similar names in the three folders")
            << u"Foo Bar"_s
            << QStringList {u"~/Library/Caches/foo-bar/"_s,    u"~/Library/Application Support/FooBar.savedState/"_s,
                            u"~/Library/Logs/Foo Bar.log"_s,   u"~/Library/Caches/foobar2/"_s,
                            u"~/Library/Containers/foobar/"_s, u"~/Library/Caches/.foobar/"_s}
            << QStringList {nameMatch(u"~/Library/Caches/foo-bar"_s, u"caches"_s),
                            nameMatch(u"~/Library/Application Support/FooBar.savedState"_s, u"applicationSupport"_s),
                            nameMatch(u"~/Library/Logs/Foo Bar.log"_s, u"logs"_s),
                            // A name that begins with the application's: a variant, offered unticked.
                            nameMatch(u"~/Library/Caches/foobar2"_s, u"caches"_s)};
        // The digit is part of the name, so "foobar" is a different application. The reverse case
        // is in the row above, where "foobar2" is a variant of "Foo Bar".
        QTest::newRow("numbers count") << u"FooBar 2"_s
                                       << QStringList {u"~/Library/Caches/foobar2/"_s, u"~/Library/Caches/foobar/"_s}
                                       << QStringList {nameMatch(u"~/Library/Caches/foobar2"_s, u"caches"_s)};
        QTest::newRow("too short") << u"Go"_s << QStringList {u"~/Library/Caches/go/"_s, u"~/Library/Caches/Go/"_s}
                                   << QStringList();
        // The length is measured after normalising: "G.O. -" has six characters but comes down to
        // "go", which is below the limit of three.
        QTest::newRow("short once signs are dropped")
            << u"G.O. -"_s << QStringList {u"~/Library/Caches/go/"_s} << QStringList();
        // Each of these letters takes two UTF-16 units, so the length of the QString is 4 and
        // would pass the limit. Counted as characters there are two, which is too few.
        QTest::newRow("letters beyond the basic plane count once")
            << u"𝔸𝔹"_s << QStringList {u"~/Library/Caches/𝔸𝔹/"_s} << QStringList();
        QTest::newRow("three such letters are enough")
            << u"𝔸𝔹ℂ"_s << QStringList {u"~/Library/Caches/𝔸-𝔹-ℂ/"_s}
            << QStringList {nameMatch(u"~/Library/Caches/𝔸-𝔹-ℂ"_s, u"caches"_s)};
        // Case is folded beyond ASCII, so the capitals match, but accents count: "cafe-olmuhle" is
        // another name.
        QTest::newRow("letters of every script")
            << u"Café Ölmühle"_s
            << QStringList {u"~/Library/Caches/cafe-olmuhle/"_s, u"~/Library/Caches/CAFÉ.ÖLMÜHLE.cache/"_s}
            << QStringList {nameMatch(u"~/Library/Caches/CAFÉ.ÖLMÜHLE.cache"_s, u"caches"_s)};
    }

    void searchesByName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        QVERIFY(tree().build(entries));
        // The identifier plays no part in the outcome; no neighbours are passed, so nothing is
        // held back here.
        const auto found = RelatedFilesFinder::searchByName(application(name, u"com.example.app"_s));
        QCOMPARE(sorted(describeAll(found, tree())), sorted(expected));
    }

    void normalizesNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("spaces") << u"Foo Bar"_s << u"foobar"_s;
        QTest::newRow("dashes") << u"foo-bar"_s << u"foobar"_s;
        QTest::newRow("numbers") << u"FooBar 2"_s << u"foobar2"_s;
        QTest::newRow("signs") << u"A.B_C+D (E) ™ ©"_s << u"abcde"_s;
        // Digits of other scripts are kept as they are and not turned into 0 to 9.
        QTest::newRow("other scripts") << u"Ölmühle Ж 東京 ٣"_s << u"ölmühleж東京٣"_s;
        // The text must be walked by characters and not by UTF-16 units, since half of a surrogate
        // pair is neither letter nor digit. The fox is dropped, the letter and the digit stay.
        QTest::newRow("beyond the basic plane") << u"𝔸 🦊 𝟙"_s << u"𝔸𝟙"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void normalizesNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, normalized);
        QCOMPARE(RelatedFilesFinder::normalizedName(name), normalized);
    }

    // The rule is checked on the text alone; none of these paths is created. It holds when exactly
    // one name follows the folder, with "." components and a trailing slash ignored.
    void tellsDirectChildren_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("direct");
        QTest::newRow("child") << u"/L/Caches/com.example.app"_s << u"/L/Caches"_s << true;
        QTest::newRow("child with a slash") << u"/L/Caches/com.example.app/"_s << u"/L/Caches"_s << true;
        QTest::newRow("dot component") << u"/L/Caches/./x"_s << u"/L/Caches"_s << true;
        QTest::newRow("folder with a slash") << u"/L/Caches/x"_s << u"/L/Caches/"_s << true;
        QTest::newRow("grandchild") << u"/L/Caches/a/b"_s << u"/L/Caches"_s << false;
        QTest::newRow("parent") << u"/L/Caches/../x"_s << u"/L/Caches"_s << false;
        // By its text this path ends up in the folder, but if "a" were a link, ".." would lead
        // elsewhere. A parent component therefore rules a path out wherever it stands.
        QTest::newRow("back in through a parent") << u"/L/Caches/a/../b"_s << u"/L/Caches"_s << false;
        QTest::newRow("the folder itself") << u"/L/Caches/."_s << u"/L/Caches"_s << false;
        // The folder's path is a prefix of this text, so the comparison has to go by components.
        QTest::newRow("sibling folder") << u"/L/CachesX/y"_s << u"/L/Caches"_s << false;
        QTest::newRow("NUL") << u"/L/Caches/x"_s + QChar(u'\0') << u"/L/Caches"_s << false;
        // The root has no name of its own and so is nobody's child. The next row needs care as
        // well: the folder "/" already ends with the slash that is otherwise added.
        QTest::newRow("the root") << u"/"_s << u"/"_s << false;
        QTest::newRow("child of the root") << u"/x"_s << u"/"_s << true;
    }

    void tellsDirectChildren()
    {
        QFETCH(QString, item);
        QFETCH(QString, folder);
        QFETCH(bool, direct);
        QCOMPARE(RelatedFilesFinder::isDirectChild(item, folder), direct);
    }

    // Covers the two outcomes that can be produced as any user; refused access is tested through
    // the child process further down.
    void probesAccess()
    {
        QVERIFY(tree().build({u"~/file"_s, u"~/dead -> ~/missing"_s, u"~/link -> ~/file"_s}));
        using RelatedFilesFinder::accessState;
        QCOMPARE(accessState(tree().absolute(u"~/file"_s)), AccessState::accessible);
        QCOMPARE(accessState(tree().absolute(u"~/link"_s)), AccessState::accessible);
        // The probe follows links, so one that leads nowhere counts as missing although the link
        // itself exists.
        QCOMPARE(accessState(tree().absolute(u"~/dead"_s)), AccessState::missing);
        QCOMPARE(accessState(tree().absolute(u"~/missing"_s)), AccessState::missing);
        // The system reports a different error when a parent is a file and not a folder; to the
        // finder this is just as missing.
        QCOMPARE(accessState(tree().absolute(u"~/file/below"_s)), AccessState::missing);
        QCOMPARE(accessState(QString()), AccessState::missing);
        // Cut at the NUL, the path would name the existing file and be reported as accessible.
        QCOMPARE(accessState(tree().absolute(u"~/file"_s) + QChar(u'\0') + u"x"_s), AccessState::missing);
    }

    void listsTheLocations()
    {
        // The user's table is built from the Library path passed in, so it can be checked with a
        // path that doesn't exist here.
        const auto user = RelatedFilesFinder::userLocations(u"/Users/a/Library"_s);
        QStringList described;
        for (const auto &location : user)
            described.append(u"%1 %2 %3"_s.arg(location.base, caseName(location.kind), location.suffix));
        // Most locations have no ending, which leaves the space at the end of their texts. The
        // order matters, since the search goes through the table from first to last and its
        // results keep that order.
        QCOMPARE(
            described,
            (QStringList {u"/Users/a/Library/Application Support applicationSupport "_s,
                          u"/Users/a/Library/Caches caches "_s, u"/Users/a/Library/Preferences preferences .plist"_s,
                          u"/Users/a/Library/Saved Application State savedApplicationState .savedState"_s,
                          u"/Users/a/Library/Containers container "_s, u"/Users/a/Library/WebKit webKit "_s,
                          u"/Users/a/Library/HTTPStorages httpStorages "_s, u"/Users/a/Library/Logs logs "_s,
                          u"/Users/a/Library/Cookies cookies .binarycookies"_s,
                          u"/Users/a/Library/Application Scripts applicationScripts "_s}));
        described.clear();
        for (const auto &location : RelatedFilesFinder::systemLocations())
            described.append(u"%1 %2 %3"_s.arg(location.base, caseName(location.kind), location.suffix));
        const QString root = tree().root();
        QCOMPARE(described,
                 (QStringList {root + u"/Library/Application Support applicationSupport "_s,
                               root + u"/Library/Caches caches "_s, root + u"/Library/Preferences preferences .plist"_s,
                               root + u"/Library/Logs logs "_s,
                               root + u"/Library/PrivilegedHelperTools privilegedHelper "_s}));
        // The table is built once, but the platform root is the one in force when it is read.
        platform::ServiceOverride<platform::Locations> other(
            std::make_unique<platform::FixedLocations>(u"/"_s, tree().home()));
        // With "/" as the root the result must begin with a single slash. It also shows that the
        // root in force now is used, not the one from the call above.
        QCOMPARE(RelatedFilesFinder::systemLocations().first().base, u"/Library/Application Support"_s);
    }

    void joinsTheSearchesInOrder()
    {
        // "example" is its own exact candidate and the application's normalised name as well.
        QVERIFY(tree().build({u"~/Library/Application Support/example/"_s, u"~/Library/Caches/example/"_s,
                              u"~/Library/Logs/Example.log"_s, u"~/Library/Caches/EXAMPLE.cache/"_s}));
        // An identifier without a dot is weak evidence, so this agent is expected unticked and
        // fuzzy, although label and file name both equal it.
        QVERIFY(tree().plist(u"~/Library/LaunchAgents/example.plist"_s, agent(u"example"_s)));
        const QList<RelatedFile> found = test::await(RelatedFilesFinder::find(application(u"Example"_s, u"example"_s)));
        QStringList paths;
        for (const auto &item : found)
            paths.append(describe(item, tree().home(), tree().root()));
        // "Caches/example" is matched by the identifier and by the name but appears once, with the
        // ticked record of the library search, which comes first. The order in this part is fixed.
        QCOMPARE(paths.mid(0, 3),
                 (QStringList {readable(u"~/Library/Application Support/example"_s, u"applicationSupport"_s),
                               readable(u"~/Library/Caches/example"_s, u"caches"_s),
                               u"~/Library/LaunchAgents/example.plist launchAgent sized unticked fuzzy readable "
                               "label=example user"_s}));
        // The rest comes from the name search, which follows the order the folders are listed in,
        // so these two are compared sorted.
        QCOMPARE(sorted(paths.mid(3)),
                 sorted({nameMatch(u"~/Library/Caches/EXAMPLE.cache"_s, u"caches"_s),
                         nameMatch(u"~/Library/Logs/Example.log"_s, u"logs"_s)}));
    }

    // Forces the least convenient order of completion: A, the library search, and B, the launch
    // items, wait until C, the name search, is done. The joined result must still come as A, B, C.
    void joinsInOrderWhenTheNameSearchEndsFirst()
    {
        QVERIFY(tree().build({u"~/Library/Caches/com.example.app/"_s, u"~/Library/Caches/foo/"_s}));
        QVERIFY(tree().plist(u"~/Library/LaunchAgents/com.example.app.agent.plist"_s, agent(u"agent"_s)));

        // A and B are held until C has returned; had find() not started C before awaiting A, they
        // would wait out the semaphore's limit and say so.
        QSemaphore nameSearchDone;
        // Filled from the worker threads, as are the two lists below; every write goes through the
        // one lock. The test reads them without it, after find() has completed.
        QStringList finished;
        QMutex finishedLock;
        auto note = [&](const QString &search) {
            QMutexLocker locker(&finishedLock);
            finished.append(search);
        };
        // The wait ends after 20 seconds, so a find() that runs its searches one after another
        // leads to a failed comparison and not to a hang. The additional entry in the list is what
        // makes it fail.
        auto holdBack = [&](const QString &search) {
            if (!nameSearchDone.tryAcquire(1, 20000))
                note(search + u" was not overlapped"_s);
        };
        // Taken here, on the thread of the test, because inside the searches the same call returns
        // the worker's.
        Qt::HANDLE mainThread = QThread::currentThreadId();
        QList<Qt::HANDLE> threads;
        QList<QThread::Priority> priorities;
        auto record = [&] {
            QMutexLocker locker(&finishedLock);
            threads.append(QThread::currentThreadId());
            priorities.append(QThread::currentThread()->priority());
        };

        // Starts from the real searches and replaces all four steps with wrappers that keep track
        // of threads and order. The wrappers refer to local variables, so find() has to finish
        // within this method, which the await below ensures.
        RelatedFilesFinder::Searches searches = RelatedFilesFinder::Searches::standard();
        searches.installedIdentifiers = [&] {
            record();
            // Each identifier leads to the paths of the bundles that carry it. Here it is the
            // searched application alone, so nothing is shared or held back.
            return QHash<QString, QStringList> {{u"com.example.app"_s, {fooBundle}}};
        };
        searches.library = [&](const InstalledApp &app, const QSet<QString> &installed, const InstalledNeighbours &) {
            record();
            holdBack(u"A"_s);
            auto result = RelatedFilesFinder::searchLibrary(app, installed);
            // Noted after the real search has returned, so the list shows the order of finishing
            // and not of starting.
            note(u"A"_s);
            return result;
        };
        searches.launchItems
            = [&](const InstalledApp &app, const QSet<QString> &installed, const InstalledNeighbours &) {
                  record();
                  holdBack(u"B"_s);
                  auto result = RelatedFilesFinder::searchLaunchItems(app, installed);
                  note(u"B"_s);
                  return result;
              };
        searches.byName = [&](const InstalledApp &app, const InstalledNeighbours &) {
            record();
            auto result = RelatedFilesFinder::searchByName(app);
            note(u"C"_s);
            // One permit for A and one for B. The note comes before the release; the other way
            // round, A could be entered first and the check for "C" at the front would fail now
            // and then.
            nameSearchDone.release(2);
            return result;
        };

        const QList<RelatedFile> found
            = test::await(RelatedFilesFinder::find(application(u"Foo"_s, u"com.example.app"_s), searches));
        QCOMPARE(finished.first(), u"C"_s);
        QCOMPARE(sorted(finished), (QStringList {u"A"_s, u"B"_s, u"C"_s}));
        QStringList paths;
        for (const auto &item : found)
            paths.append(item.path.mid(tree().home().size()));
        // Although C finished first, its item stands last.
        QCOMPARE(paths,
                 (QStringList {u"/Library/Caches/com.example.app"_s,
                               u"/Library/LaunchAgents/com.example.app.agent.plist"_s, u"/Library/Caches/foo"_s}));

        // Nothing ran on the calling thread; the name search ran at the lower priority.
        QCOMPARE(threads.size(), 4);
        // The handles are counted per step and may repeat, since a pool can use a thread again;
        // what matters is that the caller's isn't among them.
        QVERIFY(!threads.contains(mainThread));
        QCOMPARE(priorities.count(QThread::LowPriority), 1);
        QCOMPARE(priorities.count(QThread::NormalPriority), 3);
    }

    // Runs find() with its standard steps, so the installed applications are read from the bundles
    // in the tree. The helper's folder must be left out because of its Info.plist alone.
    void findUsesTheInstalledApplications()
    {
        QVERIFY(
            tree().build({u"~/Library/Caches/com.example.app.helper/"_s, u"~/Library/Caches/com.example.app.data/"_s}));
        QVERIFY(tree().plist(u"/Applications/Foo.app/Contents/Info.plist"_s,
                             QVariantMap {{u"CFBundleIdentifier"_s, u"com.example.app"_s}}));
        // Written in capitals on purpose: the folder on disk is in lower case, and the helper must
        // still be recognised as its owner.
        QVERIFY(tree().plist(u"/Applications/Helper.app/Contents/Info.plist"_s,
                             QVariantMap {{u"CFBundleIdentifier"_s, u"COM.Example.App.Helper"_s}}));
        // Here the application has the path it really has in the tree, so that find() can
        // recognise its own bundle among the installed ones.
        const QString bundle = tree().absolute(u"/Applications/Foo.app"_s);
        const QList<RelatedFile> found
            = test::await(RelatedFilesFinder::find(application(u"Foo"_s, u"com.example.app"_s, bundle)));
        QCOMPARE(describeAll(found, tree()),
                 QStringList {readable(u"~/Library/Caches/com.example.app.data"_s, u"caches"_s)});
    }

    // When two different bundles carry one identifier, system items can't be attributed to either.
    // They are still offered, but unticked and marked as shared. The user's own cache stays ticked
    // in all rows.
    void holdsBackSystemItemsOfASharedIdentifier_data()
    {
        QTest::addColumn<QStringList>("bundles"); // installed bundles carrying com.example.security
        QTest::addColumn<QString>("app");
        QTest::addColumn<QStringList>("expected");

        const QString product = u"/Applications/Security.app"_s;
        const QString claim = u"~/Applications/Evil.app"_s;
        const QString daemon = u"/Library/LaunchDaemons/com.example.security.daemon.plist"_s;
        const QString support = u"/Library/Application Support/com.example.security"_s;
        const QString cache = u"~/Library/Caches/com.example.security"_s;
        const QStringList ticked {readable(cache, u"caches"_s), readable(support, u"applicationSupport"_s, true),
                                  daemon + u" launchDaemon sized ticked exact readable label=none admin"_s};
        // Compared with the list above, only the two items that need admin change. Their grade
        // stays exact, because the match is as good as before and just the owner is in doubt.
        const QStringList heldBack {
            readable(cache, u"caches"_s),
            support + u" applicationSupport sized unticked exact readable label=none admin shared"_s,
            daemon + u" launchDaemon sized unticked exact readable label=none admin shared"_s};

        QTest::newRow("a user's bundle claiming an installed product's identifier")
            << QStringList {product, claim} << claim << heldBack;
        QTest::newRow("the product itself while the claim is installed")
            << QStringList {product, claim} << product << heldBack;
        // The searched bundle lies outside the application folders and so isn't among the
        // installed ones. The installed product alone is enough to make the identifier shared.
        QTest::newRow("a dropped bundle claiming an installed identifier")
            << QStringList {product} << u"~/Downloads/Evil.app"_s << heldBack;
        QTest::newRow("a bundle alone with its identifier") << QStringList {product} << product << ticked;
        // A link is a second path to the same bundle and not a second owner, so the paths must be
        // compared after links are resolved.
        QTest::newRow("the same bundle reached through a link")
            << QStringList {product} << u"/Applications/Link.app"_s << ticked;
    }

    void holdsBackSystemItemsOfASharedIdentifier()
    {
        QFETCH(QStringList, bundles);
        QFETCH(QString, app);
        QFETCH(QStringList, expected);
        const QVariantMap info {{u"CFBundleIdentifier"_s, u"com.example.security"_s}};
        for (const QString &bundle : bundles)
            QVERIFY(tree().plist(bundle + u"/Contents/Info.plist"_s, info));
        const QString link = u"/Applications/Link.app"_s;
        // A searched bundle that isn't in the installed list still needs its Info.plist on disk.
        // The link is excepted, since it shows the product's.
        if (!bundles.contains(app) && app != link)
            QVERIFY(tree().plist(app + u"/Contents/Info.plist"_s, info));
        QVERIFY(tree().build(
            {u"/Library/Application Support/com.example.security/"_s, u"~/Library/Caches/com.example.security/"_s}));
        // Made in every row, so the one for a bundle alone also checks that a link beside it
        // doesn't count as another owner. Security.app exists by now, as each row installs it.
        QVERIFY(QFile::link(tree().absolute(u"/Applications/Security.app"_s), tree().absolute(link)));
        QVERIFY(tree().plist(u"/Library/LaunchDaemons/com.example.security.daemon.plist"_s,
                             agent(u"com.example.security.daemon"_s)));

        const QList<RelatedFile> found = test::await(
            RelatedFilesFinder::find(application(u"Security"_s, u"com.example.security"_s, tree().absolute(app))));
        QStringList described;
        for (const RelatedFile &item : found)
            described.append(describe(item, tree().home(), tree().root())
                             + (item.isIdentifierShared ? u" shared"_s : QString()));
        // Compared unsorted: the user's library first, then the system's, then the launch items.
        QCOMPARE(described, expected);
    }

    // Modes don't hold back a privileged user, so the search runs as another one in a child
    // process. The tree is built completely first, then closed, searched, and opened again.
    void reportsRefusedItemsAsRestricted()
    {
        QVERIFY(tree().build(
            {u"~/Library/Containers/com.example.app/"_s, u"~/Library/Containers/com.example.app.x/"_s,
             u"/Library/Caches/com.example.app/"_s, u"~/Library/Group Containers/group.com.example.app/"_s,
             u"~/Library/Preferences/ByHost/com.example.app.1.plist"_s, u"~/Library/Caches/com.example.app/"_s,
             u"~/Library/Caches/com.example.app.sealed/inner"_s, u"~/Library/Caches/foo/"_s,
             u"~/Library/Logs/Foo.log"_s, u"~/Library/Application Support/foo/"_s}));
        QVERIFY(tree().plist(u"~/Library/LaunchAgents/com.example.app.agent.plist"_s, agent(u"agent"_s)));
        QVERIFY(tree().plist(u"~/Library/LaunchAgents/com.example.app.sealed.plist"_s, agent(u"sealed"_s)));
        // The temporary folder belongs to its creator alone. The child must be able to pass
        // through it to reach these folders, or everything would be refused and the test would
        // prove nothing.
        for (const QString &folder : {u"~/Library/Caches"_s, u"~/Library/LaunchAgents"_s, u"~/Library/Logs"_s,
                                      u"~/Library/Preferences"_s, u"/Library/Caches"_s})
            QVERIFY(test::makeTraversableForEveryone(tree().absolute(folder)));
        // Listable but not searchable: the names are there, their status is refused.
        const QStringList namesOnly {u"~/Library/Containers"_s, u"~/Library/Group Containers"_s,
                                     u"~/Library/Preferences/ByHost"_s};
        // Neither listable nor searchable.
        const QStringList sealed {u"/Library/Caches"_s, u"~/Library/Application Support"_s,
                                  u"~/Library/Caches/com.example.app.sealed"_s,
                                  u"~/Library/LaunchAgents/com.example.app.sealed.plist"_s};
        // Reading a folder gives its names, the execute bit gives access to what they stand for.
        // With 0444 the finder sees the entries but can't ask for their status.
        for (const QString &path : namesOnly)
            QVERIFY(tree().setMode(path, 0444));
        for (const QString &path : sealed)
            QVERIFY(tree().setMode(path, 0));

        // The child builds its locations from these two variables; the override set in init()
        // exists in this process only.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, tree().home());
        environment.insert(u"KESTRUNE_ROOT"_s, tree().root());
        const test::ChildResult child = test::runUnprivileged(u"findAsUnprivileged"_s, {}, environment);
        // Done before the child's result is checked, because a failed check leaves the method at
        // once and the closed folders could then keep the temporary folder from being removed.
        for (const QString &path : namesOnly + sealed)
            QVERIFY(tree().setMode(path, 0755));
        QVERIFY2(child.exitCode == 0, child.errors.constData());

        // A refused item has no size and no tick, as nothing about it could be confirmed; the
        // grade still tells how well its name fits.
        auto restricted = [](const QString &path, const QString &kind, const QString &grade = u"exact"_s,
                             const QString &rights = u"user"_s) {
            return u"%1 %2 nosize unticked %3 restricted label=none %4"_s.arg(path, kind, grade, rights);
        };
        // The last line ends with a line break, which would otherwise add an empty entry to the
        // list.
        const QStringList lines = QString::fromUtf8(child.output).split(u'\n', Qt::SkipEmptyParts);
        // The order is that of the joined searches. The folder "com.example.app.sealed" counts as
        // readable, since its own status can be had even if its contents can't. Left out are the
        // launch plist with mode 0, the per-host file, and "foo" in Application Support, whose
        // folder can't be listed.
        QCOMPARE(
            lines,
            (QStringList {
                // A refused folder refuses the status of a name that is not there too.
                restricted(u"~/Library/Application Support/com.example.app"_s, u"applicationSupport"_s),
                readable(u"~/Library/Caches/com.example.app"_s, u"caches"_s),
                readable(u"~/Library/Caches/com.example.app.sealed"_s, u"caches"_s),
                restricted(u"~/Library/Containers/com.example.app"_s, u"container"_s),
                restricted(u"~/Library/Containers/com.example.app.x"_s, u"container"_s),
                restricted(u"/Library/Caches/com.example.app"_s, u"caches"_s, u"exact"_s, u"admin"_s),
                restricted(u"~/Library/Group Containers/group.com.example.app"_s, u"groupContainer"_s, u"fuzzy"_s),
                u"~/Library/LaunchAgents/com.example.app.agent.plist launchAgent sized ticked exact "
                "readable label=agent user"_s,
                nameMatch(u"~/Library/Caches/foo"_s, u"caches"_s), nameMatch(u"~/Library/Logs/Foo.log"_s, u"logs"_s)}));
    }
};

KESTRUNE_TEST_MAIN(RelatedFilesFinderTest)
#include "tst_relatedfilesfinder.moc"
