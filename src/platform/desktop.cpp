#include "platform/desktop.h"

#include <gio/gio.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

// Opens the link with the desktop's default handler for its scheme. A scheme nothing handles (the
// Mac's settings links, here) is refused quietly instead of leaving the toolkit to print a warning.
bool openWithDefaultHandler(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QByteArray scheme = url.scheme().toUtf8();
    GAppInfo *handler = url.isLocalFile() ? nullptr : g_app_info_get_default_for_uri_scheme(scheme.constData());
    if (!url.isLocalFile() && handler == nullptr)
        return false;
    if (handler != nullptr)
        g_object_unref(handler);
    const QByteArray uri = url.toEncoded();
    GError *error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(uri.constData(), nullptr, &error);
    if (error != nullptr)
        g_error_free(error);
    return launched != FALSE;
}

class FreedesktopDesktop final : public Desktop
{
public:
    bool openUrl(const QUrl &url) override { return openWithDefaultHandler(url); }

    // Asks the file manager over D-Bus without waiting for it, so a slow or absent file manager
    // never holds up the window; when the call fails, the enclosing folder is opened instead.
    bool revealItem(const QString &path) override
    {
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return openWithDefaultHandler(folder);
        const QString service = u"org.freedesktop.FileManager1"_s;
        QDBusMessage call
            = QDBusMessage::createMethodCall(service, u"/org/freedesktop/FileManager1"_s, service, u"ShowItems"_s);
        call << QStringList {QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded())} << QString();
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder] {
            if (watcher->isError())
                openWithDefaultHandler(folder);
            watcher->deleteLater();
        });
        return true;
    }
};

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(Desktop, FreedesktopDesktop)

} // namespace kestrune::platform
