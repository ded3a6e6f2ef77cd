/*
 * Gathers rows from static registrars into a map sorted by order and hands them out as a list
 * copied from it.
 */
#include "benchregistry.h"

#include <algorithm>
#include <map>

namespace kestrune::bench {

namespace {

// A function-local static exists from its first use, so registrars in other files can run in
// whatever order static initialisation takes.
std::multimap<int, BenchRow> &ordered()
{
    static std::multimap<int, BenchRow> table;
    return table;
}

} // namespace

QList<BenchRow> &BenchRegistry::rows()
{
    static QList<BenchRow> list;
    // Rows are only ever added, so an equal size means the copy is current.
    if (list.size() != qsizetype(ordered().size())) {
        list.clear();
        for (const auto &[order, row] : ordered())
            list.append(row);
    }
    return list;
}

const BenchRow *BenchRegistry::find(const QString &id)
{
    const QList<BenchRow> &all = rows();
    const auto found = std::find_if(all.cbegin(), all.cend(), [&id](const BenchRow &row) { return row.id == id; });
    return found == all.cend() ? nullptr : &*found;
}

BenchRegistry::Registrar::Registrar(int order, BenchRow row)
{
    ordered().emplace(order, std::move(row));
}

} // namespace kestrune::bench
