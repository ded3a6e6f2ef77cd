/*
 * Produces repeatable pseudo-random numbers from a 64-bit state. Numbers, bytes and digits all
 * come from next(), which moves the state on, so every draw changes what later draws return.
 * derived() reads the state without moving it and mixes in stableHash() of the salt.
 */
#include "random.h"

#include <cstring>

#include <QtEndian>

namespace kestrune::samplemac {

Random::Random(quint64 seed) : m_state(seed)
{ }

quint64 Random::next()
{
    quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

qint64 Random::between(qint64 low, qint64 high)
{
    if (high <= low)
        return low;
    const quint64 span = quint64(high - low) + 1;
    return low + qint64(next() % span);
}

qint64 Random::jitter(qint64 value, int percent)
{
    // Integer division can leave no spread: 10 at 4 percent gives 0, so the value comes back
    // unchanged and nothing is drawn.
    const qint64 spread = value * percent / 100;
    return value + between(-spread, spread);
}

QByteArray Random::bytes(qsizetype count)
{
    QByteArray result(count, Qt::Uninitialized);
    char *data = result.data();
    qsizetype i = 0;
    for (; i + 8 <= count; i += 8) {
        const quint64 word = qToLittleEndian(next());
        std::memcpy(data + i, &word, 8);
    }
    // One more word is drawn even if no bytes remain, so 16 bytes cost three draws.
    for (quint64 word = next(); i < count; ++i, word >>= 8)
        data[i] = char(word & 0xFF);
    return result;
}

QString Random::hex(int digits)
{
    static constexpr char alphabet[] = "0123456789ABCDEF";
    QString result;
    result.reserve(digits);
    for (int i = 0; i < digits; ++i)
        result.append(QChar::fromLatin1(alphabet[next() & 0xF]));
    return result;
}

Random Random::derived(QStringView salt) const
{
    Random mixer(m_state ^ stableHash(salt));
    return Random(mixer.next());
}

quint64 stableHash(QStringView text)
{
    quint64 hash = 0xCBF29CE484222325ULL;
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        hash ^= quint8(c);
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

} // namespace kestrune::samplemac
