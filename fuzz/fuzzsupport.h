#pragma once

// Small helpers shared by the fuzz targets.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QString>

namespace kestrune::fuzz {

// Stops the run with a message: libFuzzer keeps the input that led here.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool condition, const char *what)
{
    if (!condition)
        fail(what);
}

inline QByteArrayView bytesOf(const uint8_t *data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Text from the bytes: UTF-8 unless the first byte is odd, then the rest as raw UTF-16, so that
// lone surrogates and other code units no UTF-8 decoding yields are tried too.
inline QString textOf(const uint8_t *data, size_t size)
{
    if (size > 0 && (data[0] & 1) != 0) {
        const size_t units = (size - 1) / 2;
        QString text(qsizetype(units), Qt::Uninitialized);
        for (size_t i = 0; i < units; ++i)
            text[qsizetype(i)] = QChar(char16_t(data[1 + 2 * i] | (data[2 + 2 * i] << 8)));
        return text;
    }
    return size == 0 ? QString() : QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
}

// A folder of this process's own in memory where possible, for targets that read real files.
inline const QString &scratchFolder()
{
    static const QString folder = [] {
        QByteArray base = qEnvironmentVariableIsSet("KESTRUNE_FUZZ_SCRATCH") ? qgetenv("KESTRUNE_FUZZ_SCRATCH")
                                                                             : QByteArray("/dev/shm");
        if (!QDir(QFile::decodeName(base)).exists())
            base = "/tmp";
        QByteArray pattern = base + "/kestrune-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            fail("no scratch folder");
        std::atexit([] { QDir(scratchFolder()).removeRecursively(); });
        return QFile::decodeName(pattern);
    }();
    return folder;
}

// Replaces the file's content with the bytes.
inline void writeFile(const QString &path, QByteArrayView bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot write the scratch file");
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(fd, bytes.data() + written, size_t(bytes.size() - written));
        if (result <= 0)
            fail("cannot write the scratch file");
        written += result;
    }
    ::close(fd);
}

} // namespace kestrune::fuzz
