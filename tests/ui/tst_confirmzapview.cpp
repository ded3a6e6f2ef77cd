#include "app/applanguage.h"
#include "app/appsettings.h"
#include "app/localization.h"
#include "removalfixture.h"
#include "support/widgettestmain.h"
#include "ui/adminrequiredpromptview.h"
#include "ui/confirmzapview.h"
#include "ui/fulldiskaccesspromptview.h"
#include "ui/sheetdialog.h"
#include "ui/textbindings.h"

#include <cstdio>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

RelatedFile item(const QString &path, RelatedFile::Kind kind)
{
    RelatedFile file {};
    file.path = path;
    file.kind = kind;
    file.sizeBytes = 100;
    file.isSelected = true;
    file.matchConfidence = RelatedFile::MatchConfidence::exact;
    file.isAccessRestricted = false;
    file.requiresAdmin = false;
    return file;
}

const QString bundle = u"/Applications/Example.app"_s;

// A confirmation sheet over a window, counting its two callbacks.
struct Sheet
{
    explicit Sheet(QList<RelatedFile> files)
        : view(new ConfirmZapView(
            InstalledApp::fromBundle(bundle), std::move(files), [this] { ++confirmed; }, [this] { ++cancelled; }))
        , dialog(view, &window)
    {
        window.resize(700, 500);
        window.show();
        dialog.open();
    }

    int confirmed = 0;
    int cancelled = 0;
    QWidget window;
    ConfirmZapView *view;
    SheetDialog dialog;
};

// A file manager on the session bus that prints the items it is asked to show, then quits.
class FileManagerStandIn final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        for (const QString &uri : uris)
            std::printf("%s\n", uri.toUtf8().constData());
        std::fflush(stdout);
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    }
};

} // namespace

KESTRUNE_TEST_SCENARIO(fileManager)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    FileManagerStandIn manager;
    if (!bus.registerObject(u"/org/freedesktop/FileManager1"_s, &manager, QDBusConnection::ExportAllSlots)
        || !bus.registerService(u"org.freedesktop.FileManager1"_s))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(20000, QCoreApplication::instance(), &QCoreApplication::quit);
    return QCoreApplication::exec();
}

class ConfirmZapViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsTheBundleThenTheItems_data()
    {
        QTest::addColumn<QList<RelatedFile>>("files");
        QTest::newRow("nothing ticked: the bundle alone") << QList<RelatedFile> {};
        QTest::newRow("two items in list order") << QList<RelatedFile> {
            item(u"/Users/a/Library/Preferences/com.example.app.plist"_s, RelatedFile::Kind::preferences),
            item(u"/Users/a/Library/Caches/com.example.app"_s, RelatedFile::Kind::caches)};
    }

    void listsTheBundleThenTheItems()
    {
        QFETCH(QList<RelatedFile>, files);
        Sheet sheet(files);
        QVERIFY(QTest::qWaitForWindowExposed(&sheet.dialog));
        QStringList expected {bundle};
        for (const RelatedFile &file : files)
            expected.append(file.path);
        QCOMPARE(sheet.view->listedPaths(), expected);
        QCOMPARE(sheet.view->width(), ConfirmZapView::fixedWidth);
        QCOMPARE(sheet.view->findChild<QLabel *>(u"title"_s)->text(), u"Uninstall Example?"_s);
        QCOMPARE(sheet.view->findChild<QLabel *>(u"willMove"_s)->text(), localized(u"confirm.willMove"_s));
        QCOMPARE(sheet.view->findChild<QLabel *>(u"recoverNote"_s)->text(), localized(u"confirm.recoverNote"_s));
        QCOMPARE(sheet.view->cancelButton()->text(), localized(u"common.cancel"_s));
        QCOMPARE(sheet.view->moveButton()->text(), localized(u"confirm.moveToTrash"_s));
        // A short list takes only the room it needs.
        QVERIFY(sheet.view->listArea()->height() < ConfirmZapView::listMaximumHeight);
        QCOMPARE(sheet.view->listArea()->verticalScrollBar()->maximum(), 0);
    }

    void manyItemsScrollInsideTheSheet()
    {
        QList<RelatedFile> files;
        for (int i = 0; i < 40; ++i)
            files.append(item(u"/Users/a/Library/Caches/com.example.app.part%1"_s.arg(i), RelatedFile::Kind::caches));
        // One path too long for a line breaks after its slashes, inside the sheet's width.
        files.append(item(
            u"/Users/a/Library/Group Containers/group.com.example.app.shared/Library/Application Support/Example/Data/Store"_s,
            RelatedFile::Kind::groupContainer));
        Sheet sheet(files);
        QVERIFY(QTest::qWaitForWindowExposed(&sheet.dialog));
        QCOMPARE(sheet.view->width(), ConfirmZapView::fixedWidth);
        QCOMPARE(sheet.dialog.width(), ConfirmZapView::fixedWidth);
        QCOMPARE(sheet.view->listArea()->height(), ConfirmZapView::listMaximumHeight);
        QVERIFY(sheet.view->listArea()->verticalScrollBar()->maximum() > 0);
        QCOMPARE(sheet.view->listArea()->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(sheet.view->listedPaths().size(), 42);
    }

    // Escape cancels and Return confirms, wherever the focus is; the sheet never closes itself.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("focusOnCancel");
        QTest::addColumn<int>("confirmed");
        QTest::addColumn<int>("cancelled");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false << 0 << 1;
        QTest::newRow("Return") << int(Qt::Key_Return) << false << 1 << 0;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << false << 1 << 0;
        QTest::newRow("Return with the focus on cancel") << int(Qt::Key_Return) << true << 1 << 0;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(bool, focusOnCancel);
        QFETCH(int, confirmed);
        QFETCH(int, cancelled);
        Sheet sheet({item(u"/Users/a/Library/Caches/com.example.app"_s, RelatedFile::Kind::caches)});
        QVERIFY(QTest::qWaitForWindowActive(&sheet.dialog));
        if (focusOnCancel)
            sheet.view->cancelButton()->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &sheet.dialog, Qt::Key(key));
        QCOMPARE(sheet.confirmed, confirmed);
        QCOMPARE(sheet.cancelled, cancelled);
        QVERIFY(sheet.dialog.isVisible());

        sheet.view->cancelButton()->click();
        sheet.view->moveButton()->click();
        QCOMPARE(sheet.confirmed, confirmed + 1);
        QCOMPARE(sheet.cancelled, cancelled + 1);
    }

    void adminBannerRevealsTheBundleItself()
    {
        test::RecordingDesktop desktop;
        const platform::ServiceOverride<platform::Desktop> replaced(desktop);
        AdminRequiredPromptView banner(bundle);
        QCOMPARE(banner.text(), localized(u"admin.required.prompt"_s));
        QCOMPARE(banner.button()->text(), localized(u"admin.required.revealInFinder"_s));
        banner.button()->click();
        QCOMPARE(desktop.revealed, QStringList {bundle});
        QVERIFY(desktop.opened.isEmpty());
    }

    // Through the desktop's file manager interface on a bus of the test's own.
    void revealAsksTheFileManagerForTheBundle()
    {
        QProcess bus;
        bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        if (!bus.waitForStarted(5000))
            QSKIP("dbus-daemon is not installed");
        QVERIFY(bus.waitForReadyRead(10000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QProcess manager;
        manager.start(QCoreApplication::applicationFilePath(), {u"--kestrune-scenario"_s, u"fileManager"_s});
        QVERIFY(manager.waitForReadyRead(10000));
        QCOMPARE(manager.readLine().trimmed(), QByteArray("ready"));

        const QString spaced = u"/Applications/Example App.app"_s;
        AdminRequiredPromptView banner(spaced);
        banner.button()->click();
        QVERIFY(manager.waitForFinished(10000));
        QCOMPARE(manager.exitCode(), 0);
        // The bundle itself, not its folder.
        QCOMPARE(manager.readAllStandardOutput().trimmed(), QUrl::fromLocalFile(spaced).toEncoded());
        bus.kill();
        bus.waitForFinished();
    }

    void fullDiskAccessBanner_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one: the singular text, no number")
            << 1 << u"This item can’t be read without Full Disk Access."_s;
        QTest::newRow("three: the plural text with 3") << 3 << u"3 items can’t be read without Full Disk Access."_s;
        QTest::newRow("two") << 2 << u"2 items can’t be read without Full Disk Access."_s;
    }

    void fullDiskAccessBanner()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        test::RecordingDesktop desktop;
        const platform::ServiceOverride<platform::Desktop> replaced(desktop);
        FullDiskAccessPromptView banner(count);
        QCOMPARE(banner.text(), text);
        QCOMPARE(banner.button()->text(), localized(u"fda.openSettings"_s));
        banner.button()->click();
        QCOMPARE(desktop.opened,
                 QList<QUrl> {QUrl(u"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"_s)});
        banner.setCount(1);
        QCOMPARE(banner.text(), localized(u"fda.prompt.singular"_s));
    }

    // The sheet and the banners follow the interface language while they are open.
    void followTheLanguage()
    {
        installLanguageChangeBroadcast();
        Sheet sheet({});
        FullDiskAccessPromptView banner(2);
        banner.show();
        AppSettings::shared().setLanguage(AppLanguage::french);
        const auto restore = qScopeGuard([] { AppSettings::shared().setLanguage(AppLanguage::english); });
        QCOMPARE(sheet.view->moveButton()->text(), localized(u"confirm.moveToTrash"_s));
        QVERIFY(sheet.view->moveButton()->text() != u"Move to Trash"_s);
        QCOMPARE(banner.text(), localizedFormat(u"fda.prompt.plural"_s, {2}));
        QVERIFY(banner.text().startsWith(u"2 "_s));
    }
};

KESTRUNE_WIDGET_TEST_MAIN(ConfirmZapViewTest)
#include "tst_confirmzapview.moc"
