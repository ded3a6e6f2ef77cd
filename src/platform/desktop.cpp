#include "platform/desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

bool showItemsOverDBus(const QUrl &item)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString service = u"org.freedesktop.FileManager1"_s;
    QDBusConnectionInterface *busInterface = bus.interface();
    if (busInterface == nullptr || !busInterface->isServiceRegistered(service).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, u"/org/freedesktop/FileManager1"_s,
                                                       service, u"ShowItems"_s);
    call << QStringList{QString::fromUtf8(item.toEncoded())} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

class FreedesktopDesktop final : public Desktop
{
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }

    bool revealItem(const QString &path) override
    {
        const QUrl item = QUrl::fromLocalFile(path);
        if (showItemsOverDBus(item))
            return true;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
};

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(Desktop, FreedesktopDesktop)

} // namespace kestrune::platform
