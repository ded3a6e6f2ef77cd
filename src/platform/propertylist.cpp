#include "platform/propertylist.h"

#include "platform/binaryplistscan.h"
#include "platform/filesystem.h"
#include "platform/xmlplistscan.h"

#include <cstdlib>
#include <memory>

#include <plist/plist.h>

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

// libplist 2.2 recurses once per nesting level when it parses binary lists and when it frees any
// tree, it expands shared binary objects into copies, and its key and string getters assert when
// a string holds U+0000. Nothing reaches it before the scans have bounded all three.

struct PlistDeleter
{
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistTree = std::unique_ptr<void, PlistDeleter>;

// libplist does not skip a UTF-8 byte order mark.
QByteArrayView withoutByteOrderMark(QByteArrayView bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
}

QDateTime referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

std::optional<QVariant> toVariant(plist_t node, int depth);

// The iterators libplist hands out are plain allocations.
using Iterator = std::unique_ptr<void, decltype(&std::free)>;

std::optional<QVariant> dictionaryToVariant(plist_t node, int depth)
{
    plist_dict_iter handle = nullptr;
    plist_dict_new_iter(node, &handle);
    const Iterator iterator(handle, &std::free);
    if (!iterator)
        return std::nullopt;
    QVariantMap map;
    while (true) {
        // The scans leave no key holding U+0000, so the key getter cannot assert here.
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, handle, &key, &value);
        const std::unique_ptr<char, decltype(&std::free)> keyOwner(key, &std::free);
        if (value == nullptr)
            return QVariant(std::move(map));
        if (key == nullptr)
            return std::nullopt;
        std::optional<QVariant> converted = toVariant(value, depth + 1);
        if (!converted)
            return std::nullopt;
        map.insert(QString::fromUtf8(key), std::move(*converted));
    }
}

std::optional<QVariant> arrayToVariant(plist_t node, int depth)
{
    plist_array_iter handle = nullptr;
    plist_array_new_iter(node, &handle);
    const Iterator iterator(handle, &std::free);
    if (!iterator)
        return std::nullopt;
    QVariantList list;
    list.reserve(qsizetype(plist_array_get_size(node)));
    while (true) {
        plist_t item = nullptr;
        plist_array_next_item(node, handle, &item);
        if (item == nullptr)
            return QVariant(std::move(list));
        std::optional<QVariant> converted = toVariant(item, depth + 1);
        if (!converted)
            return std::nullopt;
        list.append(std::move(*converted));
    }
}

std::optional<QVariant> toVariant(plist_t node, int depth)
{
    if (depth > maxPropertyListDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_DICT:
        return dictionaryToVariant(node, depth);
    case PLIST_ARRAY:
        return arrayToVariant(node, depth);
    case PLIST_STRING: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        if (text == nullptr)
            return QVariant(QString());
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(qint64(value)); // libplist keeps negative integers in two's complement
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return QVariant(bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray());
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return QVariant(referenceDate().addSecs(seconds).addMSecs(microseconds / 1000));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant(qint64(value));
    }
    default:
        return QVariant();
    }
}

} // namespace

std::optional<QVariant> parsePropertyList(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.size() > maxPropertyListFileBytes)
        return std::nullopt;
    plist_t root = nullptr;
    if (BinaryPlistScan::looksBinary(bytes)) {
        if (!BinaryPlistScan(bytes).passes())
            return std::nullopt;
        plist_from_bin(bytes.data(), uint32_t(bytes.size()), &root);
    } else {
        bytes = withoutByteOrderMark(bytes);
        if (!XmlPlistScan(bytes).passes())
            return std::nullopt;
        plist_from_xml(bytes.data(), uint32_t(bytes.size()), &root);
    }
    if (root == nullptr)
        return std::nullopt;
    const PlistTree tree(root);
    return toVariant(root, 0);
}

std::optional<QVariant> readPropertyList(const QString &path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, maxPropertyListFileBytes);
    if (!bytes)
        return std::nullopt;
    return parsePropertyList(*bytes);
}

std::optional<QHash<QString, QString>> propertyListStrings(QByteArrayView bytes, const QStringList &keys)
{
    if (bytes.isEmpty() || bytes.size() > maxPropertyListFileBytes)
        return std::nullopt;
    if (BinaryPlistScan::looksBinary(bytes)) {
        BinaryPlistScan scan(bytes);
        if (!scan.passes())
            return std::nullopt;
        return scan.topLevelStrings(keys);
    }
    XmlPlistScan scan(withoutByteOrderMark(bytes), keys);
    if (!scan.passes())
        return std::nullopt;
    return scan.topLevelStrings();
}

std::optional<QHash<QString, QString>> readPropertyListStrings(const QString &path, const QStringList &keys)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, maxPropertyListFileBytes);
    if (!bytes)
        return std::nullopt;
    return propertyListStrings(*bytes, keys);
}

} // namespace kestrune::platform
