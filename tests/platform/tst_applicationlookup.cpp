/*
 * Checks how IndexedApplicationLookup builds, trusts and refreshes its index of bundle
 * identifiers, using small trees in a temporary folder that FixedLocations presents as root and
 * home. Walks and reuse are told apart through walkCount(), infoPlistReadCount() and whether
 * answerFromMemory() has an answer. Time is part of the setup: the constructor's interval sets how
 * long the index goes unchecked, and tests that expect reuse let the tree settle between writing
 * it and the first lookup.
 */
#include "platform/applicationlookup.h"

#include "platform/locations.h"
#include "platform/pathstamp.h"
#include "support/testmain.h"
#include "support/treebuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace kestrune;
using namespace std::chrono_literals;

class ApplicationLookupTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Its paths lie inside m_dir, so it is declared after it and destroyed first.
    std::unique_ptr<platform::ServiceOverride<platform::Locations>> m_locations;

    test::TreeBuilder root() const { return test::TreeBuilder(m_dir->path() + u"/root"_s); }
    test::TreeBuilder home() const { return test::TreeBuilder(m_dir->path() + u"/home"_s); }

    // The identifier is the one key given for Info.plist. Used on a bundle that exists already, it
    // writes the file anew, which the tests use to imitate an update or the end of a copy.
    static bool makeBundle(const test::TreeBuilder &tree, const QString &relative, const QString &identifier)
    {
        return tree.makeBundle(relative, {{u"CFBundleIdentifier"_s, identifier}});
    }

    // File times of a fresh tree are too close to the walk to be trusted; past that, the index is
    // reused until something changes.
    static void letTheTreeSettle() { QThread::msleep(250); }

private Q_SLOTS:
    // Runs before every data row too, so each row starts with an empty tree and no earlier index.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_locations = std::make_unique<platform::ServiceOverride<platform::Locations>>(
            std::make_unique<platform::FixedLocations>(root().root(), home().root()));
    }

    void cleanup()
    {
        m_locations.reset();
        m_dir.reset();
    }

    void searchedFoldersInOrder()
    {
        // The order decides which bundle wins when two share an identifier: the shared
        // Applications folder, then the user's, then the system's.
        QCOMPARE(platform::IndexedApplicationLookup::searchedFolders(),
                 (QStringList {root().path(u"Applications"_s), home().path(u"Applications"_s),
                               root().path(u"System/Applications"_s)}));
    }

    // All rows query the same tree, which the test builds anew for each. A row that expects
    // nothing therefore also shows that the bundles around it do not leak into the answer.
    void findsBundlesWhereverTheFoldersHoldThem_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("expected"); // relative to the temporary folder; empty: nothing

        QTest::newRow("top level") << u"com.example.top"_s << u"root/Applications/Top.app"_s;
        QTest::newRow("any case") << u"COM.Example.TOP"_s << u"root/Applications/Top.app"_s;
        QTest::newRow("deep") << u"com.example.deep"_s << u"root/Applications/a/b/c/d/e/Deep.app"_s;
        QTest::newRow("user's folder") << u"com.example.user"_s << u"home/Applications/Tools/User.app"_s;
        QTest::newRow("system") << u"com.apple.calculator"_s << u"root/System/Applications/Calculator.app"_s;
        // The two copies lie in the root's and the home's Applications folder, and their
        // identifiers differ only in case, so they still count as the same.
        QTest::newRow("the first of two wins") << u"com.example.twice"_s << u"root/Applications/Twice.app"_s;
        // The answer is the path of the link, not of the bundle it leads to. A link to an ordinary
        // folder, as in a later row, is not followed.
        QTest::newRow("a link named like a bundle") << u"com.example.linked"_s << u"root/Applications/Linked.app"_s;
        // The helper does exist on disk, but the walk is expected to stop at a bundle and not look
        // for others inside it.
        QTest::newRow("inside another bundle") << u"com.example.top.helper"_s << QString();
        QTest::newRow("hidden") << u"com.example.hidden"_s << QString();
        QTest::newRow("behind a link to a folder") << u"com.example.outside"_s << QString();
        QTest::newRow("deeper than any arrangement") << u"com.example.abyss"_s << QString();
        QTest::newRow("not a bundle name") << u"com.example.upper"_s << QString();
        QTest::newRow("a broken Info.plist") << u"com.example.broken"_s << QString();
        QTest::newRow("unknown") << u"com.example.unknown"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void findsBundlesWhereverTheFoldersHoldThem()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, expected);

        QVERIFY(makeBundle(root(), u"Applications/Top.app"_s, u"com.example.top"_s));
        QVERIFY(makeBundle(root(), u"Applications/Top.app/Contents/Helpers/Helper.app"_s, u"com.example.top.helper"_s));
        QVERIFY(makeBundle(root(), u"Applications/a/b/c/d/e/Deep.app"_s, u"com.example.deep"_s));
        QVERIFY(makeBundle(home(), u"Applications/Tools/User.app"_s, u"com.example.user"_s));
        QVERIFY(makeBundle(root(), u"System/Applications/Calculator.app"_s, u"com.apple.calculator"_s));
        QVERIFY(makeBundle(root(), u"Applications/Twice.app"_s, u"com.example.twice"_s));
        QVERIFY(makeBundle(home(), u"Applications/Twice.app"_s, u"com.example.Twice"_s));
        QVERIFY(makeBundle(root(), u"Applications/.Hidden.app"_s, u"com.example.hidden"_s));
        QVERIFY(makeBundle(root(), u"Applications/X.APP"_s, u"com.example.upper"_s));
        // Cut off in the middle of the XML. It must yield no identifier and must not keep the
        // other bundles from being indexed.
        QVERIFY(root().writeFile(u"Applications/Broken.app/Contents/Info.plist"_s, "<plist><dict><key>"));
        // Elsewhere is not among the searched folders, so what lies in it can be reached only
        // through the links made below.
        QVERIFY(makeBundle(root(), u"Elsewhere/Outside.app"_s, u"com.example.outside"_s));
        QVERIFY(makeBundle(root(), u"Elsewhere/Linked.app"_s, u"com.example.linked"_s));
        QVERIFY(root().symlink(u"Applications/Outside"_s, root().path(u"Elsewhere"_s)));
        QVERIFY(root().symlink(u"Applications/Linked.app"_s, root().path(u"Elsewhere/Linked.app"_s)));
        // A loop of links, and a bundle below the deepest folder that is listed.
        QVERIFY(root().symlink(u"Applications/a/loop"_s, root().path(u"Applications"_s)));
        QString abyss = u"Applications"_s;
        // The loop includes the limit itself, so it adds one folder more than the maximum: with a
        // limit of 2 the path would be Applications/level/level/level.
        for (int depth = 0; depth <= platform::IndexedApplicationLookup::maxFolderDepth; ++depth)
            abyss += u"/level"_s;
        QVERIFY(makeBundle(root(), abyss + u"/Abyss.app"_s, u"com.example.abyss"_s));

        platform::IndexedApplicationLookup lookup;
        const std::optional<QString> found = lookup.urlForApplication(identifier);
        // Nothing found and nothing expected both become an empty string. The temporary folder is
        // prefixed only to a real expectation, as otherwise the empty one would turn into a path.
        QCOMPARE(found.value_or(QString()), expected.isEmpty() ? QString() : m_dir->path() + u'/' + expected);
        // Answered from memory while the index is trusted: the same answer.
        const std::optional<platform::ApplicationLookup::Answer> fromMemory = lookup.answerFromMemory(identifier);
        // There are two levels of absence here: no answer at all means that memory cannot tell,
        // while an answer without a bundle means that the index knows of none. After a lookup
        // there must be an answer, even for an unknown identifier.
        QVERIFY(fromMemory);
        QCOMPARE(fromMemory->bundle, found);
    }

    void answersFromMemoryOnlyWhileTheIndexIsTrusted()
    {
        QVERIFY(makeBundle(root(), u"Applications/Top.app"_s, u"com.example.top"_s));
        platform::IndexedApplicationLookup lookup(300ms);
        QVERIFY(!lookup.answerFromMemory(u"com.example.top"_s)); // nothing walked yet
        QVERIFY(lookup.urlForApplication(u"com.example.top"_s));
        QVERIFY(lookup.answerFromMemory(u"com.example.top"_s));
        // Outlasts the 300 ms interval, so the index is still there but no longer trusted
        // unchecked.
        QThread::msleep(350);
        QVERIFY(!lookup.answerFromMemory(u"com.example.top"_s)); // the check is due: only a lookup makes it
        // Neither of the failed questions to memory may have started a walk.
        QCOMPARE(lookup.walkCount(), 1);

        // With an interval of zero the trust has run out as soon as the lookup returns, so memory
        // never answers.
        platform::IndexedApplicationLookup checkingEach(0ms);
        QVERIFY(checkingEach.urlForApplication(u"com.example.top"_s));
        QVERIFY(!checkingEach.answerFromMemory(u"com.example.top"_s));
    }

    void offeredIdentifiersAreTakenOnlyFromUnchangedBundles_data()
    {
        QTest::addColumn<QString>("change"); // what happens after the offered identifiers were read
        QTest::addColumn<QString>("expected"); // the identifier the index then holds for the bundle

        QTest::newRow("nothing") << QString() << u"com.example.offered"_s;
        // The identifier written is the same as before, so the rewrite itself, not a difference in
        // content, has to make the offer void.
        QTest::newRow("Info.plist rewritten") << u"rewrite"_s << u"com.example.app"_s;
        // The replacement was written before the offer's reading time and is only renamed into
        // place. The age of the contents of its Info.plist cannot give the swap away.
        QTest::newRow("bundle replaced") << u"bundle"_s << u"com.example.replacement"_s;
        QTest::newRow("folder on the way replaced") << u"folder"_s << u"com.example.replacement"_s;
    }

    void offeredIdentifiersAreTakenOnlyFromUnchangedBundles()
    {
        QFETCH(QString, change);
        QFETCH(QString, expected);

        const QString bundle = u"Applications/Group/App.app"_s;
        QVERIFY(makeBundle(root(), bundle, u"com.example.app"_s));
        QVERIFY(makeBundle(root(), u"Staging/App.app"_s, u"com.example.replacement"_s));
        QVERIFY(makeBundle(root(), u"Staging/Group/App.app"_s, u"com.example.replacement"_s));
        // Puts a clear gap between building the bundles and the reading time taken next, so that
        // in the unchanged case the files count as older than the offer.
        letTheTreeSettle();
        // The offer names another identifier than the file holds, so that the answers tell whether it was taken.
        const qint64 readSince = platform::wallClockNanoseconds();
        if (change == u"rewrite"_s) {
            QVERIFY(makeBundle(root(), bundle, u"com.example.app"_s));
        } else if (change == u"bundle"_s) {
            // The old bundle has to go first, because QDir::rename() fails when the target exists.
            QVERIFY(QDir(root().path(bundle)).removeRecursively());
            QVERIFY(QDir().rename(root().path(u"Staging/App.app"_s), root().path(bundle)));
        } else if (change == u"folder"_s) {
            QVERIFY(QDir(root().path(u"Applications/Group"_s)).removeRecursively());
            QVERIFY(QDir().rename(root().path(u"Staging/Group"_s), root().path(u"Applications/Group"_s)));
        }

        platform::IndexedApplicationLookup lookup;
        // Offered before the first lookup, since that is when the walk decides whether to read
        // each Info.plist or take the offered identifier.
        lookup.offerReadIdentifiers({readSince, {{root().path(bundle), u"com.example.offered"_s}}});
        QCOMPARE(lookup.urlForApplication(expected), std::optional<QString>(root().path(bundle)));
        // An accepted offer spares the read, so the count stays 0; a rejected one costs exactly
        // one read. The bundles left in Staging lie outside the searched folders and add nothing.
        QCOMPARE(lookup.infoPlistReadCount(), change.isEmpty() ? 0 : 1);
        for (const QString &other : {u"com.example.offered"_s, u"com.example.app"_s, u"com.example.replacement"_s}) {
            // The bundle may be known by one identifier only. Finding it under another would mean
            // that the offer and the file's content had both been indexed.
            if (other != expected)
                QVERIFY2(!lookup.urlForApplication(other), qPrintable(other));
        }
    }

    void missingAndUnreadableFoldersGiveNothing()
    {
        // A plain file takes the place of one searched folder, and the other two do not exist, so
        // both cases are met in one lookup.
        QVERIFY(root().writeFile(u"Applications"_s, "not a folder"));
        platform::IndexedApplicationLookup lookup;
        QVERIFY(!lookup.urlForApplication(u"com.example.app"_s));
    }

    void oneWalkServesManyLookupsUntilAFolderChanges()
    {
        // Ten bundles in each of five folders: number 13, for instance, becomes Group3/App13.app
        // with the identifier com.example.app13.
        for (int i = 0; i < 50; ++i)
            QVERIFY(makeBundle(root(), u"Applications/Group%1/App%2.app"_s.arg(i % 5).arg(i),
                               u"com.example.app%1"_s.arg(i)));
        letTheTreeSettle();
        // Checked before every answer.
        platform::IndexedApplicationLookup lookup(0ms);
        // Numbers 50 to 199 do not exist. Those 150 misses must come from the index as well; a
        // walk for each miss would show in the count below.
        for (int i = 0; i < 200; ++i)
            QCOMPARE(lookup.urlForApplication(u"com.example.app%1"_s.arg(i)).has_value(), i < 50);
        QCOMPARE(lookup.walkCount(), 1);

        // Installed while the program runs: in a folder already known, and in one that is new.
        QVERIFY(makeBundle(root(), u"Applications/Group3/Late.app"_s, u"com.example.late"_s));
        // Asked without a pause after the install: with an interval of zero, the check before the
        // answer has to notice the change in Group3 and walk once more.
        QCOMPARE(lookup.urlForApplication(u"com.example.late"_s),
                 std::optional<QString>(root().path(u"Applications/Group3/Late.app"_s)));
        QCOMPARE(lookup.walkCount(), 2);
        letTheTreeSettle();
        // The user's Applications folder did not exist during the earlier walks, so its appearance
        // has to count as a change too.
        QVERIFY(makeBundle(home(), u"Applications/New.app"_s, u"com.example.new"_s));
        QVERIFY(lookup.urlForApplication(u"com.example.new"_s));
        letTheTreeSettle();
        // Removal has to be noticed like an install, or the lookup would return a path that no
        // longer exists.
        QVERIFY(QDir(root().path(u"Applications/Group3/Late.app"_s)).removeRecursively());
        QVERIFY(!lookup.urlForApplication(u"com.example.late"_s));
    }

    void theFoldersAreCheckedOncePerTrustInterval()
    {
        QVERIFY(makeBundle(root(), u"Applications/First.app"_s, u"com.example.first"_s));
        letTheTreeSettle();
        platform::IndexedApplicationLookup lookup(300ms);
        QVERIFY(lookup.urlForApplication(u"com.example.first"_s));
        QVERIFY(makeBundle(root(), u"Applications/Second.app"_s, u"com.example.second"_s));
        // The bundle is on disk, but the interval begun by the first lookup is still running, so
        // the index answers without a check and does not know it yet.
        QVERIFY(!lookup.urlForApplication(u"com.example.second"_s));
        QThread::msleep(350);
        // With 350 ms gone, the check is due and finds the changed folder, which leads to the
        // second walk.
        QVERIFY(lookup.urlForApplication(u"com.example.second"_s));
        QCOMPARE(lookup.walkCount(), 2);
    }

    void aBundleStillBeingCopiedIsFoundOnceItsInfoPlistArrives()
    {
        // A bundle folder with no Info.plist yet, as in the middle of a copy.
        QVERIFY(root().makeFolder(u"Applications/Copying.app/Contents/MacOS"_s));
        letTheTreeSettle();
        platform::IndexedApplicationLookup lookup(0ms);
        QVERIFY(!lookup.urlForApplication(u"com.example.copying"_s));
        // Asked twice on purpose: a bundle without an identifier must be remembered as such, not
        // cause a new walk on every lookup.
        QVERIFY(!lookup.urlForApplication(u"com.example.copying"_s));
        QCOMPARE(lookup.walkCount(), 1);

        // Info.plist arrives inside Contents, which does not change the listing of Applications.
        // Watching the searched folder alone would miss it.
        QVERIFY(makeBundle(root(), u"Applications/Copying.app"_s, u"com.example.copying"_s));
        QVERIFY(lookup.urlForApplication(u"com.example.copying"_s));
    }
};

KESTRUNE_TEST_MAIN(ApplicationLookupTest)

#include "tst_applicationlookup.moc"
