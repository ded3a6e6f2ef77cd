/*
 * Drives the uninstall confirmation sheet and the two permission banners with clicks and key
 * presses, then checks their texts, layout, focus and requests to the desktop. Sheet opens the
 * view in a dialog over a window and counts its two signals, so a test compares counts after its
 * input. Two banner tests replace the desktop by a recorder. A third starts a message bus of its
 * own and runs this same executable again as the file manager that receives the call.
 */
#include "base/applanguage.h"
#include "base/appsettings.h"
#include "base/localization.h"
#include "platform/locations.h"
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
#include <QTextLayout>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// Gives a ticked, readable item that needs no administrator; path and kind are all that varies
// between the tests.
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

// The tests write no bundle here. The sheet's title is expected to say "Example", the file name
// without its extension.
const QString bundle = u"/Applications/Example.app"_s;

// A confirmation sheet over a window, counting its two signals.
struct Sheet
{
    // The window is declared before the dialog that is given its address, so it is there when the
    // dialog is built and outlives it.
    explicit Sheet(QList<RelatedFile> files)
        : view(new ConfirmZapView(InstalledApp::fromBundle(bundle), std::move(files))), dialog(view, &window)
    {
        // The lambdas reach the counters through this object. With the view as context, the
        // connections end together with it.
        QObject::connect(view, &ConfirmZapView::confirmed, view, [this] { ++confirmed; });
        QObject::connect(view, &ConfirmZapView::cancelled, view, [this] { ++cancelled; });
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
    // The slot's name and argument types make up the method that callers find on the bus, so a
    // change to either would make their calls miss it.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        for (const QString &uri : uris)
            std::printf("%s\n", uri.toUtf8().constData());
        // Standard output is a pipe to the test here and would otherwise hold the lines back in
        // its buffer.
        std::fflush(stdout);
        // Quitting waits for the next turn of the event loop, so the reply to the caller can go
        // out once the slot has returned.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    }
};

} // namespace

// Runs in a second process, started by the reveal test below. It returns 1 when the object or the
// name cannot be registered, for example because the name is already taken.
KESTRUNE_TEST_SCENARIO(fileManager)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    FileManagerStandIn manager;
    // The object is registered before the name, so whoever sees the name on the bus also finds the
    // object behind it.
    if (!bus.registerObject(u"/org/freedesktop/FileManager1"_s, &manager, QDBusConnection::ExportAllSlots)
        || !bus.registerService(u"org.freedesktop.FileManager1"_s))
        return 1;
    // Printed only after the registration. The test waits for this line, so its call cannot come
    // before the service exists.
    std::printf("ready\n");
    std::fflush(stdout);
    // Ends the process when no call comes, so a failed test does not leave it running.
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
        // The bundle is expected first even when no file is ticked, so the empty case still lists
        // one path.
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
        // A scroll range of 0 means that all rows fit without scrolling.
        QCOMPARE(sheet.view->listArea()->verticalScrollBar()->maximum(), 0);
    }

    void manyItemsScrollInsideTheSheet()
    {
        QList<RelatedFile> files;
        // Forty rows are enough to push the list to its maximum height, which the short lists of
        // the test above must not reach.
        for (int i = 0; i < 40; ++i)
            files.append(item(u"/Users/a/Library/Caches/com.example.app.part%1"_s.arg(i), RelatedFile::Kind::caches));
        // One path too long for a line breaks after its slashes, inside the sheet's width.
        const QString home = platform::Locations::instance().homePath();
        files.append(item(
            home
                + u"/Library/Group Containers/group.com.example.app.shared/Library/Application Support/Example/Data/Store"_s,
            RelatedFile::Kind::groupContainer));
        Sheet sheet(files);
        QVERIFY(QTest::qWaitForWindowExposed(&sheet.dialog));
        QCOMPARE(sheet.view->width(), ConfirmZapView::fixedWidth);
        QCOMPARE(sheet.dialog.width(), ConfirmZapView::fixedWidth);
        QCOMPARE(sheet.view->listArea()->height(), ConfirmZapView::listMaximumHeight);
        QVERIFY(sheet.view->listArea()->verticalScrollBar()->maximum() > 0);
        QCOMPARE(sheet.view->listArea()->horizontalScrollBar()->maximum(), 0);
        // The bundle, the 40 numbered items and the long path make 42.
        QCOMPARE(sheet.view->listedPaths().size(), 42);

        // Read from the home folder, and wrapped at slashes only, clear of the scroll bar.
        const QString shown = sheet.view->shownPaths().constLast();
        QCOMPARE(
            shown,
            u"~/Library/Group Containers/group.com.example.app.shared/Library/Application Support/Example/Data/Store"_s);
        // The long path was appended last, so its label is the last one in the list.
        const QList<QLabel *> labels = sheet.view->listArea()->widget()->findChildren<QLabel *>(u"path"_s);
        QLabel *label = labels.constLast();
        const int viewportRight = sheet.view->listArea()->viewport()->width();
        // The label's right edge is mapped into the coordinates of the list's contents, where it
        // can be compared with the viewport. The margin has to stay free for the scroll bar.
        QVERIFY(label->mapTo(sheet.view->listArea()->widget(), QPoint(label->width(), 0)).x()
                <= viewportRight - ConfirmZapView::scrollBarMargin);
        // QLabel does not tell where its lines break, so the same text is laid out again with the
        // label's own font and width.
        QTextLayout layout(label->text(), label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label->width());
            // Zero width spaces (U+200B) in the label's text allow a break without being visible.
            // They are taken out here because a line ending in a slash and such a space would fail
            // the check for a final slash.
            lines.append(label->text().mid(line.textStart(), line.textLength()).remove(QChar(0x200B)));
        }
        layout.endLayout();
        QVERIFY2(lines.size() > 1, qPrintable(lines.join(u'|')));
        // The last line is left out, since it ends with the path's last name and not with a slash.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            QVERIFY2(lines.at(i).endsWith(u'/'), qPrintable(lines.join(u'|')));
        // A label lower than its text needs at this width would cut off the bottom lines.
        QCOMPARE(label->height(), label->heightForWidth(label->width()));

        // The keys scroll the list while the sheet has the focus.
        QScrollBar *scroll = sheet.view->listArea()->verticalScrollBar();
        // The application has a focus widget only while one of its windows is active, and the key
        // presses below are sent to that widget.
        QVERIFY(QTest::qWaitForWindowActive(&sheet.dialog));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(scroll->value(), scroll->maximum());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        // End has put the bar at its maximum, so a single Up has to bring it below that.
        QVERIFY(scroll->value() < scroll->maximum());
        // The scrolling keys must not press either button.
        QCOMPARE(sheet.confirmed + sheet.cancelled, 0);
    }

    // Return presses the focused button, the move button only while no button has the focus;
    // Escape cancels wherever the focus is. The sheet never closes itself.
    void keys_data()
    {
        // The number of Tab presses comes first, then the key, then how often each signal is
        // expected after it.
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("confirmed");
        QTest::addColumn<int>("cancelled");
        QTest::newRow("Return as it opens") << 0 << int(Qt::Key_Return) << 1 << 0;
        QTest::newRow("Enter as it opens") << 0 << int(Qt::Key_Enter) << 1 << 0;
        QTest::newRow("Escape as it opens") << 0 << int(Qt::Key_Escape) << 0 << 1;
        // One Tab reaches the cancel button, so Return now cancels although the same key confirmed
        // when the sheet had just opened.
        QTest::newRow("Tab to cancel, Return") << 1 << int(Qt::Key_Return) << 0 << 1;
        QTest::newRow("Tab to cancel, Enter") << 1 << int(Qt::Key_Enter) << 0 << 1;
        QTest::newRow("Tab to cancel, Space") << 1 << int(Qt::Key_Space) << 0 << 1;
        QTest::newRow("Tab to cancel, Escape") << 1 << int(Qt::Key_Escape) << 0 << 1;
        // The second Tab reaches the move button, where Return confirms again but Escape still
        // cancels.
        QTest::newRow("Tab twice to move, Return") << 2 << int(Qt::Key_Return) << 1 << 0;
        QTest::newRow("Tab twice to move, Escape") << 2 << int(Qt::Key_Escape) << 0 << 1;
    }

    void keys()
    {
        QFETCH(int, tabs);
        QFETCH(int, key);
        QFETCH(int, confirmed);
        QFETCH(int, cancelled);
        Sheet sheet({item(u"/Users/a/Library/Caches/com.example.app"_s, RelatedFile::Kind::caches)});
        QVERIFY(QTest::qWaitForWindowActive(&sheet.dialog));
        // Asked anew for each key, because Tab moves the focus. With no focus widget the key goes
        // to the dialog itself.
        const auto target = [&] { return QApplication::focusWidget() ? QApplication::focusWidget() : &sheet.dialog; };
        // Opened, no button has the focus, and the move button is the one drawn as the default.
        QVERIFY(sheet.view->moveButton()->isDefault());
        QVERIFY(!sheet.view->cancelButton()->isDefault());
        // The cast gives null both when nothing has the focus and when the focused widget is not a
        // push button, so either passes.
        QVERIFY(!qobject_cast<QPushButton *>(QApplication::focusWidget()));
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(target(), Qt::Key_Tab);
        if (tabs == 1) {
            QCOMPARE(QApplication::focusWidget(), sheet.view->cancelButton());
            // The focused button is the one Return presses, and it is drawn so.
            QVERIFY(sheet.view->cancelButton()->isDefault());
            QVERIFY(!sheet.view->moveButton()->isDefault());
        }
        if (tabs == 2)
            QCOMPARE(QApplication::focusWidget(), sheet.view->moveButton());
        // Key_Enter is the key on the number pad, and a real press of it carries the keypad
        // modifier.
        QTest::keyClick(target(), Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(sheet.confirmed, confirmed);
        QCOMPARE(sheet.cancelled, cancelled);
        QVERIFY(sheet.dialog.isVisible());

        // The open sheet still answers its buttons, whatever the key did before. After Return on
        // opening, the counts 1 and 0 become 2 and 1.
        sheet.view->cancelButton()->click();
        sheet.view->moveButton()->click();
        QCOMPARE(sheet.confirmed, confirmed + 1);
        QCOMPARE(sheet.cancelled, cancelled + 1);
    }

    void adminBannerRevealsTheBundleItself()
    {
        test::RecordingDesktop desktop;
        // Declared after the recorder it refers to, so it is destroyed first.
        const platform::ServiceOverride<platform::Desktop> replaced(desktop);
        AdminRequiredPromptView banner(bundle);
        QCOMPARE(banner.text(), localized(u"admin.required.prompt"_s));
        // The desktop's file manager, not the Mac's Finder.
        QCOMPARE(banner.button()->text(), u"Show in Files"_s);
        banner.button()->click();
        QCOMPARE(desktop.revealed, QStringList {bundle});
        QVERIFY(desktop.opened.isEmpty());
    }

    // Through the desktop's file manager interface on a bus of the test's own.
    void revealAsksTheFileManagerForTheBundle()
    {
        QProcess bus;
        // --print-address=1 writes the bus address to standard output, where it is read below.
        // --nofork keeps the daemon a direct child, so that kill() ends the daemon itself.
        bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        if (!bus.waitForStarted(5000))
            QSKIP("dbus-daemon is not installed");
        QVERIFY(bus.waitForReadyRead(10000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Has to be set before the second process starts, since that inherits it, and before this
        // process first connects to the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QProcess manager;
        manager.start(QCoreApplication::applicationFilePath(), {u"--kestrune-scenario"_s, u"fileManager"_s});
        QVERIFY(manager.waitForReadyRead(10000));
        QCOMPARE(manager.readLine().trimmed(), QByteArray("ready"));

        const QString spaced = u"/Applications/Example App.app"_s;
        AdminRequiredPromptView banner(spaced);
        banner.button()->click();
        // The manager's own limit is 20 seconds, so an end within 10 means that the call reached
        // it.
        QVERIFY(manager.waitForFinished(10000));
        QCOMPARE(manager.exitCode(), 0);
        // The bundle itself, not its folder.
        QCOMPARE(manager.readAllStandardOutput().trimmed(), QUrl::fromLocalFile(spaced).toEncoded());
        bus.kill();
        bus.waitForFinished();
    }

    // Where no settings list grants access, the banner names the user's rights and its button
    // opens the folder that could not be read.
    void unreadableItemsBanner_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // A count of 1 uses a text of its own without a number; 2 and 3 share the plural text with
        // the number filled in.
        QTest::newRow("one: the singular text, no number")
            << 1 << u"Kestrune can’t read this item with your user rights."_s;
        QTest::newRow("three: the plural text with 3") << 3 << u"Kestrune can’t read 3 items with your user rights."_s;
        QTest::newRow("two") << 2 << u"Kestrune can’t read 2 items with your user rights."_s;
    }

    void unreadableItemsBanner()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        test::RecordingDesktop desktop;
        const platform::ServiceOverride<platform::Desktop> replaced(desktop);
        FullDiskAccessPromptView banner(count);
        QCOMPARE(banner.text(), text);
        QCOMPARE(banner.button()->text(), u"Show Folder"_s);
        banner.button()->click();
        QVERIFY(desktop.opened.isEmpty()); // no folder known yet: nothing to open
        banner.setFolder(u"/Users/a/Library/Containers"_s);
        banner.button()->click();
        // One entry after two clicks: the click made before a folder was set added nothing.
        QCOMPARE(desktop.opened, QList<QUrl> {QUrl::fromLocalFile(u"/Users/a/Library/Containers"_s)});
        QVERIFY(desktop.revealed.isEmpty());
        // A new count has to change the text of a banner that already exists, here to the
        // singular.
        banner.setCount(1);
        QCOMPARE(banner.text(), localized(u"access.unreadable.singular"_s));
    }

    // The sheet and the banners follow the interface language while they are open.
    void followTheLanguage()
    {
        // Comes before the language change, so that the open widgets can be told of it.
        installLanguageChangeBroadcast();
        Sheet sheet({});
        FullDiskAccessPromptView banner(2);
        banner.show();
        AppSettings::shared().setLanguage(AppLanguage::french);
        // The settings are shared by the whole process. The guard brings English back even when a
        // failed comparison leaves the function early, and other tests here compare with English
        // texts.
        const auto restore = qScopeGuard([] { AppSettings::shared().setLanguage(AppLanguage::english); });
        QCOMPARE(sheet.view->moveButton()->text(), localized(u"confirm.moveToTrash"_s));
        // The line above would also pass if the French text were the same as the English; this one
        // shows that it differs.
        QVERIFY(sheet.view->moveButton()->text() != u"Move to Trash"_s);
        QCOMPARE(banner.text(), localizedFormat(u"access.unreadable.plural"_s, {2}));
        // The number has to survive the translation, as a word of its own.
        QVERIFY(banner.text().contains(u" 2 "_s));
    }
};

KESTRUNE_WIDGET_TEST_MAIN(ConfirmZapViewTest)
#include "tst_confirmzapview.moc"
