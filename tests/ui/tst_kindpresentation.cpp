/*
 * Checks the symbol and the translated name shown for each kind of related file. One data-driven
 * test goes through a fixed table of symbols by enum value, and another switches the language to
 * see that names change while symbols stay. The language is a shared setting, so it is put back
 * after every test.
 */
#include "base/appsettings.h"
#include "base/localization.h"
#include "support/testmain.h"
#include "ui/kindpresentation.h"

using namespace Qt::StringLiterals;
using namespace kestrune;

using Kind = RelatedFile::Kind;

class KindPresentationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after a failed test as well, so German does not leak into the next one.
    void cleanup() { AppSettings::shared().setLanguage(AppLanguage::english); }

    void showsEveryKind_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("symbol");

        // In declaration order, so that a case slipped in or dropped shows as a shifted row.
        const char *const symbols[] = {
            "folder",
            "archivebox",
            "slider.horizontal.3",
            "clock.arrow.circlepath",
            "doc.text",
            "gearshape.2",
            "shippingbox",
            "shippingbox.fill",
            "globe",
            "network",
            "birthday.cake",
            "applescript",
            "gearshape.2.fill",
            "wrench.and.screwdriver",
        };
        int index = 0;
        for (const char *symbol : symbols) {
            // Relies on the enum counting up from 0 without gaps: value 0 pairs with "folder",
            // value 13 with "wrench.and.screwdriver". A kind added at the end needs its own entry
            // in the table.
            const Kind kind = Kind(index++);
            QTest::newRow(qPrintable(caseName(kind))) << kind << QString::fromLatin1(symbol);
        }
    }

    void showsEveryKind()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, symbol);
        QCOMPARE(symbolName(kind), symbol);
        QCOMPARE(localizedName(kind), localized(textKey(kind)));
        // Every key is in the English table: the name is never the bare key.
        QVERIFY(localizedName(kind) != textKey(kind));
    }

    void localizedNameFollowsTheLanguage()
    {
        AppSettings::shared().setLanguage(AppLanguage::english);
        const QString english = localizedName(Kind::webKit);
        const QString symbol = symbolName(Kind::webKit);
        // The English name and symbol were stored before this switch, as the functions answer for
        // the current language.
        AppSettings::shared().setLanguage(AppLanguage::german);
        QCOMPARE(localizedName(Kind::webKit), u"WebKit-Daten"_s);
        QCOMPARE(localizedName(Kind::httpStorages), u"HTTP-Speicher"_s);
        QVERIFY(localizedName(Kind::webKit) != english);
        QCOMPARE(symbolName(Kind::webKit), symbol);
    }
};

KESTRUNE_TEST_MAIN(KindPresentationTest)
#include "tst_kindpresentation.moc"
