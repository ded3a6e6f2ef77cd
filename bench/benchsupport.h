#pragma once

#include <functional>
#include <utility>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kestrune::bench {

// The best wall time of `repetitions` runs of `work`, in milliseconds, after one warm-up run that
// brings the file system's caches to the same state for every contender.
double bestOfMilliseconds(int repetitions, const std::function<void()> &work);

// The best wall times of `ours` and of `baseline`, run in turns so that a busy machine slows both
// alike: {ours, baseline} in milliseconds.
std::pair<double, double> bestOfInTurns(int repetitions, const std::function<void()> &ours,
                                        const std::function<void()> &baseline);

// The resident set of this process, from /proc/self/statm.
qint64 residentBytes();

struct ProcessRun
{
    int exitCode = -1;
    QByteArray output;
};
ProcessRun runProcess(const QString &program, const QStringList &arguments);

// One run of a program with its wall time and its peak resident set (from wait4), standard output
// kept, standard error passed through.
struct MeasuredRun
{
    int exitCode = -1;
    double milliseconds = 0;
    qint64 peakResidentBytes = 0;
    QByteArray output;
};
MeasuredRun runMeasured(const QString &program, const QStringList &arguments);

// Writes `bytes` real bytes, so that the file's blocks are allocated.
bool writeFileOfSize(const QString &path, qint64 bytes);
bool writeFile(const QString &path, const QByteArray &content);

// An Info.plist the size and shape of a real one (about forty keys), XML or binary.
QByteArray sampleInfoPlist(int index, bool binary);

QString milliseconds(double value);
QString megabytes(qint64 bytes);
QString times(double ratio);

} // namespace kestrune::bench
