/*
 * Sets up the environment variables of a test process and lets the same binary run one named
 * function instead of its tests. Static ScenarioRegistrar objects fill a table before main()
 * starts, and runScenarioIfAsked() looks the name up there.
 */
#include "support/testenvironment.h"

#include <cstdlib>
#include <map>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace kestrune::test {

namespace {

QString &homeStorage()
{
    static QString home;
    return home;
}

// Built on first use, because registrars in different source files run during static
// initialisation in no fixed order.
std::map<std::string, ScenarioFunction> &scenarios()
{
    static std::map<std::string, ScenarioFunction> table;
    return table;
}

void setVariable(const char *name, const QString &value)
{
    qputenv(name, QFile::encodeName(value));
}

} // namespace

TestEnvironment::TestEnvironment()
{
    // The inherited HOME stays in use and m_home stays null, so no folder is deleted at the end.
    if (qEnvironmentVariableIsSet("KESTRUNE_TEST_KEEP_HOME")) {
        homeStorage() = qEnvironmentVariable("HOME");
        return;
    }
    m_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/kestrune-test-XXXXXX"_s);
    const QString home = m_home->path();
    homeStorage() = home;
    setVariable("HOME", home);
    setVariable("XDG_DATA_HOME", home + u"/.local/share"_s);
    setVariable("XDG_CONFIG_HOME", home + u"/.config"_s);
    setVariable("XDG_CACHE_HOME", home + u"/.cache"_s);
    qunsetenv("KESTRUNE_ROOT");
    qunsetenv("XDG_DATA_DIRS_KESTRUNE");
    // The tests speak English unless they choose otherwise.
    qputenv("LANGUAGE", "en_US");
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
}

TestEnvironment::~TestEnvironment() = default;

const QString &TestEnvironment::home()
{
    return homeStorage();
}

QString TestEnvironment::sourceDir()
{
    return qEnvironmentVariable("KESTRUNE_SOURCE_DIR", QStringLiteral(KESTRUNE_SOURCE_DIR_DEFAULT));
}

QString TestEnvironment::binaryDir()
{
    return qEnvironmentVariable("KESTRUNE_BINARY_DIR", QStringLiteral(KESTRUNE_BINARY_DIR_DEFAULT));
}

ScenarioRegistrar::ScenarioRegistrar(const char *name, ScenarioFunction function)
{
    scenarios()[name] = function;
}

bool runScenarioIfAsked(int argc, char **argv, int &status)
{
    // Expects the program, the flag, the scenario's name, then its own arguments from index 3 on.
    if (argc < 3 || std::string(argv[1]) != "--kestrune-scenario")
        return false;
    const auto found = scenarios().find(argv[2]);
    // An unknown name still returns true, so the caller exits with 125 instead of running the
    // tests.
    if (found == scenarios().end()) {
        status = 125;
        return true;
    }
    QCoreApplication application(argc, argv);
    QStringList arguments;
    for (int i = 3; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    status = found->second(arguments);
    return true;
}

} // namespace kestrune::test
