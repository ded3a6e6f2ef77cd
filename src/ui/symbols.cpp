#include "ui/symbols.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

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

// The grey of the theme's symbolic icons, so that tinting treats stand-ins like theme icons.
const QColor standInInk(46, 52, 54);

// The first theme name that the theme really has; empty when none.
QString firstThemeName(const QStringList &names)
{
    for (const QString &name : names) {
        if (QIcon::hasThemeIcon(name) && !QIcon::fromTheme(name).pixmap(QSize(32, 32)).isNull())
            return name;
    }
    return {};
}

// Simple line pictures on a 16-unit grid for the families of symbols, so that even without an
// icon theme each symbol keeps a recognisable shape.
void drawStandIn(QPainter &painter, const QRectF &rect, const QString &symbolName)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 16.0, rect.height() / 16.0);
    QPen pen(standInInk, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const bool filled = symbolName.endsWith(u".fill"_s);

    auto folder = [&] {
        QPainterPath path;
        path.moveTo(1.5, 3);
        path.lineTo(6, 3);
        path.lineTo(7.5, 4.5);
        path.lineTo(14.5, 4.5);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        painter.drawPath(path);
    };
    auto roundedSquare = [&](bool dashed) {
        if (dashed) {
            QPen dashes = pen;
            dashes.setDashPattern({1.5, 1.2});
            painter.setPen(dashes);
        }
        painter.drawRoundedRect(QRectF(2, 2, 12, 12), 3, 3);
        painter.setPen(pen);
    };
    auto check = [&](const QPointF &origin, qreal scale) {
        QPainterPath path;
        path.moveTo(origin + QPointF(-3, 0) * scale);
        path.lineTo(origin + QPointF(-1, 2) * scale);
        path.lineTo(origin + QPointF(3, -2.2) * scale);
        painter.drawPath(path);
    };
    auto letter = [&](const QString &text, const QRectF &box, int pixelSize) {
        QFont glyphFont = painter.font();
        glyphFont.setPixelSize(pixelSize);
        glyphFont.setBold(true);
        painter.setFont(glyphFont);
        painter.drawText(box, Qt::AlignCenter, text);
    };
    auto badgeHole = [&] {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPointF(12, 12), 4.6, 4.6);
        painter.restore();
    };

    if (symbolName == u"folder"_s) {
        folder();
    } else if (symbolName == u"questionmark.folder"_s) {
        folder();
        letter(u"?"_s, QRectF(1.5, 4.5, 13, 9), 8);
    } else if (symbolName.startsWith(u"archivebox"_s) || symbolName.startsWith(u"shippingbox"_s)) {
        painter.setBrush(filled ? QBrush(standInInk) : QBrush());
        painter.drawRect(QRectF(2.5, 6, 11, 8));
        painter.drawRect(QRectF(1.5, 2.5, 13, 3.5));
        painter.setPen(filled ? QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap) : pen);
        painter.drawLine(QPointF(6, 9), QPointF(10, 9));
    } else if (symbolName == u"doc.text"_s || symbolName == u"applescript"_s) {
        QPainterPath page;
        page.moveTo(3, 1.5);
        page.lineTo(10, 1.5);
        page.lineTo(13, 4.5);
        page.lineTo(13, 14.5);
        page.lineTo(3, 14.5);
        page.closeSubpath();
        painter.drawPath(page);
        for (qreal y : {7.0, 9.5, 12.0})
            painter.drawLine(QPointF(5.5, y), QPointF(10.5, y));
    } else if (symbolName.startsWith(u"gearshape"_s)) {
        painter.save();
        painter.translate(8, 8);
        for (int tooth = 0; tooth < 8; ++tooth) {
            painter.drawLine(QPointF(0, -4.5), QPointF(0, -6.5));
            painter.rotate(45);
        }
        painter.restore();
        painter.setBrush(filled ? QBrush(standInInk) : QBrush());
        painter.drawEllipse(QPointF(8, 8), 4.5, 4.5);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(filled ? QPen(Qt::white, 1.5) : pen);
        painter.drawEllipse(QPointF(8, 8), 1.6, 1.6);
    } else if (symbolName == u"slider.horizontal.3"_s) {
        for (auto [y, knob] : {std::pair {3.5, 10.5}, {8.0, 5.0}, {12.5, 9.0}}) {
            painter.drawLine(QPointF(1.5, y), QPointF(14.5, y));
            painter.setBrush(Qt::white);
            painter.drawEllipse(QPointF(knob, y), 1.8, 1.8);
            painter.setBrush(Qt::NoBrush);
        }
    } else if (symbolName == u"clock.arrow.circlepath"_s) {
        painter.drawArc(QRectF(2, 2, 12, 12), 120 * 16, 300 * 16);
        painter.drawLine(QPointF(8, 8), QPointF(8, 4.5));
        painter.drawLine(QPointF(8, 8), QPointF(10.5, 9.5));
        painter.drawLine(QPointF(2.8, 4.5), QPointF(1.5, 2.5));
        painter.drawLine(QPointF(2.8, 4.5), QPointF(5, 4.2));
    } else if (symbolName == u"globe"_s) {
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.drawEllipse(QRectF(5, 1.5, 6, 13));
        painter.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    } else if (symbolName == u"network"_s) {
        painter.drawLine(QPointF(8, 4), QPointF(3.5, 12));
        painter.drawLine(QPointF(8, 4), QPointF(12.5, 12));
        painter.drawLine(QPointF(3.5, 12), QPointF(12.5, 12));
        painter.setBrush(standInInk);
        for (QPointF node : {QPointF(8, 3.5), QPointF(3.5, 12.5), QPointF(12.5, 12.5)})
            painter.drawEllipse(node, 2, 2);
    } else if (symbolName == u"birthday.cake"_s) {
        painter.drawRoundedRect(QRectF(2, 8, 12, 6), 1.5, 1.5);
        painter.drawLine(QPointF(2, 11), QPointF(14, 11));
        painter.drawLine(QPointF(8, 8), QPointF(8, 5));
        painter.setBrush(standInInk);
        painter.drawEllipse(QPointF(8, 3), 0.9, 1.3);
    } else if (symbolName == u"wrench.and.screwdriver"_s) {
        painter.setPen(QPen(standInInk, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(3, 13), QPointF(11, 5));
        painter.drawLine(QPointF(3, 3), QPointF(13, 13));
        painter.setPen(pen);
        painter.drawEllipse(QPointF(12, 4), 2.5, 2.5);
    } else if (symbolName == u"app.dashed"_s) {
        roundedSquare(true);
    } else if (symbolName == u"app.badge.checkmark"_s) {
        roundedSquare(false);
        badgeHole();
        painter.setBrush(standInInk);
        painter.drawEllipse(QPointF(12, 12), 3.6, 3.6);
        painter.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        check(QPointF(12, 12), 0.7);
    } else if (symbolName == u"questionmark.app"_s) {
        roundedSquare(false);
        letter(u"?"_s, QRectF(2, 2, 12, 12), 8);
    } else if (symbolName == u"arrow.clockwise"_s) {
        painter.drawArc(QRectF(2.5, 2.5, 11, 11), 100 * 16, -320 * 16);
        QPainterPath head;
        head.moveTo(8.5, 0.8);
        head.lineTo(11, 2.8);
        head.lineTo(8.5, 4.8);
        painter.drawPath(head);
    } else if (symbolName == u"lock.shield"_s) {
        QPainterPath shield;
        shield.moveTo(8, 1);
        shield.lineTo(14, 3);
        shield.cubicTo(14, 9, 11.5, 13, 8, 15);
        shield.cubicTo(4.5, 13, 2, 9, 2, 3);
        shield.closeSubpath();
        painter.drawPath(shield);
        painter.setBrush(standInInk);
        painter.drawRect(QRectF(5.8, 7.5, 4.4, 3.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(6.3, 5, 3.4, 4.5), 0, 180 * 16);
    } else if (symbolName.startsWith(u"lock"_s)) {
        painter.setBrush(standInInk);
        painter.drawRoundedRect(QRectF(3, 7, 10, 7.5), 1.5, 1.5);
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(5, 2, 6, 9), 0, 180 * 16);
        painter.drawLine(QPointF(5, 6.5), QPointF(5, 7));
        painter.drawLine(QPointF(11, 6.5), QPointF(11, 7));
    } else if (symbolName.startsWith(u"checkmark.circle"_s)) {
        painter.setBrush(filled ? QBrush(standInInk) : QBrush());
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.setPen(filled ? QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin) : pen);
        check(QPointF(8, 8.2), 1.0);
    } else if (symbolName == u"checkmark.square.fill"_s || symbolName == u"minus.square"_s) {
        const bool tick = symbolName == u"checkmark.square.fill"_s;
        painter.setBrush(tick ? QBrush(standInInk) : QBrush());
        painter.drawRoundedRect(QRectF(2, 2, 12, 12), 2.5, 2.5);
        painter.setPen(tick ? QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin) : pen);
        if (tick)
            check(QPointF(8, 8.2), 1.0);
        else
            painter.drawLine(QPointF(5, 8), QPointF(11, 8));
    } else if (symbolName == u"trash"_s) {
        painter.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
        painter.drawLine(QPointF(6.5, 2), QPointF(9.5, 2));
        QPainterPath can;
        can.moveTo(4, 4);
        can.lineTo(5, 14);
        can.lineTo(11, 14);
        can.lineTo(12, 4);
        painter.drawPath(can);
    } else if (symbolName == u"nosign"_s) {
        painter.drawEllipse(QRectF(2, 2, 12, 12));
        painter.drawLine(QPointF(4.2, 11.8), QPointF(11.8, 4.2));
    } else {
        // An unknown name still shows: a rounded square with the name's initial.
        roundedSquare(false);
        letter(symbolName.left(1).toUpper(), QRectF(2, 2, 12, 12), 8);
    }
    painter.restore();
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

QStringList knownSymbolNames()
{
    QStringList names = symbolSources().keys();
    names.sort();
    return names;
}

} // namespace kestrune
