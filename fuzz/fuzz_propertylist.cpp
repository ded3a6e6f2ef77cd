// Property lists are untrusted: whatever the bytes, both readings end, neither crashes, and the
// quick reading of the root dictionary's strings agrees with the full parse through libplist, key
// for key and value for value.

#include "platform/propertylist.h"

#include <cstdint>
#include <cstdlib>

#include <QStringList>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QStringList keys{u"CFBundleIdentifier"_s, u"CFBundleName"_s, u"CFBundleDisplayName"_s, u"k"_s};
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QVariant> tree = kestrune::platform::parsePropertyList(bytes);
    const std::optional<QHash<QString, QString>> strings = kestrune::platform::propertyListStrings(bytes, keys);
    // Both read the same lists: a dictionary at the root for one is one for the other.
    if (strings.has_value() != (tree && tree->typeId() == QMetaType::QVariantMap))
        std::abort();
    if (tree && tree->typeId() == QMetaType::QVariantMap) {
        if (!strings)
            std::abort();
        const QVariantMap map = tree->toMap();
        for (const QString &key : keys) {
            const QVariant value = map.value(key);
            const bool isString = value.typeId() == QMetaType::QString;
            if (isString != strings->contains(key))
                std::abort();
            if (isString && strings->value(key) != value.toString())
                std::abort();
        }
    }
    return 0;
}
