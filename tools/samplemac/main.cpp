// kestrune-sample-mac: writes a Mac-layout folder tree to point Kestrune at on Linux.
#include "samplemacgenerator.h"

#include <optional>

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kestrune::samplemac;

namespace {

// Defaults that --scale puts in place of the usual ones; --apps and --files still override them.
constexpr int scaleApplications = 1000;
constexpr qint64 scaleFiles = 100000;

// Reads an option as a number within low and high, both included. Text that is not a whole number,
// or does not fit 64 bits, fails like one out of range: the message goes to err and the result is
// empty, which main turns into exit status 2.
std::optional<qint64> number(const QCommandLineParser &parser, const QString &option, qint64 low, qint64 high,
                             QTextStream &err)
{
    bool ok = false;
    const qint64 value = parser.value(option).toLongLong(&ok);
    if (ok && value >= low && value <= high)
        return value;
    err << "kestrune-sample-mac: --" << option << " takes a number from " << low << " to " << high << ".\n";
    return std::nullopt;
}

// Qt's own notes about the session (no runtime folder and the like) are not the generator's business.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Debug, info and warning messages are dropped; critical and fatal ones still reach stderr.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        QTextStream(stderr) << message << "\n";
}

} // namespace

// Sets up Qt, turns the command line into GeneratorOptions, then hands over to the generator. Bad
// usage returns 2 before the generator is even constructed.
int main(int argc, char *argv[])
{
    // Icons are painted without any display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application object, because Qt can already print its session notes
    // while that is being constructed.
    qInstallMessageHandler(quietMessages);
    // A GUI application rather than a core one, since drawing the icons' text needs Qt's font
    // support.
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"kestrune-sample-mac"_s);

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Serves both as the default for --apps and as the number shown in the help text.
    const int curated = SampleMacGenerator::curatedApplicationCount();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Writes a sample Mac into FOLDER: FOLDER/root stands for \"/\" and FOLDER/home for the user's home. "
        u"Point Kestrune at it with KESTRUNE_ROOT=FOLDER/root HOME=FOLDER/home. FOLDER must be missing or "
        u"empty; nothing is ever overwritten. The same options give the same tree. FOLDER/manifest.json "
        u"lists what was made and what Kestrune should make of it. Exit status: 0 when the tree was written, 1 when "
        u"writing failed, 2 for bad usage or a refused folder."_s);
    const QCommandLineOption helpOption = parser.addHelpOption();
    parser.addPositionalArgument(u"FOLDER"_s, u"Where to write the sample Mac (missing or empty)."_s);
    parser.addOption(
        {u"apps"_s,
         u"Number of installed applications (default %1, the hand-made ones; more are made up)."_s.arg(curated),
         u"N"_s});
    parser.addOption(
        {u"leftovers-per-app"_s, u"Data files each application leaves in its Library folders (default 12)."_s, u"N"_s});
    parser.addOption({u"seed"_s, u"Seed of the sizes and file names (default 1)."_s, u"S"_s});
    parser.addOption({u"files"_s, u"Fill the bundles with small asset files until the tree holds N files."_s, u"N"_s});
    parser.addOption({u"max-file-bytes"_s,
                      u"Make no large file (payload, cache, disk image) longer than N bytes, for a small tree; the "
                      u"manifest keeps the sizes asked for."_s,
                      u"N"_s});
    parser.addOption(
        {u"scale"_s,
         u"A benchmark tree: --apps %1 --files %2 unless given otherwise."_s.arg(scaleApplications).arg(scaleFiles)});
    // parse() only reports problems, whereas process() would print them and exit by itself with
    // its own status. That is why --help is also handled by hand below.
    if (!parser.parse(QCoreApplication::arguments())) {
        err << "kestrune-sample-mac: " << parser.errorText() << " See --help.\n";
        return 2;
    }
    // showHelp() ends the process. The check comes before the folder is counted, so --help works
    // without a FOLDER.
    if (parser.isSet(helpOption))
        parser.showHelp(0);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        err << "kestrune-sample-mac: give exactly one FOLDER (see --help).\n";
        return 2;
    }

    GeneratorOptions options;
    // Makes a relative argument absolute, as GeneratorOptions requires, and tidies it:
    // "work/../mac/" given in /tmp becomes "/tmp/mac".
    options.folder = QDir::cleanPath(QFileInfo(positional.first()).absoluteFilePath());
    // The helper sample programs are looked for beside this executable, not in the current folder.
    options.sampleAppFolder = QCoreApplication::applicationDirPath();
    const bool scale = parser.isSet(u"scale"_s);
    // Set before the individual options are read, so an explicit value wins whatever its position
    // on the command line: --scale --apps 50 asks for 50 applications and 100000 files.
    options.applications = scale ? scaleApplications : curated;
    options.files = scale ? scaleFiles : 0;
    if (parser.isSet(u"apps"_s)) {
        const auto value = number(parser, u"apps"_s, 0, 20000, err);
        if (!value)
            return 2;
        // The upper limit of 20000 makes the narrowing to int lossless.
        options.applications = int(*value);
    }
    if (parser.isSet(u"leftovers-per-app"_s)) {
        const auto value = number(parser, u"leftovers-per-app"_s, 0, 1000, err);
        if (!value)
            return 2;
        options.leftoversPerApp = int(*value);
    }
    if (parser.isSet(u"files"_s)) {
        const auto value = number(parser, u"files"_s, 0, 2000000, err);
        if (!value)
            return 2;
        options.files = *value;
    }
    if (parser.isSet(u"max-file-bytes"_s)) {
        // Starts at 1 because 0 in the options means no limit. The top is 1099511627776 bytes (1
        // TiB); the shift needs the 64-bit type, as a 32-bit int cannot be shifted by 40.
        const auto value = number(parser, u"max-file-bytes"_s, 1, qint64(1) << 40, err);
        if (!value)
            return 2;
        options.maxFileBytes = *value;
    }
    // Does not go through number(), whose signed 64-bit result cannot hold the upper half of the
    // seed's range.
    if (parser.isSet(u"seed"_s)) {
        bool ok = false;
        options.seed = parser.value(u"seed"_s).toULongLong(&ok);
        if (!ok) {
            err << "kestrune-sample-mac: --seed takes a whole number from 0 to 18446744073709551615.\n";
            return 2;
        }
    }

    SampleMacGenerator generator(options);
    // The generator's result becomes the exit status.
    return generator.run(out, err);
}
