#include "ui/symbols.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

// Theme names tried in order for each symbol; the symbolic (monochrome) icons come first because
// they read like the platform's symbols and can be tinted.
const QHash<QString, QStringList> &themeNames()
{
    static const QHash<QString, QStringList> table{
        {u"folder"_s, {u"folder-symbolic"_s, u"folder"_s}},
        {u"archivebox"_s, {u"package-x-generic-symbolic"_s, u"package-x-generic"_s}},
        {u"slider.horizontal.3"_s, {u"preferences-system-symbolic"_s, u"preferences-system"_s}},
        {u"clock.arrow.circlepath"_s, {u"document-open-recent-symbolic"_s, u"document-open-recent"_s}},
        {u"doc.text"_s, {u"text-x-generic-symbolic"_s, u"text-x-generic"_s}},
        {u"gearshape.2"_s, {u"emblem-system-symbolic"_s, u"emblem-system"_s}},
        {u"shippingbox"_s, {u"application-x-appliance-symbolic"_s, u"package-x-generic"_s}},
        {u"shippingbox.fill"_s, {u"folder-publicshare-symbolic"_s, u"folder-publicshare"_s}},
        {u"globe"_s, {u"web-browser-symbolic"_s, u"web-browser"_s}},
        {u"network"_s, {u"network-server-symbolic"_s, u"network-workgroup"_s}},
        {u"birthday.cake"_s, {u"emoji-food-symbolic"_s, u"emblem-favorite"_s}},
        {u"applescript"_s, {u"utilities-terminal-symbolic"_s, u"utilities-terminal"_s}},
        {u"gearshape.2.fill"_s, {u"applications-system-symbolic"_s, u"applications-system"_s}},
        {u"wrench.and.screwdriver"_s, {u"applications-utilities-symbolic"_s, u"applications-utilities"_s}},
        {u"app.dashed"_s, {u"view-app-grid-symbolic"_s, u"application-x-executable"_s}},
        {u"app.badge.checkmark"_s, {u"folder-drag-accept-symbolic"_s, u"emblem-default"_s}},
        {u"questionmark.app"_s, {u"dialog-question-symbolic"_s, u"dialog-question"_s}},
        {u"questionmark.folder"_s, {u"folder-saved-search-symbolic"_s, u"folder-saved-search"_s}},
        {u"arrow.clockwise"_s, {u"view-refresh-symbolic"_s, u"view-refresh"_s}},
        {u"lock.shield"_s, {u"channel-secure-symbolic"_s, u"security-high"_s}},
        {u"lock.fill"_s, {u"changes-prevent-symbolic"_s, u"system-lock-screen"_s}},
        {u"checkmark.circle"_s, {u"emblem-ok-symbolic"_s, u"emblem-default"_s}},
        {u"checkmark.circle.fill"_s, {u"emblem-default-symbolic"_s, u"emblem-default"_s}},
        {u"checkmark.square.fill"_s, {u"checkbox-checked-symbolic"_s}},
        {u"minus.square"_s, {u"checkbox-mixed-symbolic"_s, u"list-remove-symbolic"_s}},
    };
    return table;
}

// A neutral rounded square with the symbol's initial, so an unknown name is still visible.
QIcon drawnStandIn(const QString &symbolName)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 120, 120), 5));
    painter.drawRoundedRect(QRectF(6, 6, 52, 52), 12, 12);
    QFont letterFont = painter.font();
    letterFont.setPixelSize(32);
    letterFont.setBold(true);
    painter.setFont(letterFont);
    painter.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter, symbolName.left(1).toUpper());
    painter.end();
    return QIcon(pixmap);
}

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

QIcon symbolIcon(const QString &symbolName)
{
    static QHash<QString, QIcon> cache;
    if (const auto found = cache.constFind(symbolName); found != cache.constEnd())
        return *found;
    QIcon icon;
    for (const QString &name : themeNames().value(symbolName)) {
        icon = QIcon::fromTheme(name);
        if (!icon.isNull() && !icon.availableSizes().isEmpty())
            break;
        if (!icon.isNull() && !icon.pixmap(16).isNull())
            break;
        icon = QIcon();
    }
    if (icon.isNull())
        icon = drawnStandIn(symbolName);
    cache.insert(symbolName, icon);
    return icon;
}

QPixmap symbolPixmap(const QString &symbolName, int size, qreal devicePixelRatio, std::optional<QColor> tint)
{
    QPixmap pixmap = symbolIcon(symbolName).pixmap(QSize(size, size), devicePixelRatio);
    if (!tint || pixmap.isNull())
        return pixmap;
    QPixmap tinted(pixmap.size());
    tinted.setDevicePixelRatio(pixmap.devicePixelRatio());
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    painter.drawPixmap(0, 0, pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), *tint);
    painter.end();
    return tinted;
}

QStringList knownSymbolNames()
{
    QStringList names = themeNames().keys();
    names.sort();
    return names;
}

} // namespace kestrune
