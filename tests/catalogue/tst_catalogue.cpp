/*
 * Lays out temporary application folders, redirects the platform services to them, and checks both
 * the scan that finds bundles and the list model built on it. Scan tests compare names and paths
 * after sorting, with depth, links, permissions and the running program as the special cases.
 * Model tests mostly swap the real size measurement for a probe whose gate they open and close, so
 * that they can look at the list while measurements are pending. Such tests close the gate before
 * starting a refresh and open it before awaiting the result, as the refresh could not finish
 * otherwise. The permission test scans from an unprivileged child process.
 */
#include "catalogue/applistviewmodel.h"
#include "catalogue/catalogscan.h"
#include "catalogue/diskusage.h"
#include "platform/localeservice.h"
#include "platform/locations.h"
#include "platform/mainbundle.h"
#include "support/await.h"
#include "support/testmain.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace kestrune;

namespace {

// A Mac-layout tree: the platform root with /Applications, and a home folder.
class MacFixture final
{
public:
    // Members are initialised in declaration order: the temporary folder first, then the two trees
    // inside it, then the overrides that point the services at those trees. Destruction runs the
    // other way, so the overrides end before the folder is deleted. With no main bundle given, the
    // process counts as running outside a bundle.
    explicit MacFixture(std::optional<QString> mainBundle = std::nullopt, bool userApplications = true,
                        const QString &base = QDir::tempPath())
        : m_folder(base + u"/kestrune-catalogue-XXXXXX"_s)
        , root(m_folder.path() + u"/root"_s)
        , home(m_folder.path() + u"/home"_s)
        , m_locations(std::make_unique<platform::FixedLocations>(root.root(), home.root()))
        , m_mainBundle(std::make_unique<platform::FixedMainBundle>(std::move(mainBundle)))
    {
        root.makeFolder(u"Applications"_s);
        // An empty relative path creates just the home folder, which is how missingUserFolder gets
        // a home without Applications.
        home.makeFolder(userApplications ? u"Applications"_s : QString());
    }

    bool app(const QString &relative, const QString &name, const QString &identifier = {}) const
    {
        // The identifier's key is left out when the argument is empty. A test that needs the key
        // present with an empty value has to call makeBundle itself.
        QVariantMap info {{u"CFBundleName"_s, name}};
        if (!identifier.isEmpty())
            info.insert(u"CFBundleIdentifier"_s, identifier);
        return root.makeBundle(u"Applications/"_s + relative, info);
    }
    bool userApp(const QString &relative, const QString &name) const
    {
        return home.makeBundle(u"Applications/"_s + relative, QVariantMap {{u"CFBundleName"_s, name}});
    }
    QString rootPath(const QString &relative) const { return root.path(relative); }

private:
    // Declared ahead of the public trees because their paths derive from it; moving it down to the
    // other private members would break the constructor.
    QTemporaryDir m_folder;

public:
    test::TreeBuilder root;
    test::TreeBuilder home;

private:
    // Both overrides stay in force for the fixture's lifetime. A test may stack another override
    // on top, which then has to go out of scope before the fixture does.
    platform::ServiceOverride<platform::Locations> m_locations;
    platform::ServiceOverride<platform::MainBundle> m_mainBundle;
};

QStringList names(const QList<InstalledApp> &apps)
{
    QStringList result;
    for (const InstalledApp &app : apps)
        result.append(app.name);
    return result;
}

QStringList paths(const QList<InstalledApp> &apps)
{
    QStringList result;
    for (const InstalledApp &app : apps)
        result.append(app.path);
    return result;
}

// Stands in for the size measurement: records what runs and when, holds each measurement until the
// gate opens, and answers a fixed size.
class MeasurementProbe final
{
public:
    AppListViewModel::SizeMeasurement measurement()
    {
        // The lambda only forwards to a static coroutine, whose parameters are copied into its
        // frame. If the lambda were itself the coroutine, its captured pointer would be lost as
        // soon as the lambda object was destroyed. The probe must outlive the measurements it
        // starts.
        return [this](QString path) { return run(this, std::move(path)); };
    }

    int inFlight = 0;
    // The highest value inFlight has reached. Tests reset it by hand between refreshes.
    int mostInFlight = 0;
    QStringList started;
    int finished = 0;
    bool gateOpen = true;
    // Read when a measurement ends, not when it starts, so a change made while the gate is closed
    // applies to those already waiting.
    qint64 size = 4242;

private:
    static QCoro::Task<qint64> run(MeasurementProbe *probe, QString path)
    {
        probe->started.append(path);
        // The count goes up before the comparison, so the first measurement already records a
        // maximum of 1.
        probe->mostInFlight = std::max(probe->mostInFlight, ++probe->inFlight);
        // Sleeping at least once means a measurement cannot finish inside the call that started
        // it, even with the gate open. Others can therefore start meanwhile, and the overlap shows
        // up in mostInFlight. After that the gate is polled every millisecond.
        do {
            co_await QCoro::sleepFor(1ms);
        } while (!probe->gateOpen);
        --probe->inFlight;
        ++probe->finished;
        co_return probe->size;
    }
};

} // namespace

// Scans the catalogue as the unprivileged user sees it and prints one name per line.
KESTRUNE_TEST_SCENARIO(scanAsNobody)
{
    // The child is a separate process and does not share the parent's overrides, so both folder
    // paths arrive as arguments and are installed again here.
    const platform::ServiceOverride<platform::Locations> locations(
        std::make_unique<platform::FixedLocations>(arguments.value(0), arguments.value(1)));
    for (const InstalledApp &app : CatalogScan::scanInstalledApps())
        std::printf("%s\n", app.name.toUtf8().constData());
    return 0;
}

class CatalogueTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Bundles are expected down to two folders below Applications: A/B/Two.app is listed,
    // A/B/C/Three.app is not. The suffix is matched by case, so Upper.APP is an ordinary folder
    // whose Inner.app is found, while the bundle in Title.App lies three folders down and is
    // missed. Hidden entries are skipped, and so is anything inside a bundle, such as Nested.app.
    void findsBundlesToTheirDepth()
    {
        MacFixture mac;
        QVERIFY(mac.app(u"Direct.app"_s, u"Direct"_s));
        QVERIFY(mac.app(u"Utilities/Terminal.app"_s, u"Terminal"_s));
        QVERIFY(mac.app(u"A/B/Two.app"_s, u"Two"_s));
        QVERIFY(mac.app(u"A/B/C/Three.app"_s, u"Three"_s));
        QVERIFY(mac.app(u"Upper.APP/Inner.app"_s, u"Inner"_s));
        QVERIFY(mac.app(u"Title.App/Contents/MacOS/x.app"_s, u"Deep"_s));
        QVERIFY(mac.app(u".Hidden.app"_s, u"Hidden"_s));
        QVERIFY(mac.app(u"Utilities/.Secret/Secret.app"_s, u"Secret"_s));
        QVERIFY(mac.app(u"Outer.app"_s, u"Outer"_s));
        QVERIFY(mac.app(u"Outer.app/Contents/Applications/Nested.app"_s, u"Nested"_s));
        QVERIFY(mac.root.makeBundle(u"Elsewhere/Target.app"_s, QVariantMap {{u"CFBundleName"_s, u"Alias"_s}}));
        QVERIFY(mac.root.makeBundle(u"Elsewhere/Folder/Linked.app"_s, QVariantMap {{u"CFBundleName"_s, u"Linked"_s}}));
        // A link named like a bundle is listed, but a link to an ordinary folder is not entered,
        // so Linked is absent from the result below.
        QVERIFY(mac.root.symlink(u"Applications/Alias.app"_s, mac.rootPath(u"Elsewhere/Target.app"_s)));
        QVERIFY(mac.root.symlink(u"Applications/Linked Folder"_s, mac.rootPath(u"Elsewhere/Folder"_s)));
        // A plain file with the suffix is listed too. It has no property list to read, so its name
        // comes from the file name.
        QVERIFY(mac.root.writeFile(u"Applications/Plain.app"_s, "not a folder"));
        QVERIFY(mac.userApp(u"User.app"_s, u"User"_s));

        const QList<InstalledApp> apps = CatalogScan::scanInstalledApps();
        QCOMPARE(names(apps),
                 (QStringList {u"Alias"_s, u"Direct"_s, u"Inner"_s, u"Outer"_s, u"Plain"_s, u"Terminal"_s, u"Two"_s,
                               u"User"_s}));
        const QString applications = mac.rootPath(u"Applications"_s);
        QCOMPARE(apps.at(0).path, applications + u"/Alias.app"_s); // the link's path, as found
        QCOMPARE(apps.at(2).path, applications + u"/Upper.APP/Inner.app"_s);
        QCOMPARE(apps.at(5).path, applications + u"/Utilities/Terminal.app"_s);
        QCOMPARE(apps.at(7).path, mac.home.path(u"Applications/User.app"_s));

        // The second argument is the depth already reached. Starting at 1 in A, folder B is depth
        // 2 and gives Two.app; starting at 2, B would be depth 3 and is not entered. At 3 even the
        // bundles directly inside are ignored, and a missing folder gives an empty list.
        QCOMPARE(CatalogScan::scanFolder(applications + u"/A"_s, 1).size(), 1);
        QCOMPARE(CatalogScan::scanFolder(applications + u"/A"_s, 2).size(), 0);
        QCOMPARE(CatalogScan::scanFolder(applications, 3).size(), 0);
        QCOMPARE(CatalogScan::scanFolder(mac.rootPath(u"Missing"_s), 0).size(), 0);
    }

    void applicationFolders()
    {
        MacFixture mac;
        QCOMPARE(CatalogScan::applicationFolders(),
                 (QStringList {mac.rootPath(u"Applications"_s), mac.home.path(u"Applications"_s)}));
    }

    void sortsByName_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("given"); // in listing order: root first, then home
        QTest::addColumn<QStringList>("sorted");
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("case-insensitive") << english << QStringList {u"beta"_s, u"Alpha"_s, u"Gamma"_s}
                                          << QStringList {u"Alpha"_s, u"beta"_s, u"Gamma"_s};
        QTest::newRow("localised under the C locale")
            << QLocale::c() << QStringList {u"Zebra"_s, u"\u00C4rger"_s, u"apple"_s}
            << QStringList {u"apple"_s, u"\u00C4rger"_s, u"Zebra"_s};
        // The umlaut sorts with U, so the second letters decide: b comes before h, which puts the
        // first word ahead of Uhr.
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                                << QStringList {u"\u00DCbersicht"_s, u"Zahl"_s, u"Uhr"_s}
                                << QStringList {u"\u00DCbersicht"_s, u"Uhr"_s, u"Zahl"_s};
    }
    void sortsByName()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, given);
        QFETCH(QStringList, sorted);
        MacFixture mac;
        const platform::ServiceOverride<platform::LocaleService> localeService(
            std::make_unique<platform::FixedLocaleService>(QStringList {u"en"_s}, locale));
        // File names follow the given order and only the bundle names inside differ, so sorting by
        // path would return the list unsorted and fail.
        for (qsizetype i = 0; i < given.size(); ++i)
            QVERIFY(mac.app(u"App%1.app"_s.arg(i), given.at(i)));
        QCOMPARE(names(CatalogScan::scanInstalledApps()), sorted);
    }

    // Names that differ only in case count as equal, and the order of the scanned folders decides:
    // the platform root before home, although the home bundle is created first here.
    void equalNamesKeepTheirOrder()
    {
        MacFixture mac;
        QVERIFY(mac.userApp(u"Zoom.app"_s, u"Zoom"_s));
        QVERIFY(mac.app(u"Zoom.app"_s, u"Zoom"_s));
        QVERIFY(mac.app(u"Other/zoom.app"_s, u"ZOOM"_s));
        const QList<InstalledApp> apps = CatalogScan::scanInstalledApps();
        QCOMPARE(apps.size(), 3);
        // Only the root folder is checked for the first two, since their order between themselves
        // is not part of what this test promises.
        QVERIFY(apps.at(0).path.startsWith(mac.root.root()));
        QVERIFY(apps.at(1).path.startsWith(mac.root.root()));
        QCOMPARE(apps.at(2).path, mac.home.path(u"Applications/Zoom.app"_s));
    }

    void missingUserFolder()
    {
        MacFixture mac(std::nullopt, false);
        QVERIFY(mac.app(u"Only.app"_s, u"Only"_s));
        QCOMPARE(names(CatalogScan::scanInstalledApps()), QStringList {u"Only"_s});
    }

    void excludesTheRunningProgram()
    {
        MacFixture mac;
        const QString own = mac.rootPath(u"Build/Kestrune.app"_s);
        QVERIFY(mac.root.makeBundle(
            u"Build/Kestrune.app"_s,
            QVariantMap {{u"CFBundleName"_s, u"Kestrune"_s}, {u"CFBundleIdentifier"_s, u"app.velmora.Kestrune"_s}}));
        // The program is reached through a link, so it can be recognised only by comparing
        // resolved paths, not the path as listed.
        QVERIFY(mac.root.symlink(u"Applications/Kestrune.app"_s, own));
        QVERIFY(mac.app(u"Other.app"_s, u"Other"_s));
        // Takes over from the fixture's own main bundle, which was unset.
        const platform::ServiceOverride<platform::MainBundle> running(std::make_unique<platform::FixedMainBundle>(own));

        QCOMPARE(names(CatalogScan::scanInstalledApps()), QStringList {u"Other"_s});
        const QString link = mac.rootPath(u"Applications/Kestrune.app"_s);
        QVERIFY(CatalogScan::isCurrentApplication(link));
        // There is no Utilities folder in this tree, so the path has to be tidied as text, to
        // Applications/Kestrune.app, before the link is resolved on disk.
        QVERIFY(CatalogScan::isCurrentApplication(mac.rootPath(u"Applications/./Utilities/../Kestrune.app"_s)));
        QVERIFY(CatalogScan::isCurrentApplication(own));
        QVERIFY(!CatalogScan::isCurrentApplication(mac.rootPath(u"Applications/Other.app"_s)));
        // Leaving out the running program is the work of scanInstalledApps. The lower-level search
        // still reports it, and its identifier still counts as installed, in lower case.
        QVERIFY(CatalogScan::findAppBundles(mac.rootPath(u"Applications"_s), 0).contains(link));
        QVERIFY(CatalogScan::installedBundleIdentifiers().contains(u"app.velmora.kestrune"_s));

        const platform::ServiceOverride<platform::MainBundle> outsideABundle(
            std::make_unique<platform::FixedMainBundle>(std::nullopt));
        // Without a main bundle no path can be the running program, so the same link now appears
        // in the scan beside Other.
        QVERIFY(!CatalogScan::isCurrentApplication(link));
        QCOMPARE(CatalogScan::scanInstalledApps().size(), 2);
    }

    // Identifiers are gathered in lower case from both folders. A missing, empty or numeric one
    // adds nothing; the empty one has to be dropped at this stage, because readBundleInfo keeps it
    // as a present value.
    void installedIdentifiers()
    {
        MacFixture mac;
        QVERIFY(mac.app(u"Upper.app"_s, u"Upper"_s, u"COM.Example.App"_s));
        QVERIFY(mac.app(u"Utilities/Tool.app"_s, u"Tool"_s, u"org.example.tool"_s));
        QVERIFY(mac.app(u"NoId.app"_s, u"NoId"_s));
        QVERIFY(mac.root.makeBundle(u"Applications/EmptyId.app"_s, QVariantMap {{u"CFBundleIdentifier"_s, QString()}}));
        QVERIFY(mac.root.makeBundle(u"Applications/NumberId.app"_s, QVariantMap {{u"CFBundleIdentifier"_s, 12}}));
        QVERIFY(mac.home.makeBundle(u"Applications/Mine.app"_s, QVariantMap {{u"CFBundleIdentifier"_s, u"Me.Mine"_s}}));
        QCOMPARE(CatalogScan::installedBundleIdentifiers(),
                 (QSet<QString> {u"com.example.app"_s, u"org.example.tool"_s, u"me.mine"_s}));
    }

    void badFolderContents()
    {
        MacFixture mac;
        QVERIFY(mac.app(u"Good.app"_s, u"Good"_s));
        // A name that is not valid UTF-8 cannot be addressed by a path text; it is left out.
        const QByteArray raw = QFile::encodeName(mac.rootPath(u"Applications"_s)) + "/Bad\xFF.app";
        // Created by its raw bytes with mkdir, since a QString path could not carry the invalid
        // byte unchanged.
        QCOMPARE(::mkdir(raw.constData(), 0755), 0);
        QVERIFY(mac.root.symlink(u"Applications/Loop"_s, mac.rootPath(u"Applications/Loop"_s)));
        // This link leads back to the folder that holds Applications, so a scan that followed it
        // would meet the same bundles again.
        QVERIFY(mac.root.symlink(u"Applications/Up"_s, u".."_s));
        // The target does not exist, yet the entry is listed under its own name: finding a bundle
        // depends on the entry, not on reading it.
        QVERIFY(mac.root.symlink(u"Applications/Dangling.app"_s, mac.rootPath(u"Nowhere.app"_s)));
        QCOMPARE(names(CatalogScan::scanInstalledApps()), (QStringList {u"Dangling"_s, u"Good"_s}));
        QCOMPARE(::rmdir(raw.constData()), 0);
    }

    void folderWithManyEntries()
    {
        // Creating and removing entries costs a disk file system seconds; memory is much quicker.
        const QFileInfo memory(u"/dev/shm"_s);
        MacFixture mac(std::nullopt, true,
                       memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath());
        QVERIFY(mac.root.makeFolder(u"Applications/Many"_s));
        const QByteArray folder = QFile::encodeName(mac.rootPath(u"Applications/Many"_s));
        const QByteArray first = folder + "/entry-0";
        const int fd = ::open(first.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        // Counting starts at 1 because entry-0 is the file itself, which makes 100,000 entries in
        // all. The single bundle added afterwards must still be found among them.
        for (int i = 1; i < 100'000; ++i) // hard links: the cheapest entries to make
            QCOMPARE(::link(first.constData(), (folder + "/entry-" + QByteArray::number(i)).constData()), 0);
        QVERIFY(mac.app(u"Many/Found.app"_s, u"Found"_s));
        QCOMPARE(names(CatalogScan::scanInstalledApps()), QStringList {u"Found"_s});
    }

    void unreadableFolders()
    {
        MacFixture mac;
        QVERIFY(mac.app(u"Open.app"_s, u"Open"_s));
        QVERIFY(mac.app(u"Locked/Hidden.app"_s, u"Hidden"_s));
        QVERIFY(mac.app(u"Sealed.app"_s, u"Sealed"_s));
        // The two locked folders behave differently. Nothing inside Locked can be listed, so
        // Hidden disappears, whereas Sealed.app is seen as an entry of its readable parent and
        // needs no access of its own to be listed.
        QVERIFY(mac.root.setMode(u"Applications/Locked"_s, 0));
        QVERIFY(mac.root.setMode(u"Applications/Sealed.app"_s, 0));
        QVERIFY(test::makeTraversableForEveryone(mac.rootPath(QString())));
        const test::ChildResult child = test::runUnprivileged(u"scanAsNobody"_s, {mac.root.root(), mac.home.root()});
        // Modes are restored before the comparisons, as a failed one leaves the function and the
        // fixture still has to delete the tree.
        QVERIFY(mac.root.setMode(u"Applications/Locked"_s, 0755));
        QVERIFY(mac.root.setMode(u"Applications/Sealed.app"_s, 0755));
        QCOMPARE(child.exitCode, 0);
        // The sealed bundle is listed under its folder's name: its property list cannot be read.
        QCOMPARE(child.output, QByteArray("Open\nSealed\n"));
    }

    void refreshMeasuresEverySize()
    {
        MacFixture mac;
        QVERIFY(mac.app(u"Beta.app"_s, u"beta"_s));
        // Extra content makes this bundle larger than Alpha, so sizes assigned to the wrong record
        // would be noticed.
        QVERIFY(mac.root.writeFileOfSize(u"Applications/Beta.app/Contents/MacOS/beta"_s, 50000));
        QVERIFY(mac.userApp(u"Alpha.app"_s, u"Alpha"_s));

        AppListViewModel model;
        QVERIFY(model.apps().isEmpty());
        QVERIFY(!model.isLoading());
        QSignalSpy loading(&model, &AppListViewModel::isLoadingChanged);
        QSignalSpy changed(&model, &AppListViewModel::appsChanged);
        QSignalSpy sized(&model, &AppListViewModel::appSizeChanged);
        QList<bool> loadingStates;
        // Records the value at the moment of each signal, which shows that the state has already
        // changed when listeners are told.
        connect(&model, &AppListViewModel::isLoadingChanged, this, [&] { loadingStates.append(model.isLoading()); });

        test::await(model.refresh());
        QCOMPARE(names(model.apps()), (QStringList {u"Alpha"_s, u"beta"_s}));
        QCOMPARE(loadingStates, (QList<bool> {true, false}));
        QCOMPARE(changed.size(), 1);
        // One signal for each of the two apps, while the list itself was announced once.
        QCOMPARE(sized.size(), 2);
        for (const InstalledApp &app : model.apps())
            QCOMPARE(app.bundleSizeBytes, std::optional(DiskUsage::allocatedSize(app.path)));

        // Nothing changed on disk: the list stays as it is, the sizes are measured again.
        const auto firstIcon = model.apps().constFirst().icon;
        test::await(model.refresh());
        QCOMPARE(changed.size(), 1);
        // Each refresh switches loading on and off, so two of them give four signals even though
        // the list did not change.
        QCOMPARE(loading.size(), 4);
        QCOMPARE(model.apps().constFirst().icon, firstIcon);

        QVERIFY(mac.app(u"Gamma.app"_s, u"Gamma"_s));
        test::await(model.refresh());
        QCOMPARE(changed.size(), 2);
        QCOMPARE(names(model.apps()), (QStringList {u"Alpha"_s, u"beta"_s, u"Gamma"_s}));
    }

    void oldSizesShowUntilFreshOnesArrive()
    {
        MacFixture mac;
        QVERIFY(mac.app(u"Known.app"_s, u"Known"_s));
        AppListViewModel model;
        MeasurementProbe probe;
        model.setSizeMeasurement(probe.measurement());
        probe.size = 100;
        test::await(model.refresh());
        QCOMPARE(model.apps().at(0).bundleSizeBytes, std::optional<qint64>(100));

        QVERIFY(mac.app(u"New.app"_s, u"New"_s));
        // Closed before the refresh starts, so the list can be examined with its sizes still
        // outstanding. The new value of 200 tells fresh sizes from the old 100.
        probe.gateOpen = false;
        probe.size = 200;
        probe.started.clear();
        QCoro::Task<> refresh = model.refresh();
        // Loading ends once the list is in place; it does not wait for the sizes, which are still
        // held back here.
        QTRY_VERIFY(!model.isLoading() && model.apps().size() == 2);
        QCOMPARE(model.app(mac.rootPath(u"Applications/Known.app"_s))->bundleSizeBytes, std::optional<qint64>(100));
        QCOMPARE(model.app(mac.rootPath(u"Applications/New.app"_s))->bundleSizeBytes, std::nullopt);
        QTRY_COMPARE(probe.started.size(), 2);
        // Known comes before New in the sorted list, so this order can come only from giving
        // unmeasured apps priority.
        QCOMPARE(probe.started.at(0), mac.rootPath(u"Applications/New.app"_s)); // never measured: first
        probe.gateOpen = true;
        test::await(std::move(refresh));
        for (const InstalledApp &app : model.apps())
            QCOMPARE(app.bundleSizeBytes, std::optional<qint64>(200));
    }

    void measuresSixAtATimeUnmeasuredFirst()
    {
        MacFixture mac;
        // Numbers are padded to two digits so that sorting by name matches counting: "App 02"
        // comes before "App 10".
        auto name = [](int i) { return u"App %1"_s.arg(i, 2, 10, QChar(u'0')); };
        for (int i = 0; i < 20; i += 2)
            QVERIFY(mac.app(name(i) + u".app"_s, name(i)));
        AppListViewModel model;
        MeasurementProbe probe;
        model.setSizeMeasurement(probe.measurement());
        test::await(model.refresh());
        QCOMPARE(probe.started.size(), 10);
        QCOMPARE(probe.mostInFlight, AppListViewModel::maxConcurrentMeasurements);

        // Ten more, between the known ones in the list: they are measured first.
        for (int i = 1; i < 20; i += 2)
            QVERIFY(mac.app(name(i) + u".app"_s, name(i)));
        // Started paths and the maximum are cleared for the second round, but finished is not,
        // which is why the last check expects 10 + 20 = 30.
        probe.started.clear();
        probe.mostInFlight = 0;
        probe.gateOpen = false;
        QCoro::Task<> refresh = model.refresh();
        QTRY_VERIFY(!probe.started.isEmpty());
        // Gives a seventh measurement time to start if the limit failed. With the gate closed none
        // can finish, so the number started equals the number in flight.
        QTest::qWait(20);
        QCOMPARE(probe.started.size(), AppListViewModel::maxConcurrentMeasurements); // six at once, no more
        probe.gateOpen = true;
        test::await(std::move(refresh));
        // The ten new odd numbers come first, then the ten even ones that already have sizes, each
        // group in list order.
        QStringList expected;
        for (int i = 1; i < 20; i += 2)
            expected.append(mac.rootPath(u"Applications/"_s + name(i) + u".app"_s));
        for (int i = 0; i < 20; i += 2)
            expected.append(mac.rootPath(u"Applications/"_s + name(i) + u".app"_s));
        QCOMPARE(probe.started, expected);
        QCOMPARE(probe.mostInFlight, AppListViewModel::maxConcurrentMeasurements);
        QCOMPARE(probe.finished, 30);
    }

    void addOrFind()
    {
        MacFixture mac;
        QVERIFY(mac.app(u"Listed.app"_s, u"Listed"_s));
        AppListViewModel model;
        MeasurementProbe probe;
        model.setSizeMeasurement(probe.measurement());
        test::await(model.refresh());
        QSignalSpy changed(&model, &AppListViewModel::appsChanged);
        QSignalSpy sized(&model, &AppListViewModel::appSizeChanged);

        InstalledApp again = InstalledApp::fromBundle(mac.rootPath(u"Applications/Listed.app"_s));
        // The changed name tells the two records apart: the model has to return the one it holds,
        // with its measured size, and leave the list alone.
        again.name = u"Dropped copy"_s;
        const InstalledApp found = model.addOrFind(again);
        QCOMPARE(found.name, u"Listed"_s);
        QCOMPARE(found.bundleSizeBytes, std::optional<qint64>(4242));
        QCOMPARE(model.apps().size(), 1);
        QCOMPARE(changed.size(), 0);

        // Downloads is outside the scanned folders, so only addOrFind can bring this app into the
        // list, where it takes its sorted place before Listed.
        QVERIFY(mac.root.makeBundle(u"Downloads/Dropped.app"_s, QVariantMap {{u"CFBundleName"_s, u"Dropped"_s}}));
        const InstalledApp dropped = InstalledApp::fromBundle(mac.rootPath(u"Downloads/Dropped.app"_s));
        probe.size = 777;
        const InstalledApp added = model.addOrFind(dropped);
        QCOMPARE(added.path, dropped.path);
        QCOMPARE(names(model.apps()), (QStringList {u"Dropped"_s, u"Listed"_s}));
        QCOMPARE(changed.size(), 1);
        // The probe sleeps before it answers, so no size can arrive until the event loop runs in
        // the wait below.
        QVERIFY(!model.apps().at(0).bundleSizeBytes); // measured in the background
        QVERIFY(sized.wait(5000));
        QCOMPARE(sized.constLast().at(0).toString(), dropped.path);
        QCOMPARE(model.apps().at(0).bundleSizeBytes, std::optional<qint64>(777));
    }

    void lookupRemoveAndSizes()
    {
        MacFixture mac;
        QVERIFY(mac.app(u"One.app"_s, u"One"_s));
        QVERIFY(mac.app(u"Two.app"_s, u"Two"_s));
        AppListViewModel model;
        MeasurementProbe probe;
        model.setSizeMeasurement(probe.measurement());
        test::await(model.refresh());
        const QString one = mac.rootPath(u"Applications/One.app"_s);
        const QString two = mac.rootPath(u"Applications/Two.app"_s);

        QVERIFY(!model.app(std::nullopt));
        QVERIFY(!model.app(mac.rootPath(u"Applications/Three.app"_s)));
        QCOMPARE(model.app(two)->name, u"Two"_s);

        QSignalSpy changed(&model, &AppListViewModel::appsChanged);
        QSignalSpy sized(&model, &AppListViewModel::appSizeChanged);
        model.setSize(4242, one); // the same value: nothing to tell
        // A size for a path that is not in the list is ignored and raises no signal.
        model.setSize(5, mac.rootPath(u"Applications/Three.app"_s));
        QCOMPARE(sized.size(), 0);
        model.setSize(6, one);
        QCOMPARE(sized.size(), 1);
        QCOMPARE(model.app(one)->bundleSizeBytes, std::optional<qint64>(6));

        probe.started.clear();
        test::await(model.measureSizeIfMissing(one)); // has a size: not measured again
        test::await(model.measureSizeIfMissing(mac.rootPath(u"Applications/Three.app"_s)));
        QVERIFY(probe.started.isEmpty());

        // A record can be made for a path with nothing behind it. Removing one the list does not
        // hold changes nothing and stays silent.
        InstalledApp unknown = InstalledApp::fromBundle(mac.rootPath(u"Applications/Three.app"_s));
        model.remove(unknown);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(model.apps().size(), 2);
        // Removal goes by path, so a freshly read record without a size still matches the listed
        // one.
        model.remove(InstalledApp::fromBundle(one));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(paths(model.apps()), QStringList {two});
    }

    void modelGoneWhileMeasuring()
    {
        MacFixture mac;
        // Ten apps exceed the limit of six, which leaves four waiting in line when the model is
        // deleted.
        for (int i = 0; i < 10; ++i)
            QVERIFY(mac.app(u"App%1.app"_s.arg(i), u"App %1"_s.arg(i)));
        MeasurementProbe probe;
        probe.gateOpen = false;
        // Created on the heap so that the test can choose the moment of deletion, in the middle of
        // a refresh.
        auto *model = new AppListViewModel;
        model->setSizeMeasurement(probe.measurement());
        QCoro::Task<> refresh = model->refresh();
        QTRY_COMPARE(probe.started.size(), AppListViewModel::maxConcurrentMeasurements);
        delete model;
        // Opened only after the deletion, so each of the six running measurements completes when
        // its model is already gone.
        probe.gateOpen = true;
        test::await(std::move(refresh)); // ends without touching the model; nothing more starts
        // Running measurements are not cut short: their frames hold the probe, not the model, and
        // they finish normally. The count of started ones then shows that the four in line were
        // dropped.
        QTRY_COMPARE(probe.finished, AppListViewModel::maxConcurrentMeasurements);
        QCOMPARE(probe.started.size(), AppListViewModel::maxConcurrentMeasurements);
    }
};

KESTRUNE_TEST_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
