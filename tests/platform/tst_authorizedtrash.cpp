/*
 * Checks what AuthorizedTrash passes to pkexec and how it turns the outcome into a message. PATH
 * is narrowed to a folder whose pkexec is a small script; afterwards its log and the untouched
 * items are examined. PATH belongs to the whole process, so it is put back right after the call,
 * before a failing check can leave the test function.
 */
#include "platform/authorizedtrash.h"
#include "support/testmain.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// A short write counts as failure. The file is closed before its mode is set, so the content is
// complete by the time a script written this way runs.
bool writeFile(const QString &path, const QByteArray &content, mode_t mode = 0644)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

// The Linux form hands the items to pkexec and the installed helper at once, with no move of its
// own first; a stand-in pkexec on PATH records its arguments and answers as the row says.
class AuthorizedTrashTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handsTheBatchToTheHelperOnce_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        // Each answer is shell code that ends the script. pkexec itself uses status 126 for a
        // dismissed dialog and 127 for a missing authorisation, so these two get their own
        // wording.
        QTest::newRow("password dialog dismissed")
            << QByteArray("exit 126") << u"Moving \u201Ca.txt\u201D and 1 more item to the Trash was cancelled."_s;
        QTest::newRow("not authorised, no reason")
            << QByteArray("exit 127") << u"Moving \u201Ca.txt\u201D and 1 more item to the Trash was not authorised."_s;
        // The helper's messages end in a zero byte each; only the first of them is reported.
        QTest::newRow("the helper's first message")
            << QByteArray("printf 'first refusal\\0second refusal\\0'; exit 1") << u"first refusal"_s;
        QTest::newRow("a failure without a message")
            << QByteArray("exit 3") << u"Moving \u201Ca.txt\u201D and 1 more item to the Trash failed (status 3)."_s;
    }
    void handsTheBatchToTheHelperOnce()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString log = folder.path() + u"/pkexec.log"_s;
        QVERIFY(QDir().mkpath(folder.path() + u"/bin"_s));
        // A zero byte after each argument keeps paths with spaces intact. The log is appended to,
        // so a second call would show up as extra arguments.
        QVERIFY(writeFile(folder.path() + u"/bin/pkexec"_s,
                          "#!/bin/sh\nprintf '%s\\0' \"$@\" >> '" + QFile::encodeName(log) + "'\n" + answer + '\n',
                          0755));
        const QString a = folder.path() + u"/a.txt"_s;
        const QString b = folder.path() + u"/b.txt"_s;
        QVERIFY(writeFile(a, "a"));
        QVERIFY(writeFile(b, "b"));

        const QByteArray path = qgetenv("PATH");
        // This folder alone is enough, because the script names its shell by full path and uses
        // nothing but shell built-ins.
        qputenv("PATH", QFile::encodeName(folder.path() + u"/bin"_s));
        // The first item is passed twice. The message still speaks of one more item, since the
        // repeat is dropped.
        const std::optional<QString> error = platform::AuthorizedTrash::instance().move({a, b, a});
        qputenv("PATH", path);
        QCOMPARE(error, std::optional<QString>(message));
        // Items the user could have moved alone are still in place: nothing was tried but the helper.
        QVERIFY(QFile::exists(a));
        QVERIFY(QFile::exists(b));

        QFile record(log);
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QList<QByteArray> words = record.readAll().split('\0');
        QStringList arguments;
        // Splitting leaves an empty piece after the last zero byte, so the loop stops one short:
        // "x" and its zero byte give one argument, not two.
        for (qsizetype i = 0; i + 1 < words.size(); ++i)
            arguments.append(QString::fromUtf8(words.at(i)));
        const std::optional<QString> helper = platform::authorizationHelperPath();
        QVERIFY(helper);
        // One call, each item once.
        QCOMPARE(arguments, (QStringList {*helper, u"--"_s, a, b}));
    }

    void emptyBatchRunsNothing()
    {
        const QByteArray path = qgetenv("PATH");
        // No pkexec can be found on this path, so an attempt to run it could not succeed. An empty
        // result shows that none was made.
        qputenv("PATH", "/nonexistent");
        const std::optional<QString> error = platform::AuthorizedTrash::instance().move({});
        qputenv("PATH", path);
        QCOMPARE(error, std::nullopt);
    }
};

KESTRUNE_TEST_MAIN(AuthorizedTrashTest)

#include "tst_authorizedtrash.moc"
