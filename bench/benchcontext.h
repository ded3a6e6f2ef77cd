#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QTemporaryDir>

namespace kestrune::bench {

// What every row gets: a work folder for its trees and how often to repeat a timing.
class BenchContext final
{
public:
    // `workFolder` empty: a temporary folder, removed at the end.
    BenchContext(const QString &workFolder, int repetitions);

    const QString &workFolder() const { return m_workFolder; }
    int repetitions() const { return m_repetitions; }

    // The folder `name` in the work folder, built by `build` unless an earlier row (or the parent
    // process of an isolated row) built it already. Empty when building failed.
    QString tree(const QString &name, const std::function<bool(const QString &folder)> &build);

private:
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_workFolder;
    int m_repetitions;
};

} // namespace kestrune::bench
