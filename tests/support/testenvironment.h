#pragma once

#include <memory>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kestrune::test {

// Every test process runs in a fresh temporary HOME, so that settings and the Trash of a test
// never touch the user's own. Set up before any application object or GLib call exists.
class TestEnvironment final
{
public:
    TestEnvironment();
    ~TestEnvironment();

    static const QString &home();
    // The source tree and the build tree, as CTest passes them.
    static QString sourceDir();
    static QString binaryDir();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

// Child processes started by runUnprivileged() re-enter the test binary here.
using ScenarioFunction = int (*)(const QStringList &arguments);
struct ScenarioRegistrar
{
    ScenarioRegistrar(const char *name, ScenarioFunction function);
};
// True when the process was started to run a scenario; `status` is then its exit status.
bool runScenarioIfAsked(int argc, char **argv, int &status);

} // namespace kestrune::test

// Defines a scenario that a child process can run: int name(const QStringList &arguments).
#define KESTRUNE_TEST_SCENARIO(name)                                                                                   \
    static int kestruneScenario_##name(const QStringList &arguments);                                                  \
    static const ::kestrune::test::ScenarioRegistrar kestruneScenarioRegistrar_##name(#name,                           \
                                                                                      &kestruneScenario_##name);       \
    static int kestruneScenario_##name([[maybe_unused]] const QStringList &arguments)
