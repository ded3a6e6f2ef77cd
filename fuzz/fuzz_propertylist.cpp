// Property lists are untrusted: whatever the bytes, both readings end, neither crashes, the quick
// reading of the root dictionary's strings agrees with the full parse key for key and value for
// value, and the full parse reads what libplist reads wherever libplist can take the bytes (see
// tests/support/libplistreference.h for the lists it cannot take and how they are left out).

#include "fuzzsupport.h"

#include "platform/propertylist.h"
#include "support/libplistreference.h"

#include <cstdint>
#include <cstdio>

#include <QStringList>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QStringList keys {u"CFBundleIdentifier"_s, u"CFBundleName"_s, u"CFBundleDisplayName"_s, u"k"_s};
    const QByteArrayView bytes = kestrune::fuzz::bytesOf(data, size);
    const std::optional<QVariant> tree = kestrune::platform::parsePropertyList(bytes);
    const std::optional<QHash<QString, QString>> strings = kestrune::platform::propertyListStrings(bytes, keys);
    // Both read the same lists: a dictionary at the root for one is one for the other.
    const bool isDictionary = tree && tree->typeId() == QMetaType::QVariantMap;
    kestrune::fuzz::check(strings.has_value() == isDictionary, "the quick reading and the full parse disagree");
    if (isDictionary) {
        const QVariantMap map = tree->toMap();
        for (const QString &key : keys) {
            const QVariant value = map.value(key);
            const bool isString = value.typeId() == QMetaType::QString;
            kestrune::fuzz::check(isString == strings->contains(key), "a key's presence differs");
            kestrune::fuzz::check(!isString || strings->value(key) == value.toString(), "a key's value differs");
        }
    }
    const QString difference = kestrune::test::differenceFromLibplist(bytes, tree);
    if (!difference.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(difference));
        kestrune::fuzz::fail("the full parse and libplist disagree");
    }
    return 0;
}
