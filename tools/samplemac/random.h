#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace kestrune::samplemac {

// A small deterministic generator (SplitMix64): the same seed gives the same tree on every machine
// and in every run, which neither std::random_device nor Qt's process-seeded hashes would.
class Random final
{
public:
    explicit Random(quint64 seed);

    quint64 next();
    // A number from low to high, both included.
    qint64 between(qint64 low, qint64 high);
    // `value` changed by up to `percent` percent either way.
    qint64 jitter(qint64 value, int percent);
    QByteArray bytes(qsizetype count);
    // Upper-case hexadecimal digits.
    QString hex(int digits);
    // A stream of its own for one part of the tree, so that what one part draws does not shift another.
    Random derived(QStringView salt) const;

private:
    quint64 m_state;
};

// FNV-1a over the UTF-8 form: a hash that is the same in every process.
quint64 stableHash(QStringView text);

} // namespace kestrune::samplemac
