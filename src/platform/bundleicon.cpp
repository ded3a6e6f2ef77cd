#include "platform/bundleicon.h"

#include "platform/filesystem.h"

#include <algorithm>
#include <climits>

#include <sys/stat.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

// Lists draw icons at a few dozen points; larger images (icns files carry up to 1024 pixels) are
// decoded only when the file holds nothing smaller.
constexpr int maxDecodedExtent = 256;

bool isSafeFileName(const QString &name)
{
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') && !name.contains(QChar(0));
}

bool isRegularFile(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// Qt's icns plugin warns about every element it cannot decode (JPEG 2000 icons are common); the
// program writes no log, and an undecodable icon simply falls back to the generic one.
class QuietImagePlugins final
{
public:
    QuietImagePlugins() : m_wasEnabled(QLoggingCategory::defaultCategory()->isWarningEnabled())
    {
        QLoggingCategory::defaultCategory()->setEnabled(QtWarningMsg, false);
    }
    ~QuietImagePlugins() { QLoggingCategory::defaultCategory()->setEnabled(QtWarningMsg, m_wasEnabled); }
    QuietImagePlugins(const QuietImagePlugins &) = delete;
    QuietImagePlugins &operator=(const QuietImagePlugins &) = delete;

private:
    bool m_wasEnabled;
};

QIcon decodeIcon(const QByteArray &bytes)
{
    const QuietImagePlugins quiet;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QIcon icon;
    const int count = std::max(reader.imageCount(), 1);
    int smallestLarge = -1;
    int smallestLargeExtent = INT_MAX;
    for (int index = 0; index < count; ++index) {
        if (index > 0 && !reader.jumpToImage(index))
            break;
        const QSize size = reader.size();
        const int extent = size.isValid() ? std::max(size.width(), size.height()) : 0;
        if (extent > maxDecodedExtent) {
            if (extent < smallestLargeExtent) {
                smallestLargeExtent = extent;
                smallestLarge = index;
            }
            continue;
        }
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    if (icon.isNull() && smallestLarge >= 0 && (count == 1 || reader.jumpToImage(smallestLarge))) {
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(
                image.scaled(maxDecodedExtent, maxDecodedExtent, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    return icon;
}

} // namespace

BundleIcon::BundleIcon(QString bundlePath, std::optional<QString> iconFileName)
    : m_bundlePath(std::move(bundlePath)), m_iconFileName(std::move(iconFileName))
{ }

std::optional<QString> BundleIcon::iconFilePath() const
{
    if (!m_iconFileName || !isSafeFileName(*m_iconFileName))
        return std::nullopt;
    const QString resources = m_bundlePath + u"/Contents/Resources/"_s;
    for (const QString &candidate : {*m_iconFileName, *m_iconFileName + u".icns"_s}) {
        const QString path = resources + candidate;
        if (isRegularFile(path))
            return path;
    }
    return std::nullopt;
}

QIcon BundleIcon::icon() const
{
    if (m_icon)
        return *m_icon;
    QIcon decoded;
    if (const std::optional<QString> path = iconFilePath()) {
        // Read through the regular-file guard: a FIFO put in place of the icon must not block.
        if (const std::optional<QByteArray> bytes = readRegularFile(*path, maxIconFileBytes))
            decoded = decodeIcon(*bytes);
    }
    m_icon = decoded.isNull() ? genericIcon() : decoded;
    return *m_icon;
}

QIcon BundleIcon::genericIcon()
{
    return QIcon::fromTheme(u"application-x-executable"_s);
}

} // namespace kestrune::platform
