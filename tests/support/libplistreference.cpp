/*
 * Reads a property list with libplist, turns its node tree into nested QVariants and names the
 * first place where that departs from a reading handed in. differenceFromLibplist() drives the
 * work: libplistCanTake() screens the bytes, libplistReading() parses and converts them, and
 * difference() walks both values side by side. Its early ways out give an empty string too, so an
 * empty result means that no difference was found, not that both readers agreed.
 */
#include "support/libplistreference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <plist/plist.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace kestrune::test {

namespace {

// plist_t is itself a void pointer, hence unique_ptr<void>. Freeing the root frees the whole tree,
// so only the root may get such an owner, not the nodes inside it.
struct PlistDeleter
{
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistTree = std::unique_ptr<void, PlistDeleter>;
// The iterators libplist hands out are plain allocations.
using Iterator = std::unique_ptr<void, decltype(&std::free)>;

// Property list dates count seconds from this moment; the conversion in toVariant() and the range
// check in difference() both start from it.
QDateTime referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

// libplist hands out UTF-8; a leading byte order mark is a character like any other.
QString fromLibplist(const char *text, qsizetype length)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8(QByteArrayView(text, length));
}

std::optional<QVariant> toVariant(plist_t node);

// Converts the entries one by one; a single value that cannot be converted makes the whole
// dictionary nothing. Each key is an allocation to be freed here, while the values still belong to
// the tree. Of equal keys the later entry wins.
std::optional<QVariant> dictionaryToVariant(plist_t node)
{
    plist_dict_iter handle = nullptr;
    plist_dict_new_iter(node, &handle);
    const Iterator iterator(handle, &std::free);
    if (!iterator)
        return std::nullopt;
    QVariantMap map;
    while (true) {
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, handle, &key, &value);
        const std::unique_ptr<char, decltype(&std::free)> keyOwner(key, &std::free);
        // A null value marks the end and is tested first, so a null key beside a real value counts
        // as a failure and not as the end.
        if (value == nullptr)
            return QVariant(std::move(map));
        if (key == nullptr)
            return std::nullopt;
        std::optional<QVariant> converted = toVariant(value);
        if (!converted)
            return std::nullopt;
        map.insert(fromLibplist(key, qsizetype(std::strlen(key))), std::move(*converted));
    }
}

// Works like dictionaryToVariant(): items are borrowed from the tree, a null item ends the list,
// and one item that cannot be converted fails the whole array.
std::optional<QVariant> arrayToVariant(plist_t node)
{
    plist_array_iter handle = nullptr;
    plist_array_new_iter(node, &handle);
    const Iterator iterator(handle, &std::free);
    if (!iterator)
        return std::nullopt;
    QVariantList list;
    while (true) {
        plist_t item = nullptr;
        plist_array_next_item(node, handle, &item);
        if (item == nullptr)
            return QVariant(std::move(list));
        std::optional<QVariant> converted = toVariant(item);
        if (!converted)
            return std::nullopt;
        list.append(std::move(*converted));
    }
}

// Calls itself through the two container functions, one round per nesting level, so the depth of
// the input sets the stack use. Integers and identifiers both become qint64 and cannot be told
// apart afterwards. An unlisted node type gives nothing, which fails every container around it.
std::optional<QVariant> toVariant(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DICT:
        return dictionaryToVariant(node);
    case PLIST_ARRAY:
        return arrayToVariant(node);
    case PLIST_STRING: {
        uint64_t length = 0;
        // The pointer leads into the node's own storage, so the text has to be copied while the
        // tree still lives.
        const char *text = plist_get_string_ptr(node, &length);
        return QVariant(text ? fromLibplist(text, qsizetype(length)) : QString());
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(qint64(value)); // negative integers in two's complement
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
        // Division drops what is below a millisecond: 1999 microseconds add 1 ms.
        return QVariant(referenceDate().addSecs(seconds).addMSecs(microseconds / 1000));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant(qint64(value));
    }
    default:
        return std::nullopt;
    }
}

// Refuses U+0000 and unpaired surrogates. A high surrogate followed by a low one is skipped as a
// pair, so D83D DE00 passes, while DE00 D83D fails at its first unit.
bool textIsPlain(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        if (character.isNull())
            return false;
        if (character.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (character.isSurrogate())
            return false;
    }
    return true;
}

// Map keys are checked as well as values, at every depth; values without text, such as numbers and
// dates, pass.
bool holdsOnlyPlainText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return textIsPlain(value.toString());
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), holdsOnlyPlainText);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!textIsPlain(it.key()) || !holdsOnlyPlainText(it.value()))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

bool isBinary(QByteArrayView bytes)
{
    return bytes.startsWith("bplist00");
}

QByteArrayView withoutByteOrderMark(QByteArrayView bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
}

// An XML declaration that names an encoding other than UTF-8.
bool declaresAnotherEncoding(QByteArrayView bytes)
{
    // A list without a declaration, or without an encoding in it, does not match and so counts as
    // UTF-8. Latin-1 maps each byte to one character, so the search works on whatever bytes come
    // in.
    static const QRegularExpression declaration(uR"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']*)["'])"_s);
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(bytes.first(qMin(bytes.size(), 200))));
    return match.hasMatch() && match.captured(1).compare(u"UTF-8"_s, Qt::CaseInsensitive) != 0;
}

QString normalisedLineEnds(QString text)
{
    // The pair has to go first: "a\r\nb" becomes "a\nb", while replacing single "\r" first would
    // leave two line ends.
    return text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
}

// Containers are rebuilt because keys need the same turn as values. Keys that differ only in their
// line ends fall together, and the last in map order stays.
QVariant withXmlLineEnds(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return normalisedLineEnds(value.toString());
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = withXmlLineEnds(item);
        return list;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QVariantMap normalised;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            normalised.insert(normalisedLineEnds(it.key()), withXmlLineEnds(it.value()));
        return normalised;
    }
    default:
        return value;
    }
}

// Goes depth first and stops at the first difference, naming it by a path such as root/Items/2.
// Types are compared before values, so the integer 1 and the real 1.0 differ, and the switch below
// can rely on both sides having one type.
QString difference(const QVariant &theirs, const QVariant &ours, const QString &where)
{
    if (theirs.typeId() != ours.typeId())
        return where + u": libplist reads a "_s + QString::fromLatin1(theirs.typeName()) + u", ours a "_s
            + QString::fromLatin1(ours.typeName());
    switch (ours.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap theirMap = theirs.toMap();
        const QVariantMap ourMap = ours.toMap();
        // QVariantMap keeps its keys sorted, so the order of entries in the file plays no part.
        if (theirMap.keys() != ourMap.keys())
            return where + u": the keys differ"_s;
        for (auto it = ourMap.cbegin(); it != ourMap.cend(); ++it) {
            const QString inner = difference(theirMap.value(it.key()), it.value(), where + u'/' + it.key());
            if (!inner.isEmpty())
                return inner;
        }
        return QString();
    }
    case QMetaType::QVariantList: {
        const QVariantList theirList = theirs.toList();
        const QVariantList ourList = ours.toList();
        if (theirList.size() != ourList.size())
            return where + u": the lengths differ"_s;
        for (qsizetype i = 0; i < ourList.size(); ++i) {
            const QString inner = difference(theirList.at(i), ourList.at(i), where + u'/' + QString::number(i));
            if (!inner.isEmpty())
                return inner;
        }
        return QString();
    }
    case QMetaType::QString: {
        const QString theirText = theirs.toString();
        return theirText == ours.toString()
            ? QString()
            : where + u": \""_s + theirText + u"\" against \""_s + ours.toString() + u'"';
    }
    case QMetaType::Double: {
        const double a = theirs.toDouble();
        const double b = ours.toDouble();
        // NaN is unequal even to itself, so two of them have to be matched explicitly.
        return (a == b || (std::isnan(a) && std::isnan(b))) ? QString() : where + u": the reals differ"_s;
    }
    case QMetaType::QDateTime: {
        const QDateTime date = ours.toDateTime();
        const qint64 seconds = date.isValid() ? referenceDate().secsTo(date) : 0;
        if (!date.isValid() || seconds <= std::numeric_limits<qint32>::min()
            || seconds >= std::numeric_limits<qint32>::max())
            return QString();
        // libplist 2.2 gives the fraction of a date before 2001 a positive sign (fabs), so it reads
        // -1.5 s as -0.5 s: such dates are compared to the second they fall in, no closer; later
        // ones to the millisecond (libplist truncates microseconds, the reader rounds).
        const QDateTime reference = theirs.toDateTime();
        if (!reference.isValid())
            return where + u": the dates differ"_s;
        const qint64 apart = std::abs(reference.msecsTo(date));
        // For -1.5 s read as -0.5 s the two are 1000 ms apart, within the 2000 allowed. For 1.9996
        // s libplist's side is cut to 1.999 s and a rounded reading is 2.000 s, which is the 1 ms
        // allowed.
        return apart <= (seconds < 0 ? 2000 : 1) ? QString() : where + u": the dates differ"_s;
    }
    default:
        return theirs == ours ? QString() : where + u": the values differ"_s;
    }
}

} // namespace

// Whether every <data> element holds base64 in whole groups of four, padded only at its end: of
// anything else libplist makes its own lenient reading, which the reader need not share.
bool holdsOnlyWholeBase64(QByteArrayView text)
{
    static const QRegularExpression data(uR"(<data>([^<]*)</data>)"_s);
    static const QRegularExpression whole(uR"(^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$)"_s);
    QRegularExpressionMatchIterator it = data.globalMatch(QString::fromLatin1(text));
    while (it.hasNext()) {
        QString payload = it.next().captured(1);
        // Base64 may be wrapped and indented, so white space goes before the groups are counted.
        // "QUI=" then passes, "QUI" does not, and an empty payload passes as zero groups.
        payload.remove(QRegularExpression(uR"(\s)"_s));
        if (!whole.match(payload).hasMatch())
            return false;
    }
    return true;
}

bool libplistCanTake(QByteArrayView bytes, const QVariant &ours)
{
    // The size and text rules hold for both formats; the size limit also keeps the casts to
    // uint32_t in libplistReading() exact. Binary lists leave before the XML rules, since zero
    // bytes are ordinary in them.
    if (bytes.size() > maxLibplistBytes || !holdsOnlyPlainText(ours))
        return false;
    if (isBinary(bytes))
        return true;
    const QByteArrayView text = withoutByteOrderMark(bytes);
    return !text.contains('\0') && !declaresAnotherEncoding(text) && holdsOnlyWholeBase64(text);
}

std::optional<QVariant> libplistReading(QByteArrayView bytes)
{
    plist_t root = nullptr;
    if (isBinary(bytes)) {
        plist_from_bin(bytes.data(), uint32_t(bytes.size()), &root);
    } else {
        const QByteArrayView text = withoutByteOrderMark(bytes);
        plist_from_xml(text.data(), uint32_t(text.size()), &root);
    }
    // The parsers' return values are not used: a root that is still null is the sign of failure.
    if (root == nullptr)
        return std::nullopt;
    // Takes ownership before the conversion, so the tree is freed on each way out; the reading
    // holds copies and outlives it.
    const PlistTree tree(root);
    std::optional<QVariant> reading = toVariant(root);
    if (reading && !isBinary(bytes))
        reading = withXmlLineEnds(*reading);
    return reading;
}

QString differenceFromLibplist(QByteArrayView bytes, const std::optional<QVariant> &ours)
{
    // Screening has to come before parsing, because libplistReading() does none of its own.
    if (!ours || !libplistCanTake(bytes, *ours))
        return QString();
    const std::optional<QVariant> theirs = libplistReading(bytes);
    if (!theirs)
        return QString();
    return difference(*theirs, *ours, u"root"_s);
}

} // namespace kestrune::test
