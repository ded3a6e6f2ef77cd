/*
 * Feeds XML and binary property lists to the platform parser and checks what it reads, what it
 * refuses and what it salvages from damaged input. The bytes come from an encoder, from XML text,
 * or from BinaryPlistBuilder, which lays down single objects so that references and markers can be
 * chosen freely. Results are held against written expectations, against libplist through
 * differenceFromLibplist, whose empty answer means agreement, and against propertyListStrings, the
 * shorter reading that returns only strings of the root dictionary. The tests keep no state
 * between them; those that need files make their own temporary folder.
 */
#include "binaryplistbuilder.h"
#include "platform/propertylist.h"
#include "plistencoder.h"
#include "support/libplistreference.h"
#include "support/testmain.h"
#include "support/treebuilder.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune;
using kestrune::test::BinaryPlistBuilder;

namespace {

// A literal's bytes, the zero bytes inside it included.
template<size_t size> QByteArray withZeros(const char (&literal)[size])
{
    // The array size includes the literal's closing zero, which is not part of the data: the
    // literal "\x00" has size 2 and gives one byte.
    return QByteArray(literal, qsizetype(size - 1));
}

// The opening text may hold more than a tag, such as a key ahead of the next dictionary or a
// comment with false closing tags. Depth 2 with the defaults gives two opening tags followed by
// two closing ones.
QByteArray xmlNested(int depth, const QByteArray &open = "<array>", const QByteArray &close = "</array>")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + open.repeated(depth)
        + close.repeated(depth) + "</plist>\n";
}

// Array i holds array i + 1, the last one an integer: `depth` nested containers.
QByteArray binaryNested(int depth)
{
    // The integer sits at index depth, and a two-byte reference reaches no further than 65,535, so
    // deeper lists need four bytes for each reference.
    BinaryPlistBuilder builder(depth > 0xFFFF ? 4 : 2);
    for (int i = 0; i < depth; ++i)
        builder.add(builder.array({i + 1}));
    // Objects are numbered in the order they are added, from zero, so this one must come last for
    // the final array's reference to hit it. With depth 1, object 0 is an array referring to
    // object 1, the integer.
    builder.add(builder.integer(7));
    return builder.build();
}

// Each array refers twice to the next one: a few dozen objects that expand to 2^levels.
QByteArray doublingBomb(int levels)
{
    BinaryPlistBuilder builder;
    // Both references of array i name the same object, so each visit of it makes two visits of the
    // next. Three levels are four objects in the file but expand to eight integers.
    for (int i = 0; i < levels; ++i)
        builder.add(builder.array({i + 1, i + 1}));
    builder.add(builder.integer(1));
    return builder.build();
}

// Object 0 is the dictionary, object 1 its key and object 2 its value. The key arrives already
// encoded, so a caller can put in something that is not a string, such as an integer.
QByteArray dictionaryWithKey(const QByteArray &encodedKey)
{
    BinaryPlistBuilder builder;
    builder.add(builder.dictionary({1}, {2}));
    builder.add(encodedKey);
    builder.add(builder.asciiString("value"));
    return builder.build();
}

// The bytes are taken by value, so the caller's list stays as it was and one valid list can serve
// several damaged rows. The index must lie inside the array.
QByteArray withByte(QByteArray bytes, qsizetype index, char value)
{
    bytes[index] = value;
    return bytes;
}

// Integers are stored as qint64 because readsBothFormats compares types as well as values, and a
// plain int would not match what the parser returns. Large, at 2^40, does not fit in 32 bits, and
// Blob starts with a zero byte that a C string would end at.
QVariantMap sampleValues()
{
    return QVariantMap {
        {u"CFBundleIdentifier"_s, u"com.example.Sample"_s},
        {u"Unicode"_s, u"Gr\u00FC\u00DFe \u65E5\u672C \U0001F600"_s},
        {u"Empty"_s, QString()},
        {u"Count"_s, qint64(42)},
        {u"Negative"_s, qint64(-5)},
        {u"Large"_s, qint64(1) << 40},
        {u"Ratio"_s, 2.5},
        {u"Enabled"_s, true},
        {u"Disabled"_s, false},
        {u"Blob"_s, withZeros("\x00\x01\xFF")},
        {u"List"_s, QVariantList {u"a"_s, qint64(1), QVariantMap {{u"nested"_s, u"yes"_s}}}},
    };
}

// The keys asked of both readings. Strings under other keys, such as Unicode in sampleValues, must
// therefore not turn up in the expected results.
const QStringList bundleKeys {u"CFBundleIdentifier"_s, u"CFBundleName"_s, u"CFBundleDisplayName"_s,
                              u"CFBundleShortVersionString"_s, u"Caf\u00E9"_s};

// What the full parse says the root dictionary's strings are.
std::optional<QHash<QString, QString>> stringsThroughTheFullParse(const QByteArray &bytes, const QStringList &keys)
{
    // Gives the answer propertyListStrings has to match, the slow way. An unreadable list and a
    // root that is not a dictionary both give nullopt, whereas a readable dictionary with none of
    // the wanted strings gives an empty hash.
    const std::optional<QVariant> parsed = platform::parsePropertyList(bytes);
    if (!parsed || parsed->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = parsed->toMap();
    QHash<QString, QString> strings;
    for (const QString &key : keys) {
        // A missing key yields an invalid QVariant, so absent keys and values of other types are
        // left out by the same test.
        const QVariant value = map.value(key);
        if (value.typeId() == QMetaType::QString)
            strings.insert(key, value.toString());
    }
    return strings;
}

// The body goes in unescaped, so callers pass finished markup, including entities and deliberate
// mistakes.
QByteArray xmlDictionary(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body
        + "\n</dict>\n</plist>\n";
}

// An Info.plist in UTF-16 of either byte order, with or without a byte order mark.
QByteArray utf16InfoPlist(QStringConverter::Encoding encoding, bool withMark)
{
    // The declaration says UTF-16 without naming a byte order, so in the rows without a mark only
    // the bytes themselves show which order was used.
    const QString text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist version=\"1.0\"><dict>"
                         "<key>CFBundleIdentifier</key><string>com.example.wide</string>"
                         "<key>CFBundleName</key><string>W\u00EFde \u65E5\u672C</string></dict></plist>\n"_s;
    QStringEncoder encoder(encoding, withMark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    return encoder(text);
}

// A large Info.plist: many type declarations before the identifier, each a few objects.
QByteArray largeInfoPlist(qsizetype atLeast)
{
    QByteArray body = "<key>UTExportedTypeDeclarations</key><array>\n";
    const QByteArray description(200, 'd');
    // The loop runs on size, not on a count, so the result passes the wanted length by less than
    // one declaration, plus the closing text. At 5 MiB this makes about 16,000 dictionaries, and
    // CFBundleName comes after all of them, so a reader has to get through the lot to find it.
    for (int i = 0; body.size() < atLeast; ++i) {
        body += "<dict><key>UTTypeIdentifier</key><string>com.example.type" + QByteArray::number(i)
            + "</string><key>UTTypeDescription</key><string>" + description + "</string></dict>\n";
    }
    body += "</array>\n<key>CFBundleName</key><string>Large</string>";
    return xmlDictionary(body);
}

} // namespace

using OptionalStrings = std::optional<QHash<QString, QString>>;
// The alias is needed because the type contains a comma, which the preprocessor would take as the
// start of a second macro argument.
Q_DECLARE_METATYPE(OptionalStrings)

class PropertyListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsBothFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("XML") << int(PlistFormat::xml);
        QTest::newRow("binary") << int(PlistFormat::binary);
    }
    void readsBothFormats()
    {
        QFETCH(int, format);
        const QVariantMap values = sampleValues();
        const std::optional<QVariant> parsed = platform::parsePropertyList(encodePlist(values, PlistFormat(format)));
        QVERIFY(parsed);
        QCOMPARE(parsed->typeId(), QMetaType::QVariantMap);
        // The parsed value is compared with libplist's reading of the same bytes before it is
        // compared with the source, so an encoder fault and a parser fault show up at different
        // lines.
        QCOMPARE(test::differenceFromLibplist(encodePlist(values, PlistFormat(format)), parsed), QString());
        const QVariantMap map = parsed->toMap();
        // QVariantMap keeps its keys sorted, so the lists match whatever order the file has them
        // in.
        QCOMPARE(map.keys(), values.keys());
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QVariant read = map.value(it.key());
            // QVariant compares numbers across types, so a 1 read in place of true would pass the
            // value comparison below. Lists are exempt from the type check and are compared by
            // value alone.
            QVERIFY2(read.typeId() == it.value().typeId() || it.value().typeId() == QMetaType::QVariantList,
                     qPrintable(it.key()));
            QCOMPARE(read, it.value());
        }
    }

    // An invalid QVariant as the expected value means that the row has no written expectation: the
    // list must be accepted and agree with libplist. The very deep and very wide lists use this.
    void readsWhatWritersProduce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("expected");

        // The CDATA section yields the characters of a closing tag as text. After the space, the
        // character references 41 hexadecimal and 66 decimal are A and B, between an escaped
        // less-than and greater-than sign. The closing tags in the comment above the root must not
        // count either.
        QTest::newRow("comments, doctype, CDATA and entities")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<!-- </dict></dict> a comment is not markup -->\n"
                          "<plist version=\"1.0\"><dict>\n"
                          "  <key>A&amp;B</key><string><![CDATA[</string>]]> &lt;&#x41;&#66;&gt;</string>\n"
                          "  <key>Empty</key><string/>\n"
                          "</dict></plist>\n")
            << QVariant(QVariantMap {{u"A&B"_s, u"</string> <AB>"_s}, {u"Empty"_s, QString()}});
        QTest::newRow("byte order mark") << QByteArray(
            "\xEF\xBB\xBF<plist version=\"1.0\"><dict><key>k</key><true/></dict></plist>")
                                         << QVariant(QVariantMap {{u"k"_s, true}});
        // The first value is eA== broken up by white space, which decodes to x. The second has six
        // characters: DPLI is a full group of four and gives three bytes, while the remaining ST
        // is dropped.
        QTest::newRow("data: spacing, padding, a group left incomplete")
            << QByteArray("<plist><array><data>\n  eA=\n=\n</data><data>DPLIST</data></array></plist>")
            << QVariant(QVariantList {QByteArray("x"), QByteArray::fromBase64("DPLI")});
        QTest::newRow("array root") << QByteArray("<plist><array><string>x</string></array></plist>")
                                    << QVariant(QVariantList {u"x"_s});

        BinaryPlistBuilder zeroInValue;
        zeroInValue.add(zeroInValue.dictionary({1}, {2}));
        zeroInValue.add(zeroInValue.asciiString("CFBundleName"));
        zeroInValue.add(zeroInValue.utf16String(u"Foo\u0000Bar\u00E9"_s));
        QTest::newRow("U+0000 inside a value")
            << zeroInValue.build() << QVariant(QVariantMap {{u"CFBundleName"_s, u"Foo\u0000Bar\u00E9"_s}});

        BinaryPlistBuilder scalars;
        scalars.add(scalars.array({1, 2}));
        // The marker's low half gives the width as a power of two: 0x22 is a real of 2^2 bytes,
        // and 0x33 below is a date of 2^3 bytes.
        scalars.add(withZeros("\x22\x3F\xC0\x00\x00")); // a four-byte real, 1.5
        // Property list dates count seconds from 1 January 2001 UTC. 599,529,600 s are 6,939 days
        // of 86,400 s, which is 19 years with four leap days, hence 1 January 2020.
        scalars.add(withZeros("\x33\x41\xC1\xDE\x0C\x40\x00\x00\x00")); // a date, 599,529,600 s
        QTest::newRow("four-byte real and date")
            << scalars.build() << QVariant(QVariantList {1.5, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)});

        BinaryPlistBuilder shared(4);
        // One array and 100,000 visits to the same integer must stay within the object bound,
        // while the shared arrays in refusesHostileInput, with 216,000 integers once expanded,
        // must exceed it. The two rows bracket the bound from either side.
        shared.add(shared.array(QList<int>(100'000, 1)));
        shared.add(shared.integer(9));
        QTest::newRow("one object referred to 100,000 times") << shared.build() << QVariant();
        // The deepest nesting that is accepted. The rows with 513 levels in refusesHostileInput
        // fix the other side of the limit, for binary and XML alike.
        QTest::newRow("512 nested arrays (binary)") << binaryNested(512) << QVariant();

        // Read as the platform reads them, although libplist 2.2 reads them otherwise or not at all.
        QTest::newRow("key holding U+0000 (UTF-16)")
            << dictionaryWithKey(BinaryPlistBuilder().utf16String(u"a\u0000b\u00E9"_s))
            << QVariant(QVariantMap {{u"a\u0000b\u00E9"_s, u"value"_s}});
        QTest::newRow("key holding NUL (ASCII)")
            << dictionaryWithKey(BinaryPlistBuilder().asciiString(withZeros("a\0b")))
            << QVariant(QVariantMap {{u"a\u0000b"_s, u"value"_s}});
        BinaryPlistBuilder zeroInOneByteValue;
        zeroInOneByteValue.add(zeroInOneByteValue.dictionary({1}, {2}));
        zeroInOneByteValue.add(zeroInOneByteValue.asciiString("Label"));
        zeroInOneByteValue.add(zeroInOneByteValue.asciiString(withZeros("com.example\0evil")));
        QTest::newRow("one-byte value holding NUL: not cut short")
            << zeroInOneByteValue.build() << QVariant(QVariantMap {{u"Label"_s, u"com.example\u0000evil"_s}});
        // 0xD83D is the first half of a surrogate pair, but an N follows it. The key has to keep
        // that unit as it is: a decoder that dropped it would turn this into the real
        // CFBundleName.
        const QString loneSurrogateKey = u"CFBundle"_s + QChar(0xD83D) + u"Name"_s;
        QTest::newRow("key with an unpaired surrogate: not CFBundleName")
            << dictionaryWithKey(BinaryPlistBuilder().utf16String(loneSurrogateKey))
            << QVariant(QVariantMap {{loneSurrogateKey, u"value"_s}});
        BinaryPlistBuilder loneSurrogateValue;
        loneSurrogateValue.add(loneSurrogateValue.dictionary({1}, {2}));
        loneSurrogateValue.add(loneSurrogateValue.asciiString("CFBundleName"));
        // Here it is the second half of a pair, with no first half ahead of it.
        loneSurrogateValue.add(loneSurrogateValue.utf16String(u"Caf"_s + QChar(0xDC00) + u"\u00E9"_s));
        QTest::newRow("value with an unpaired surrogate")
            << loneSurrogateValue.build()
            << QVariant(QVariantMap {{u"CFBundleName"_s, u"Caf"_s + QChar(0xDC00) + u"\u00E9"_s}});
        BinaryPlistBuilder emptyWideValue;
        emptyWideValue.add(emptyWideValue.dictionary({1}, {2}));
        emptyWideValue.add(emptyWideValue.asciiString("CFBundleName"));
        emptyWideValue.add(emptyWideValue.utf16String(QString()));
        QTest::newRow("empty UTF-16 string")
            << emptyWideValue.build() << QVariant(QVariantMap {{u"CFBundleName"_s, QString()}});
        BinaryPlistBuilder wideUid;
        wideUid.add(wideUid.dictionary({1}, {2}));
        wideUid.add(wideUid.asciiString("k"));
        // 0x87 marks an identifier of eight bytes, the low half being the length less one. The
        // bytes after it are 00000001 00000000, or 2^32, which would become 0 if cut to 32 bits.
        wideUid.add(withZeros("\x87\x00\x00\x00\x01\x00\x00\x00\x00"));
        QTest::newRow("identifier beyond 32 bits")
            << wideUid.build() << QVariant(QVariantMap {{u"k"_s, qint64(1) << 32}});
        QTest::newRow("512 nested arrays (XML)") << xmlNested(512) << QVariant();
    }
    void readsWhatWritersProduce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, expected);
        const std::optional<QVariant> parsed = platform::parsePropertyList(bytes);
        QVERIFY(parsed);
        if (expected.isValid())
            QCOMPARE(*parsed, expected);
        QCOMPARE(test::differenceFromLibplist(bytes, parsed), QString());
    }

    // Each of these crashes, asserts in or swamps libplist 2.2 when handed over unchecked.
    void refusesHostileInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");

        const QByteArray valid = encodePlist(sampleValues(), PlistFormat::binary);
        // Shows that the undamaged list is readable, so the rows cut from it below are refused for
        // the damage and not for something in the sample.
        QVERIFY(platform::parsePropertyList(valid));
        const QByteArray validXml = encodePlist(sampleValues(), PlistFormat::xml);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << withZeros("\x8F\x02zz\xFF\x00\x13 not a property list");
        QTest::newRow("binary header only") << QByteArray("bplist00");
        QTest::newRow("binary truncated") << valid.left(valid.size() / 2);
        // The trailer is the last 32 bytes. Filled with 0xFF, its count, top object and table
        // position all take the largest 64-bit value, so an unchecked sum with any of them would
        // wrap round.
        QTest::newRow("binary trailer garbage") << valid.left(valid.size() - 32) + QByteArray(32, '\xFF');
        QTest::newRow("XML truncated") << validXml.left(validXml.size() / 2);
        // XML has no way to write U+0000, neither as a raw byte nor as the reference in the next
        // row. A binary list can hold it in a string, and there readsWhatWritersProduce expects it
        // to be kept.
        QTest::newRow("XML with a raw NUL") << withZeros("<plist><dict><key>a\0b</key><true/></dict></plist>");
        QTest::newRow("XML with &#0;") << QByteArray("<plist><dict><key>a&#0;b</key><true/></dict></plist>");

        // 41 objects in the file stand for 2^40 integers, about 1.1 million million, so the
        // refusal has to come before the tree is expanded.
        QTest::newRow("doubling bomb") << doublingBomb(40);
        QTest::newRow("binary nested 100,000 deep") << binaryNested(100'000);
        QTest::newRow("binary nested 513 deep") << binaryNested(513);
        QTest::newRow("XML nested 1,000,000 deep") << xmlNested(1'000'000);
        QTest::newRow("XML nested 100,000 deep") << xmlNested(100'000, "<dict><key>k</key>", "</dict>");
        QTest::newRow("XML nested 513 deep") << xmlNested(513);
        // Every level opens one array and seems to close three inside a comment. A count of tags
        // that did not skip comments would sink below zero, although the real depth of 600 is over
        // the limit of 512.
        QTest::newRow("XML depth hidden behind closing tags in a comment")
            << xmlNested(600, "<array><!-- </array></array></array> -->");
        QTest::newRow("XML depth hidden behind closing tags in an attribute")
            << xmlNested(600, "<array a=\"</array></array>\">");
        // A processing instruction ends at its first ?>, quotation marks or not. The closing tags
        // that follow are therefore real markup, placed ahead of the 600 levels to pull a running
        // count down.
        QTest::newRow("XML depth hidden in a processing instruction")
            << "<?x \"?></plist></array></array>\" ?>" + xmlNested(600);

        BinaryPlistBuilder cycle;
        // The array's only element is the array itself, so following references without a check
        // would never end.
        cycle.add(cycle.array({0}));
        QTest::newRow("binary cycle") << cycle.build();

        // Three levels of 60 references each: 216,000 objects once expanded.
        BinaryPlistBuilder wide;
        wide.add(wide.array(QList<int>(60, 1)));
        wide.add(wide.array(QList<int>(60, 2)));
        wide.add(wide.array(QList<int>(60, 3)));
        wide.add(wide.integer(0));
        QTest::newRow("shared arrays past the object bound") << wide.build();

        // The trailer: 6 unused bytes, offset size, reference size, then object count, top object
        // and offset table position as 8-byte numbers.
        const QByteArray small = binaryNested(1);
        // The numbers are big-endian, which decides what each changed byte does. Offsets 8 and 24
        // are the top bytes of the object count and the table position, so a small change there
        // makes an enormous number, while offset 23 is the lowest byte of the top object and makes
        // it 9 when the list has just two objects.
        const qsizetype trailer = small.size() - 32;
        // The byte ahead of the trailer ends the offset table, in the entry of the last object. It
        // makes that object start at 240 or beyond, while the whole list is far shorter.
        QTest::newRow("object offset past the table") << withByte(small, trailer - 1, char(0xF0));
        QTest::newRow("object count past the table") << withByte(small, trailer + 8, char(0x7F));
        QTest::newRow("top object past the objects") << withByte(small, trailer + 23, char(9));
        QTest::newRow("offset table past the end") << withByte(small, trailer + 24, char(0x40));
        QTest::newRow("three-byte offsets") << withByte(small, trailer + 6, char(3));
        BinaryPlistBuilder dangling;
        // Only object 0 exists, so reference 5 points at nothing.
        dangling.add(dangling.array({5}));
        QTest::newRow("reference past the objects") << dangling.build();

        QTest::newRow("key that is not a string") << dictionaryWithKey(BinaryPlistBuilder().integer(3));
        BinaryPlistBuilder nullValue;
        nullValue.add(nullValue.dictionary({1}, {2}));
        nullValue.add(nullValue.asciiString("CFBundleName"));
        nullValue.add(withZeros("\x00"));
        QTest::newRow("null object (the value model has none)") << nullValue.build();
        QTest::newRow("declared entity") << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY e \"x\">]>\n"
                                                       "<plist><dict><key>k</key><string>&e;</string></dict></plist>");
        QTest::newRow("dictionary left open") << QByteArray("<plist><dict><key>CFBundleName</key><string>Foo</string>");
        QTest::newRow("array left open") << QByteArray("<array><dict></dict>");
        // The inner dictionary has a complete pair and then a data element where a key is due. The
        // fault lies under a key that nobody asks for, yet the strings reading must refuse the
        // list as well.
        QTest::newRow("value without its key in a nested dictionary")
            << QByteArray("<plist><dict><key>k</key><dict><key>a</key><string>1</string><data>eA==</data></dict>"
                          "</dict></plist>");
        QTest::newRow("larger than the cap") << QByteArray(platform::maxPropertyListFileBytes + 1, ' ');
    }
    // Both entry points have to refuse, or the catalogue would take strings from a list that the
    // full parse turns down.
    void refusesHostileInput()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!platform::parsePropertyList(bytes));
        QVERIFY(!platform::propertyListStrings(bytes, bundleKeys));
    }

    // The catalogue reads Info.plists without building the tree; it must read what libplist reads.
    void topLevelStringsAgreeWithTheFullParse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<OptionalStrings>("expected");
        using Strings = QHash<QString, QString>;
        // Stands for nullopt, an unreadable list or a root that is no dictionary. It differs from
        // an empty hash, which stands for a readable dictionary with no string under the wanted
        // keys.
        const std::optional<Strings> refused;

        QVariantMap info = sampleValues();
        info.insert(u"CFBundleName"_s, u"Sample \u00C9dition"_s);
        info.insert(u"CFBundleDisplayName"_s, qint64(3));
        info.insert(u"Caf\u00E9"_s, u"cr\u00E8me"_s);
        info.insert(u"Nested"_s, QVariantMap {{u"CFBundleShortVersionString"_s, u"not at the top"_s}});
        // Three of the five wanted keys are expected. CFBundleDisplayName is a number in this
        // list, and CFBundleShortVersionString exists only inside a nested dictionary, so neither
        // may appear.
        const Strings sample {{u"CFBundleIdentifier"_s, u"com.example.Sample"_s},
                              {u"CFBundleName"_s, u"Sample \u00C9dition"_s},
                              {u"Caf\u00E9"_s, u"cr\u00E8me"_s}};
        QTest::newRow("XML") << encodePlist(info, PlistFormat::xml) << std::optional(sample);
        QTest::newRow("binary") << encodePlist(info, PlistFormat::binary) << std::optional(sample);

        // The reference 4E is N, so the key reads CFBundleName. In the value, the comment vanishes
        // without splitting the string, the text in the CDATA section keeps its ampersand
        // unresolved, and reference 233 is the accented e.
        QTest::newRow("entities, CDATA and comments")
            << xmlDictionary(
                   "<key>CFBundle&#x4E;ame</key><string>A &amp; B<!-- gone --> &lt;<![CDATA[&raw;]]>&#233;</string>")
            << std::optional(Strings {{u"CFBundleName"_s, u"A & B <&raw;\u00E9"_s}});
        QTest::newRow("empty string") << xmlDictionary("<key>CFBundleName</key><string/>")
                                      << std::optional(Strings {{u"CFBundleName"_s, QString()}});
        QTest::newRow("whitespace kept") << xmlDictionary("<key>CFBundleName</key><string>\n  Spaced \t</string>")
                                         << std::optional(Strings {{u"CFBundleName"_s, u"\n  Spaced \t"_s}});
        QTest::newRow("later duplicate wins") << xmlDictionary(
            "<key>CFBundleName</key><string>First</string><key>CFBundleName</key><string>Second</string>")
                                              << std::optional(Strings {{u"CFBundleName"_s, u"Second"_s}});
        // The number replaces the string of the first pair. A reader that merely passed over
        // values of other types would wrongly keep First.
        QTest::newRow("later duplicate of another type")
            << xmlDictionary("<key>CFBundleName</key><string>First</string><key>CFBundleName</key><integer>2</integer>")
            << std::optional(Strings {});
        // Where a value is due, a key element counts as a string, so this is one complete pair and
        // not two keys without values.
        QTest::newRow("a second key in a row is a value") << xmlDictionary("<key>CFBundleName</key><key>Keyed</key>")
                                                          << std::optional(Strings {{u"CFBundleName"_s, u"Keyed"_s}});
        // The inner dictionary repeats a wanted key. Its string must not be taken for one of the
        // root's, and pairing at the root has to go on correctly after each container.
        QTest::newRow("values of other types") << xmlDictionary(
            "<key>CFBundleName</key><array><string>x</string></array><key>CFBundleIdentifier</key><true/>"
            "<key>CFBundleDisplayName</key><dict><key>CFBundleName</key><string>inner</string></dict>")
                                               << std::optional(Strings {});
        QTest::newRow("root array") << QByteArray("<plist><array><string>CFBundleName</string></array></plist>")
                                    << refused;
        QTest::newRow("root string") << QByteArray("<plist><string>CFBundleName</string></plist>") << refused;
        // The undefined entity sits under a key that is not asked for, so even text the strings
        // reading does not return has to be checked.
        QTest::newRow("bad entity") << xmlDictionary("<key>Other</key><string>&bogus;</string>") << refused;
        QTest::newRow("empty root dictionary") << QByteArray("<plist><dict/></plist>") << std::optional(Strings {});
        // libplist fills what follows an empty root into it; neither reading takes that.
        QTest::newRow("values after an empty root")
            << QByteArray("<plist><dict/><key>CFBundleName</key><string>x</string></plist>") << refused;
        QTest::newRow("values after the root")
            << QByteArray("<dict></dict><key>CFBundleName</key><string>x</string>") << refused;
        QTest::newRow("value without a key") << xmlDictionary("<string>lost</string>") << refused;
        // The text xmlDictionary puts after the body is 18 bytes long, so dropping 20 also takes
        // the last two letters of Open and leaves the string unfinished.
        QTest::newRow("unclosed") << xmlDictionary("<key>CFBundleName</key><string>Open").chopped(20) << refused;

        BinaryPlistBuilder duplicate;
        // The first two pairs share key object 1, with object 2, First, and then object 4, the
        // later string, which wins. The third pair has CFBundleIdentifier pointing to the integer
        // in object 5, so it yields no string.
        duplicate.add(duplicate.dictionary({1, 1, 3}, {2, 4, 5}));
        duplicate.add(duplicate.asciiString("CFBundleName"));
        duplicate.add(duplicate.asciiString("First"));
        duplicate.add(duplicate.utf16String(u"CFBundleIdentifier"_s));
        duplicate.add(duplicate.utf16String(u"Second \u00E9"_s));
        duplicate.add(duplicate.integer(4));
        QTest::newRow("binary: duplicates, UTF-16 keys, a number")
            << duplicate.build() << std::optional(Strings {{u"CFBundleName"_s, u"Second \u00E9"_s}});

        // A byte order mark inside a string is a character: a key that starts with one is another key.
        BinaryPlistBuilder marked;
        // Neither key equals a wanted one, so the result is an empty hash and not a refusal. A
        // decoder that swallowed the leading mark would report a CFBundleName and a
        // CFBundleIdentifier here.
        marked.add(marked.dictionary({1, 3}, {2, 4}));
        marked.add(marked.utf16String(u"\uFEFFCFBundleName"_s));
        marked.add(marked.utf16String(u"\uFEFFName"_s));
        // The mark is written as its three UTF-8 bytes. The literal is in two parts because the C
        // that follows is a hexadecimal digit and would otherwise be read as part of the last
        // escape; the value below has the same split for its c.
        marked.add(marked.asciiString("\xEF\xBB\xBF"
                                      "CFBundleIdentifier"));
        marked.add(marked.asciiString("\xEF\xBB\xBF"
                                      "com.example.marked"));
        QTest::newRow("binary: leading byte order marks") << marked.build() << std::optional(Strings {});
    }
    void topLevelStringsAgreeWithTheFullParse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(OptionalStrings, expected);
        // Each reading is compared with the written expectation, not just with the other one, so a
        // mistake common to both would still show.
        QCOMPARE(stringsThroughTheFullParse(bytes, bundleKeys), expected);
        QCOMPARE(test::differenceFromLibplist(bytes, platform::parsePropertyList(bytes)), QString());
        QCOMPARE(platform::propertyListStrings(bytes, bundleKeys), expected);
    }

    // Lists the platform reads; each through the full parse and the catalogue's reading, from a file.
    void readsWhatThePlatformReads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("name"); // CFBundleName in the root dictionary; invalid: unreadable

        const QVariant wideName(u"W\u00EFde \u65E5\u672C"_s);
        QTest::newRow("UTF-16 LE with a byte order mark")
            << utf16InfoPlist(QStringConverter::Utf16LE, true) << wideName;
        QTest::newRow("UTF-16 BE with a byte order mark")
            << utf16InfoPlist(QStringConverter::Utf16BE, true) << wideName;
        QTest::newRow("UTF-16 LE without a byte order mark")
            << utf16InfoPlist(QStringConverter::Utf16LE, false) << wideName;
        QTest::newRow("UTF-16 BE without a byte order mark")
            << utf16InfoPlist(QStringConverter::Utf16BE, false) << wideName;
        // The single byte E4 is an accented a in ISO-8859-1 but does not form valid UTF-8 with the
        // letters around it, so the name comes out right only if the declared encoding is
        // followed.
        QTest::newRow("ISO-8859-1") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleName</key><string>N\xE4me</string></dict></plist>\n")
                                    << QVariant(u"N\u00E4me"_s);

        BinaryPlistBuilder zero;
        // The zero byte lies in the value of Comment, not in the name that is asked for. It must
        // not make the list unreadable or disturb its neighbour.
        zero.add(zero.dictionary({1, 2}, {3, 4}));
        zero.add(zero.asciiString("CFBundleName"));
        zero.add(zero.asciiString("Comment"));
        zero.add(zero.asciiString("Zero"));
        zero.add(zero.asciiString(withZeros("before\0after")));
        QTest::newRow("binary, U+0000 inside a one-byte string") << zero.build() << QVariant(u"Zero"_s);
        BinaryPlistBuilder uid;
        uid.add(uid.dictionary({1, 2}, {3, 4}));
        uid.add(uid.asciiString("CFBundleName"));
        uid.add(uid.asciiString("$top"));
        uid.add(uid.asciiString("Archived"));
        // Eight bytes holding 2 x 2^32 + 1, or 8,589,934,593. As above, such an identifier must
        // not cost the dictionary its other entries.
        uid.add(withZeros("\x87\x00\x00\x00\x02\x00\x00\x00\x01"));
        QTest::newRow("binary, an identifier beyond 32 bits") << uid.build() << QVariant(u"Archived"_s);

        QTest::newRow("5 MiB Info.plist") << largeInfoPlist(5 * 1024 * 1024) << QVariant(u"Large"_s);
        // Each entity takes five bytes and yields one character, so 4 MiB give 838,860 repeats and
        // a name of as many ampersands.
        const QByteArray entities = QByteArrayLiteral("&amp;").repeated(4 * 1024 * 1024 / 5);
        QTest::newRow("4 MiB of entities") << xmlDictionary("<key>CFBundleName</key><string>" + entities + "</string>")
                                           << QVariant(QString(entities.size() / 5, u'&'));
        const QByteArray small = xmlDictionary("<key>CFBundleName</key><string>Small</string>");
        // Spaces after the root element are allowed, so this list and the next differ only in
        // length. This one is exactly as long as the cap and is read; one more space and it is
        // refused.
        QTest::newRow("at the size cap") << small + QByteArray(platform::maxPropertyListFileBytes - small.size(), ' ')
                                         << QVariant(u"Small"_s);
        QTest::newRow("over the size cap")
            << small + QByteArray(platform::maxPropertyListFileBytes - small.size() + 1, ' ') << QVariant();
    }
    void readsWhatThePlatformReads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, name);
        QTemporaryDir folder;
        const test::TreeBuilder tree(folder.path());
        QVERIFY(tree.writeFile(u"Info.plist"_s, bytes));
        const QString path = tree.path(u"Info.plist"_s);

        const std::optional<QVariant> parsed = platform::readPropertyList(path);
        const std::optional<QHash<QString, QString>> strings = platform::readPropertyListStrings(path, bundleKeys);
        QCOMPARE(parsed.has_value(), name.isValid());
        QCOMPARE(strings.has_value(), name.isValid());
        // Rows that expect a refusal end here, as both optionals are empty and must not be
        // dereferenced.
        if (!name.isValid())
            return;
        QCOMPARE(parsed->toMap().value(u"CFBundleName"_s), name);
        QCOMPARE(strings->value(u"CFBundleName"_s), name.toString());
        QCOMPARE(test::differenceFromLibplist(bytes, parsed), QString());
    }

    // What a damaged Info.plist still shows of its identifier.
    void salvagesIdentifiersFromDamagedLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");

        const QByteArray xml = encodePlist(
            QVariantMap {{u"CFBundleIdentifier"_s, u"com.example.Damaged"_s}, {u"CFBundleName"_s, u"Damaged"_s}},
            PlistFormat::xml);
        // The cut lies shortly before the dictionary's closing tag, so the identifier's pair is
        // still whole and can be reported.
        QTest::newRow("XML cut short") << xml.left(xml.indexOf("</dict>") - 5)
                                       << QStringList {u"com.example.Damaged"_s};
        // The first match is inside com.example.Damaged, so the text breaks off after its second
        // dot. With no closing tag the value counts for nothing, since part of an identifier would
        // name something else.
        QTest::newRow("XML cut inside the identifier") << xml.left(xml.indexOf("Damaged</string>")) << QStringList();
        // Both strings that follow the wanted key are reported in order, white space between the
        // tags notwithstanding. The third has spaces in it and is dropped, no.pe belongs to
        // another key, and the unfinished tag at the end makes the list unreadable.
        QTest::newRow("XML, two identifiers and spacing") << QByteArray(
            "<plist><dict><key>CFBundleIdentifier</key>\n\t<string>first.one</string>"
            "<key>CFBundleIdentifier</key><string>second-2_x</string><key>Other</key><string>no.pe</string>"
            "<key>CFBundleIdentifier</key><string>not an identifier</string><dict")
                                                          << QStringList {u"first.one"_s, u"second-2_x"_s};
        QStringEncoder encoder(QStringConverter::Utf16BE, QStringEncoder::Flag::WriteBom);
        QTest::newRow("UTF-16 XML cut short")
            << QByteArray(encoder(QString::fromLatin1(xml.left(xml.indexOf("</dict>") - 5))))
            << QStringList {u"com.example.Damaged"_s};
        const QByteArray binary = encodePlist(QVariantMap {{u"CFBundleIdentifier"_s, u"com.example.Damaged"_s},
                                                           {u"CFBundleName"_s, u"Damaged"_s},
                                                           {u"Wide"_s, u"org.example.\u00E9"_s}},
                                              PlistFormat::binary);
        // Of the 40 bytes removed, 32 are the trailer and the other 8 come off what precedes it.
        // With the trailer gone nothing says where the objects start, so the strings have to be
        // found in the bytes themselves.
        QTest::newRow("binary without its trailer") << binary.chopped(40) << QStringList {u"com.example.Damaged"_s};
        // The same string under another key must not be reported: looking like an identifier is
        // not enough.
        QTest::newRow("binary without the key")
            << encodePlist(QVariantMap {{u"Other"_s, u"com.example.Damaged"_s}}, PlistFormat::binary).chopped(40)
            << QStringList();
    }
    void salvagesIdentifiersFromDamagedLists()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        // Confirms that the list really is beyond the parser, which is the case salvaging is meant
        // for.
        QVERIFY(!platform::parsePropertyList(bytes));
        QCOMPARE(platform::salvageIdentifierStrings(bytes, "CFBundleIdentifier"_L1), expected);
    }

    // What counts is the file a path leads to: a link to a regular file is read like the file
    // itself, while links to devices, folders, FIFOs, oversized files and missing ones are refused
    // by both readers.
    void readsOnlyRegularFiles()
    {
        QTemporaryDir folder;
        const test::TreeBuilder tree(folder.path());
        QVERIFY(tree.writePlist(u"Info.plist"_s, QVariantMap {{u"k"_s, u"v"_s}}));
        QVERIFY(tree.symlink(u"Linked.plist"_s, tree.path(u"Info.plist"_s)));
        QVERIFY(tree.symlink(u"Zero.plist"_s, u"/dev/zero"_s));
        QVERIFY(tree.makeFolder(u"Folder.plist"_s));
        QCOMPARE(::mkfifo(QFile::encodeName(tree.path(u"Fifo.plist"_s)).constData(), 0644), 0);
        QVERIFY(tree.writeFile(u"Large.plist"_s, QByteArray(platform::maxPropertyListFileBytes + 1, ' ')));

        const QVariant expected = QVariantMap {{u"k"_s, u"v"_s}};
        QCOMPARE(platform::readPropertyList(tree.path(u"Info.plist"_s)), expected);
        QCOMPARE(platform::readPropertyList(tree.path(u"Linked.plist"_s)), expected);
        // None of these is read: a FIFO with no writer or /dev/zero would block or never end.
        for (const QString &name :
             {u"Zero.plist"_s, u"Folder.plist"_s, u"Fifo.plist"_s, u"Large.plist"_s, u"Missing.plist"_s}) {
            QVERIFY2(!platform::readPropertyList(tree.path(name)), qPrintable(name));
            QVERIFY2(!platform::readPropertyListStrings(tree.path(name), {u"k"_s}), qPrintable(name));
        }
        // The strings reading has to follow the link too, so that both readers accept the same
        // paths.
        QCOMPARE(platform::readPropertyListStrings(tree.path(u"Linked.plist"_s), {u"k"_s}),
                 std::optional(QHash<QString, QString> {{u"k"_s, u"v"_s}}));
    }
};

KESTRUNE_TEST_MAIN(PropertyListTest)
#include "tst_propertylist.moc"
