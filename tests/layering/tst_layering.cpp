/*
 * Tests the layering check twice over: against the real source tree, whose place comes from an
 * environment variable, and against small trees made for the purpose. Each data row gives a file,
 * the one include written into it and the reason expected, or an empty reason if the include is
 * allowed. The included headers are never created, because the check reads include lines and does
 * not open their targets.
 */
#include "layering/layeringcheck.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune::test;

class LayeringTest : public QObject
{
    Q_OBJECT

    static QString describe(const QList<LayeringViolation> &violations)
    {
        QStringList lines;
        for (const LayeringViolation &violation : violations)
            lines.append(
                u"%1:%2: %3 (%4)"_s.arg(violation.file).arg(violation.line).arg(violation.text, violation.reason));
        return lines.join(u'\n');
    }

private Q_SLOTS:
    void theSourceTreeOnlyPointsDown()
    {
        const QString sourceRoot = qEnvironmentVariable("KESTRUNE_SOURCE_DIR");
        // Without this, an unset or wrong variable would lead to a scan of no files, no
        // violations, and a test that passes without having looked at anything.
        QVERIFY(QDir(sourceRoot + u"/src/platform"_s).exists());
        const QList<LayeringViolation> violations = layeringViolations(sourceRoot);
        if (!violations.isEmpty())
            QFAIL(qPrintable(u"includes that point up:\n"_s + describe(violations)));
    }

    void findsWhatPointsUp_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("reason"); // empty: allowed

        QTest::newRow("platform into base")
            << u"platform/a.cpp"_s << u"base/localization.h"_s << u"src/platform may not use src/base"_s;
        QTest::newRow("base into the core")
            << u"base/a.h"_s << u"catalogue/installedapp.h"_s << u"src/base may not use src/catalogue"_s;
        QTest::newRow("catalogue into discovery")
            << u"catalogue/a.cpp"_s << u"discovery/relatedfile.h"_s << u"src/catalogue may not use src/discovery"_s;
        QTest::newRow("core into ui") << u"removal/a.cpp"_s << u"ui/symbols.h"_s << u"src/removal may not use src/ui"_s;
        QTest::newRow("cli into ui") << u"cli/a.cpp"_s << u"ui/pathtext.h"_s << u"src/cli may not use src/ui"_s;
        QTest::newRow("ui into the shell")
            << u"ui/a.cpp"_s << u"app/kestruneapp.h"_s << u"src/ui may not use src/app"_s;
        QTest::newRow("service into its model")
            << u"catalogue/a.cpp"_s << u"catalogue/applistviewmodel.h"_s << u"a service may not use a view model"_s;
        // `discovery` may use `catalogue`, so the folder rule lets this through and the view model
        // rule alone must catch it.
        QTest::newRow("service into a model below")
            << u"discovery/a.cpp"_s << u"catalogue/applistviewmodel.h"_s << u"a service may not use a view model"_s;
        QTest::newRow("unknown folder") << u"gui/a.cpp"_s << u"platform/pools.h"_s << u"src/gui has no layer"_s;
        QTest::newRow("unknown target") << u"ui/a.cpp"_s << u"gui/x.h"_s << u"src/gui has no layer"_s;
        // The view model rule binds the core folders only; `ui` may include view models.
        QTest::newRow("ui into the core") << u"ui/a.cpp"_s << u"removal/uninstallviewmodel.h"_s << QString();
        QTest::newRow("model into a model below")
            << u"removal/uninstallviewmodel.cpp"_s << u"catalogue/applistviewmodel.h"_s << QString();
        QTest::newRow("orphans into removal") << u"orphans/a.cpp"_s << u"removal/trashservice.h"_s << QString();
        QTest::newRow("shell into ui") << u"app/a.cpp"_s << u"ui/mainwindow.h"_s << QString();
        QTest::newRow("within a folder") << u"platform/a.cpp"_s << u"platform/trash.h"_s << QString();
    }

    void findsWhatPointsUp()
    {
        QFETCH(QString, file);
        QFETCH(QString, include);
        QFETCH(QString, reason);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir().mkpath(root.filePath(u"src/"_s + file.section(u'/', 0, 0))));
        // The include on the third line, after a comment naming a folder it does not include.
        QFile source(root.filePath(u"src/"_s + file));
        QVERIFY(source.open(QIODevice::WriteOnly));
        // The blanks around `#` and the trailing comment must not hide the include, while the
        // commented path and `<QString>` must not count as one. A forbidden row therefore gives
        // exactly one violation.
        source.write("#pragma once\n// \"ui/x.h\" is not included here\n  #  include \"" + include.toUtf8()
                     + "\" // trailing\n#include <QString>\n");
        source.close();

        const QList<LayeringViolation> violations = layeringViolations(root.path());
        if (reason.isEmpty()) {
            QVERIFY2(violations.isEmpty(), qPrintable(describe(violations)));
            return;
        }
        QCOMPARE(violations.size(), 1);
        QCOMPARE(violations.first().file, u"src/"_s + file);
        QCOMPARE(violations.first().line, 3);
        QCOMPARE(violations.first().reason, reason);
    }
};

KESTRUNE_TEST_MAIN(LayeringTest)
#include "tst_layering.moc"
