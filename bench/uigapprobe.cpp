// kestrune-bench-uigap TREE REPETITIONS: opens a main window on the Mac tree TREE as many times as
// asked, each time ticking a 10 ms timer on the UI thread until the window's catalogue is scanned,
// listed and measured, then for as long again on an idle event loop. Prints the longest gaps
// between ticks as one JSON object for kestrune-bench.

#include "base/appsettings.h"
#include "catalogue/applistviewmodel.h"
#include "platform/locations.h"
#include "platform/userdefaults.h"
#include "ui/contentview.h"
#include "ui/mainwindow.h"
#include "ui/symbols.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

constexpr int tickInterval = 10;
constexpr int timeoutMs = 120'000;

// Settings kept in memory: the probe must not write the user's own.
class MemoryDefaults final : public platform::UserDefaults
{
public:
    std::optional<QString> string(const QString &key) const override
    {
        return m_values.contains(key) ? std::optional<QString>(m_values.value(key).toString()) : std::nullopt;
    }
    bool boolean(const QString &key) const override { return m_values.value(key).toBool(); }
    void setString(const QString &key, const QString &value) override { m_values.insert(key, value); }
    void setBoolean(const QString &key, bool value) override { m_values.insert(key, value); }

private:
    QHash<QString, QVariant> m_values;
};

// Runs the event loop until `done` holds, ticking the timer; the longest gap between two ticks.
qint64 longestGap(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(tickInterval);
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (done() || now > timeoutMs)
            loop.quit();
    });
    tick.start();
    loop.exec();
    return longest;
}

bool settled(const ContentView &content)
{
    const AppListViewModel *model = content.listViewModel();
    if (model->isLoading() || model->apps().isEmpty())
        return false;
    const QList<InstalledApp> &apps = model->apps();
    return std::all_of(apps.cbegin(), apps.cend(),
                       [](const InstalledApp &app) { return app.bundleSizeBytes.has_value(); });
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The table is the output; the platform plugin's remarks are not.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    const QString tree = arguments.at(1);
    const int repetitions = std::max(1, arguments.at(2).toInt());
    initializeIconTheme();

    MemoryDefaults defaults;
    const platform::ServiceOverride<platform::UserDefaults> defaultsOverride(defaults);
    AppSettings::shared().setHasCompletedOnboarding(true);
    const platform::ServiceOverride<platform::Locations> locations(
        std::make_unique<platform::FixedLocations>(tree + u"/root"_s, tree + u"/home"_s));

    qint64 worst = 0;
    qint64 idleWorst = 0;
    qint64 slowest = 0;
    qsizetype listed = 0;
    for (int run = 0; run < repetitions; ++run) {
        // A new window scans, lists and measures everything when it appears.
        QElapsedTimer refresh;
        refresh.start();
        auto window = std::make_unique<MainWindow>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        worst = std::max(worst, longestGap([&] { return settled(*window->contentView()); }));
        const qint64 took = refresh.elapsed();
        slowest = std::max(slowest, took);
        listed = window->contentView()->listViewModel()->apps().size();
        window.reset();
        QElapsedTimer idle;
        idle.start();
        idleWorst = std::max(idleWorst, longestGap([&] { return idle.elapsed() >= took; }));
    }
    const QJsonObject figures {
        {u"worst"_s, worst}, {u"idle"_s, idleWorst}, {u"slowest"_s, slowest}, {u"listed"_s, listed}};
    const QByteArray json = QJsonDocument(figures).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}
