#pragma once

#include <functional>

#include <QList>
#include <QString>

namespace kestrune::bench {

class BenchContext;

// One measured row of the table: our figure, the baseline measured in the same run, and how they
// compare with the target.
struct BenchResult
{
    QString ours; // e.g. "84.1 ms"
    QString baseline; // e.g. "121.7 ms (du -s)"
    QString result; // e.g. "0.69×"
    bool met = false;
    QString note; // anything a reader needs to trust the figure (exact match, cores, ...)
};

struct BenchRow
{
    QString id; // for --row
    QString title; // the row's name in the table
    QString target; // e.g. "≤ 1.0×"
    // Runs in a fresh child process, so that its memory figures see nothing of the other rows.
    bool isolated = false;
    std::function<BenchResult(BenchContext &context)> run;
    // Runs first, in the parent process: builds what an isolated row must not pay for itself.
    std::function<void(BenchContext &context)> prepare = {};
};

// Every row, in the order the table shows them. Rows register themselves from their own files.
class BenchRegistry final
{
public:
    static QList<BenchRow> &rows();
    static const BenchRow *find(const QString &id);

    struct Registrar
    {
        Registrar(int order, BenchRow row);
    };
};

} // namespace kestrune::bench

// KESTRUNE_BENCH_ROW(order, row): adds `row` to the table at position `order` (lower first).
#define KESTRUNE_BENCH_ROW_JOIN2(a, b) a##b
#define KESTRUNE_BENCH_ROW_JOIN(a, b) KESTRUNE_BENCH_ROW_JOIN2(a, b)
#define KESTRUNE_BENCH_ROW(order, ...)                                                                                 \
    static const ::kestrune::bench::BenchRegistry::Registrar KESTRUNE_BENCH_ROW_JOIN(kestruneBenchRow,                 \
                                                                                     __LINE__)(order, __VA_ARGS__)
