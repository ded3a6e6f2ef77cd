#include "ui/symbols.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

// The resource lives in a static library: nothing would pull it in without this.
static void initializeSymbolResources()
{
    Q_INIT_RESOURCE(symbols);
}

namespace kestrune {

namespace {

// Where a symbol's picture comes from: theme names tried in order, and optionally a badge (also
// theme names tried in order) drawn over the lower right corner. The symbolic (monochrome) icons
// read like the platform's symbols and can be tinted; every name here exists in Adwaita 43.
struct SymbolSource
{
    QStringList names;
    QStringList badge;
};

const QHash<QString, SymbolSource> &symbolSources()
{
    static const QHash<QString, SymbolSource> table {
        // The kinds of related files.
        {u"folder"_s, {{u"folder-symbolic"_s, u"folder"_s}, {}}},
        {u"archivebox"_s, {{u"package-x-generic-symbolic"_s, u"package-x-generic"_s}, {}}},
        {u"slider.horizontal.3"_s, {{u"document-properties-symbolic"_s, u"preferences-other-symbolic"_s}, {}}},
        {u"clock.arrow.circlepath"_s, {{u"document-open-recent-symbolic"_s, u"document-open-recent"_s}, {}}},
        {u"doc.text"_s, {{u"emblem-documents-symbolic"_s, u"text-x-generic-symbolic"_s}, {}}},
        {u"gearshape.2"_s, {{u"emblem-system-symbolic"_s, u"emblem-system"_s}, {}}},
        {u"shippingbox"_s, {{u"application-x-appliance-symbolic"_s, u"package-x-generic-symbolic"_s}, {}}},
        {u"shippingbox.fill"_s, {{u"folder-publicshare-symbolic"_s, u"emblem-shared-symbolic"_s}, {}}},
        {u"globe"_s, {{u"web-browser-symbolic"_s, u"web-browser"_s}, {}}},
        {u"network"_s, {{u"preferences-system-network-symbolic"_s, u"network-workgroup-symbolic"_s}, {}}},
        {u"birthday.cake"_s, {{u"emoji-food-symbolic"_s}, {}}},
        {u"applescript"_s, {{u"utilities-terminal-symbolic"_s, u"utilities-terminal"_s}, {}}},
        {u"gearshape.2.fill"_s, {{u"applications-system-symbolic"_s, u"applications-system"_s}, {}}},
        {u"wrench.and.screwdriver"_s, {{u"preferences-system-symbolic"_s, u"preferences-system"_s}, {}}},
        // Placeholders, the drop highlight and the toolbar.
        {u"app.dashed"_s, {{u"application-x-executable-symbolic"_s, u"application-x-executable"_s}, {}}},
        {u"app.badge.checkmark"_s,
         {{u"application-x-executable-symbolic"_s, u"application-x-executable"_s},
          {u"emblem-default-symbolic"_s, u"emblem-default"_s}}},
        {u"questionmark.app"_s, {{u"dialog-question-symbolic"_s, u"dialog-question"_s}, {}}},
        {u"questionmark.folder"_s,
         {{u"folder-symbolic"_s, u"folder"_s}, {u"dialog-question-symbolic"_s, u"dialog-question"_s}}},
        {u"arrow.clockwise"_s, {{u"view-refresh-symbolic"_s, u"view-refresh"_s}, {}}},
        // Access and rights, onboarding.
        {u"lock.shield"_s, {{u"security-high-symbolic"_s, u"channel-secure-symbolic"_s}, {}}},
        {u"lock.fill"_s, {{u"changes-prevent-symbolic"_s, u"system-lock-screen-symbolic"_s}, {}}},
        {u"checkmark.circle"_s, {{u"emblem-ok-symbolic"_s, u"emblem-default-symbolic"_s}, {}}},
        {u"checkmark.circle.fill"_s, {{u"emblem-default-symbolic"_s, u"emblem-default"_s}, {}}},
        // The tick marks of the related-file rows.
        {u"checkmark.square.fill"_s, {{u"checkbox-checked-symbolic"_s}, {}}},
        {u"minus.square"_s, {{u"checkbox-mixed-symbolic"_s, u"list-remove-symbolic"_s}, {}}},
        // The bundle row's mark, which is no control and must not look like a check box.
        {u"trash"_s, {{u"user-trash-symbolic"_s, u"user-trash-full-symbolic"_s}, {}}},
        {u"nosign"_s, {{u"action-unavailable-symbolic"_s, u"process-stop-symbolic"_s}, {}}},
    };
    return table;
}

// The first theme name that the theme really has; empty when none.
QString firstThemeName(const QStringList &names)
{
    for (const QString &name : names) {
        if (QIcon::hasThemeIcon(name) && !QIcon::fromTheme(name).pixmap(QSize(32, 32)).isNull())
            return name;
    }
    return {};
}

// The stand-in, scaled to the rectangle.
void drawStandIn(QPainter &painter, const QRectF &rect, const QString &symbolName)
{
    QSvgRenderer picture(symbolStandInFile(symbolName));
    picture.render(&painter, rect);
}

// Draws one symbol at any size: a theme icon with an optional theme badge, or the stand-in; then
// tints it and dims it for the disabled state.
class SymbolIconEngine final : public QIconEngine
{
public:
    SymbolIconEngine(QString symbolName, std::optional<QStringList> themeSource, std::optional<QColor> tint)
        : m_symbolName(std::move(symbolName)), m_themeSource(std::move(themeSource)), m_tint(tint)
    { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const int side = std::max(1, int(std::min(size.width(), size.height()) * scale + 0.5));
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_themeSource)
            drawThemePicture(painter, side);
        else
            drawStandIn(painter, QRectF(0, 0, side, side), m_symbolName);
        if (m_tint) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), *m_tint);
        }
        if (mode == QIcon::Disabled) {
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(image.rect(), QColor(0, 0, 0, 90));
        }
        painter.end();
        QPixmap pixmap = QPixmap::fromImage(std::move(image));
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_symbolName, m_themeSource, m_tint); }
    QString key() const override { return u"KestruneSymbol"_s; }
    QString iconName() override { return m_symbolName; }
    bool isNull() override { return false; }

private:
    void drawThemePicture(QPainter &painter, int side) const
    {
        const QPixmap base = QIcon::fromTheme(m_themeSource->at(0)).pixmap(QSize(side, side), 1.0);
        painter.drawPixmap(QRect(0, 0, side, side), base);
        if (m_themeSource->size() < 2)
            return;
        // The badge sits in the lower right corner, cut out of the picture by a thin clear ring.
        const qreal badgeSide = side * 0.56;
        const QRectF badge(side - badgeSide, side - badgeSide, badgeSide, badgeSide);
        const qreal ring = std::max(1.0, side * 0.06);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(badge.adjusted(-ring, -ring, ring, ring));
        painter.restore();
        const int badgePixels = std::max(1, int(badgeSide + 0.5));
        painter.drawPixmap(badge.toRect(),
                           QIcon::fromTheme(m_themeSource->at(1)).pixmap(QSize(badgePixels, badgePixels), 1.0));
    }

    QString m_symbolName;
    std::optional<QStringList> m_themeSource;
    std::optional<QColor> m_tint;
};

} // namespace

void initializeIconTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &path : {u"/usr/share/icons"_s, u"/usr/local/share/icons"_s}) {
        if (!paths.contains(path))
            paths.append(path);
    }
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor"_s)
        QIcon::setThemeName(u"Adwaita"_s);
    QIcon::setFallbackThemeName(u"Adwaita"_s);
}

std::optional<QStringList> symbolThemeSource(const QString &symbolName)
{
    static QHash<QString, std::optional<QStringList>> cache;
    if (const auto found = cache.constFind(symbolName); found != cache.constEnd())
        return *found;
    std::optional<QStringList> source;
    if (const auto entry = symbolSources().constFind(symbolName); entry != symbolSources().constEnd()) {
        const QString picture = firstThemeName(entry->names);
        const QString badge = entry->badge.isEmpty() ? QString() : firstThemeName(entry->badge);
        if (!picture.isEmpty() && (entry->badge.isEmpty() || !badge.isEmpty()))
            source = badge.isEmpty() ? QStringList {picture} : QStringList {picture, badge};
    }
    cache.insert(symbolName, source);
    return source;
}

QIcon symbolIcon(const QString &symbolName)
{
    static QHash<QString, QIcon> cache;
    if (const auto found = cache.constFind(symbolName); found != cache.constEnd())
        return *found;
    const std::optional<QStringList> source = symbolThemeSource(symbolName);
    // A plain theme icon keeps the theme's own rendering (and its disabled look); pictures with a
    // badge and stand-ins are drawn by the engine.
    const QIcon icon = source && source->size() == 1 ? QIcon::fromTheme(source->at(0))
                                                     : QIcon(new SymbolIconEngine(symbolName, source, std::nullopt));
    cache.insert(symbolName, icon);
    return icon;
}

QIcon symbolIcon(const QString &symbolName, const QColor &tint)
{
    return QIcon(new SymbolIconEngine(symbolName, symbolThemeSource(symbolName), tint));
}

QPixmap symbolPixmap(const QString &symbolName, int size, qreal devicePixelRatio, std::optional<QColor> tint)
{
    SymbolIconEngine engine(symbolName, symbolThemeSource(symbolName), tint);
    return engine.scaledPixmap(QSize(size, size), QIcon::Normal, QIcon::Off, devicePixelRatio);
}

QString symbolStandInFile(const QString &symbolName)
{
    static const bool initialized = [] {
        initializeSymbolResources();
        return true;
    }();
    Q_UNUSED(initialized);
    const QString file = u":/icons/%1.svg"_s.arg(symbolName);
    // Names are the interface's own; one that is not known (or not a plain name) gets the generic picture.
    if (symbolSources().contains(symbolName) && QFile::exists(file))
        return file;
    return u":/icons/symbol.svg"_s;
}

QStringList knownSymbolNames()
{
    QStringList names = symbolSources().keys();
    names.sort();
    return names;
}

} // namespace kestrune
