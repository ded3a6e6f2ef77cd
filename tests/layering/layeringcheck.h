#pragma once

#include <QList>
#include <QString>

namespace kestrune::test {

// An include of a folder that the including file's folder may not use.
struct LayeringViolation
{
    QString file; // relative to the source root
    int line = 0;
    QString text;
    QString reason;
};

// Reads every header and source below `<sourceRoot>/src` and returns each `#include "folder/…"`
// that points up: from a layer into a higher one, from a service into a view model, or from or
// into a folder without a layer.
QList<LayeringViolation> layeringViolations(const QString &sourceRoot);

} // namespace kestrune::test
