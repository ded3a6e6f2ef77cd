/*
 * Times work inside this process or in a child process, writes test files and sample property
 * lists, and formats figures. The in-process timers keep the smallest time, since other load on
 * the machine tends to add to it. Child programs run through QProcess when output and exit code
 * are enough, and through posix_spawn and wait4 when time and peak memory are wanted too. Failures
 * to start a program or write a file come back as default values or false.
 */
#include "benchsupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <vector>

#include <spawn.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <plist/plist.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace kestrune::bench {

double bestOfMilliseconds(int repetitions, const std::function<void()> &work)
{
    work();
    double best = std::numeric_limits<double>::max();
    // At least one timed run is made even for a count of zero or less, otherwise the starting
    // maximum would be returned. With 5 repetitions the work runs six times in all.
    for (int i = 0; i < std::max(repetitions, 1); ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

std::pair<double, double> bestOfInTurns(int repetitions, const std::function<void()> &ours,
                                        const std::function<void()> &baseline)
{
    ours();
    baseline();
    std::pair<double, double> best {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    auto time = [](const std::function<void()> &work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count();
    };
    // The two minima are kept apart and may come from different passes.
    for (int i = 0; i < std::max(repetitions, 1); ++i) {
        best.first = std::min(best.first, time(ours));
        best.second = std::min(best.second, time(baseline));
    }
    return best;
}

qint64 residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The fields count pages: first the total program size, then the resident part. With 1200
    // there and pages of 4096 bytes the result is 4,915,200.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

ProcessRun runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    ProcessRun run;
    // There is no time limit, so a program that hangs blocks the caller. One that cannot be
    // started also returns here, with exitCode still -1.
    if (!process.waitForFinished(-1))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    return run;
}

MeasuredRun runMeasured(const QString &program, const QStringList &arguments)
{
    MeasuredRun run;
    // Output goes to a temporary file and not to a pipe, so the child need not wait for this
    // process to drain it while the parent blocks in wait4.
    FILE *output = std::tmpfile();
    if (output == nullptr)
        return run;
    std::vector<QByteArray> encoded {QFile::encodeName(program)};
    for (const QString &argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    // These pointers lead into the buffers of encoded, which must stay alive and unchanged until
    // the spawn. The null pointer added below ends the list.
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ::fileno(output), STDOUT_FILENO);
    // Taken before the spawn, so the program's start-up counts as part of its time.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int status = 0;
        struct rusage usage
        { };
        // Waits for this one child, so the usage does not mix in programs measured earlier.
        if (::wait4(child, &status, 0, &usage) == child) {
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            run.milliseconds = elapsed.count();
            // Linux gives ru_maxrss in units of 1024 bytes: 50,000 becomes 51,200,000 bytes.
            run.peakResidentBytes = qint64(usage.ru_maxrss) * 1024;
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    QFile file;
    // The child wrote through a duplicate of this descriptor, which shares the file offset.
    // Without the rewind, reading would start at the end of the output.
    std::rewind(output);
    if (file.open(output, QIODevice::ReadOnly))
        run.output = file.readAll();
    file.close();
    // QFile does not take over a stream passed to open, so it has to be closed here, which also
    // deletes the temporary file.
    std::fclose(output);
    return run;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncating keeps the tail of a longer earlier file from surviving. A short write counts as
    // failure, and a folder that could not be made shows up as a failed open.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool writeFileOfSize(const QString &path, qint64 bytes)
{
    return writeFile(path, QByteArray(qsizetype(bytes), 'k'));
}

// Builds one tree of libplist nodes and serialises it at the end. The index goes into names and
// identifiers so that bundles differ: 7 gives com.vendor7.Application7 and version 7.2.3.
QByteArray sampleInfoPlist(int index, bool binary)
{
    const QByteArray number = QByteArray::number(index);
    plist_t info = plist_new_dict();
    auto text = [&](const char *key, const QByteArray &value) {
        // The container takes over the node it is given, here and for the nested arrays and
        // dictionaries below, so freeing info at the end releases them all.
        plist_dict_set_item(info, key, plist_new_string(value.constData()));
    };
    text("CFBundleIdentifier", "com.vendor" + number + ".Application" + number);
    text("CFBundleName", "Application " + number);
    text("CFBundleDisplayName", "Application " + number);
    text("CFBundleShortVersionString", number + ".2.3");
    text("CFBundleVersion", "20240" + number);
    text("CFBundleExecutable", "Application" + number);
    text("CFBundleIconFile", "AppIcon");
    text("CFBundleIconName", "AppIcon");
    text("CFBundlePackageType", "APPL");
    text("CFBundleInfoDictionaryVersion", "6.0");
    text("CFBundleDevelopmentRegion", "en");
    text("LSMinimumSystemVersion", "13.0");
    text("NSHumanReadableCopyright", "Copyright © 2024 Vendor " + number + ". All rights reserved.");
    text("NSPrincipalClass", "NSApplication");
    text("NSMainNibFile", "MainMenu");
    text("DTCompiler", "com.apple.compilers.llvm.clang.1_0");
    text("DTPlatformBuild", "23C53");
    text("DTPlatformName", "macosx");
    text("DTPlatformVersion", "14.2");
    text("DTSDKBuild", "23C53");
    text("DTSDKName", "macosx14.2");
    text("DTXcode", "1520");
    text("DTXcodeBuild", "15C500b");
    text("BuildMachineOSBuild", "23C71");
    text("LSApplicationCategoryType", "public.app-category.productivity");
    for (const char *key :
         {"NSCameraUsageDescription", "NSMicrophoneUsageDescription", "NSAppleEventsUsageDescription"})
        text(key, "Application " + number + " uses this to let you work with what you choose.");
    plist_dict_set_item(info, "NSHighResolutionCapable", plist_new_bool(1));
    plist_dict_set_item(info, "NSSupportsAutomaticTermination", plist_new_bool(1));
    plist_dict_set_item(info, "LSRequiresNativeExecution", plist_new_bool(0));
    plist_t platforms = plist_new_array();
    plist_array_append_item(platforms, plist_new_string("MacOSX"));
    plist_dict_set_item(info, "CFBundleSupportedPlatforms", platforms);
    plist_t documents = plist_new_array();
    for (int type = 0; type < 3; ++type) {
        plist_t document = plist_new_dict();
        const QByteArray name = "Document " + QByteArray::number(type);
        plist_dict_set_item(document, "CFBundleTypeName", plist_new_string(name.constData()));
        plist_dict_set_item(document, "CFBundleTypeRole", plist_new_string("Editor"));
        plist_dict_set_item(document, "LSHandlerRank", plist_new_string("Owner"));
        plist_t types = plist_new_array();
        plist_array_append_item(
            types, plist_new_string(("com.vendor" + number + ".document" + QByteArray::number(type)).constData()));
        plist_dict_set_item(document, "LSItemContentTypes", types);
        plist_array_append_item(documents, document);
    }
    plist_dict_set_item(info, "CFBundleDocumentTypes", documents);
    plist_t schemes = plist_new_dict();
    plist_dict_set_item(schemes, "CFBundleURLName", plist_new_string(("com.vendor" + number).constData()));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_string(("vendor" + number).constData()));
    plist_dict_set_item(schemes, "CFBundleURLSchemes", list);
    plist_t urlTypes = plist_new_array();
    plist_array_append_item(urlTypes, schemes);
    plist_dict_set_item(info, "CFBundleURLTypes", urlTypes);

    char *data = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(info, &data, &length);
    else
        plist_to_xml(info, &data, &length);
    // Copies the bytes, so libplist's buffer can be freed. The length is passed because the binary
    // form can contain zero bytes.
    QByteArray bytes(data, qsizetype(length));
    std::free(data);
    plist_free(info);
    return bytes;
}

QString milliseconds(double value)
{
    // Small values get a second decimal: 9.876 gives 9.88 ms, 84.12 gives 84.1 ms.
    return QString::number(value, 'f', value < 10 ? 2 : 1) + u" ms"_s;
}

QString megabytes(qint64 bytes)
{
    // Decimal megabytes, so 51,200,000 bytes give 51.2 MB.
    return QString::number(double(bytes) / 1e6, 'f', 1) + u" MB"_s;
}

QString times(double ratio)
{
    return QString::number(ratio, 'f', 2) + u"×"_s;
}

} // namespace kestrune::bench
