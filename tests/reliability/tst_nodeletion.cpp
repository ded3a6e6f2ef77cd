// Kestrune never deletes: the one way product code takes a file away is the move into the Trash in
// src/platform/trash.cpp (and the authorisation helper that runs it as root); its journal of a
// batch's records, src/platform/trashjournal.cpp, removes only those records and itself. This test reads every
// source file under src/ and fails, with file and line, on any other call that unlinks, removes or
// renames files, and on any process started through a shell.

#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Finding
{
    int line = 0;
    QString call;
};

struct Source
{
    QString code; // comments and the insides of literals blanked, lines kept
    QList<QString> texts; // the string literals
    QList<int> textLines; // the line of each
};

// Blanks comments and the contents of string and character literals (raw strings included), so
// that no text in them reads as a call; every newline stays where it was.
Source blanked(const QString &text)
{
    Source source;
    QString &code = source.code;
    code = text;
    int line = 1;
    qsizetype i = 0;
    const auto blank = [&](qsizetype at) {
        if (code[at] == u'\n')
            ++line;
        else
            code[at] = u' ';
    };
    while (i < code.size()) {
        const QChar c = code[i];
        if (c == u'\n') {
            ++line;
            ++i;
        } else if (c == u'/' && i + 1 < code.size() && code[i + 1] == u'/') {
            while (i < code.size() && code[i] != u'\n')
                blank(i++);
        } else if (c == u'/' && i + 1 < code.size() && code[i + 1] == u'*') {
            blank(i++);
            blank(i++);
            while (i < code.size() && !(code[i] == u'*' && i + 1 < code.size() && code[i + 1] == u'/'))
                blank(i++);
            if (i < code.size()) {
                blank(i++);
                blank(i++);
            }
        } else if (c == u'"' && i > 0 && code[i - 1] == u'R') {
            // R"delimiter( ... )delimiter"
            const qsizetype open = code.indexOf(u'(', i);
            const QString delimiter = code.mid(i + 1, open - i - 1);
            const qsizetype close = code.indexOf(u')' + delimiter + u'"', open);
            const qsizetype end = close < 0 ? code.size() : close + delimiter.size() + 2;
            source.texts.append(code.mid(open + 1, (close < 0 ? code.size() : close) - open - 1));
            source.textLines.append(line);
            for (qsizetype j = i + 1; j < end - 1; ++j)
                blank(j);
            i = end;
        } else if (c == u'"' || (c == u'\'' && !(i > 0 && code[i - 1].isDigit()))) {
            const int startLine = line;
            QString content;
            ++i;
            while (i < code.size() && code[i] != c) {
                if (code[i] == u'\\' && i + 1 < code.size()) {
                    content += code[i + 1];
                    blank(i++);
                } else {
                    content += code[i];
                }
                blank(i++);
            }
            ++i;
            if (c == u'"') {
                source.texts.append(content);
                source.textLines.append(startLine);
            }
        } else {
            ++i;
        }
    }
    return source;
}

// The text of the argument list that opens at `open`, up to its matching parenthesis.
QString argumentsAt(const QString &code, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        if (code[i] == u'(' || code[i] == u'[' || code[i] == u'{')
            ++depth;
        else if (code[i] == u')' || code[i] == u']' || code[i] == u'}') {
            if (--depth == 0)
                return code.mid(open + 1, i - open - 1);
        }
    }
    return code.mid(open + 1);
}

int topLevelCommas(const QString &arguments)
{
    int depth = 0;
    int commas = 0;
    for (const QChar c : arguments) {
        if (c == u'(' || c == u'[' || c == u'{' || c == u'<')
            ++depth;
        else if (c == u')' || c == u']' || c == u'}' || c == u'>')
            --depth;
        else if (c == u',' && depth == 0)
            ++commas;
    }
    return commas;
}

int lineAt(const QString &code, qsizetype position)
{
    return int(QStringView(code).first(position).count(u'\n')) + 1;
}

// The calls in `code` that take files away or start a shell. `mayMoveToTrash`: the file is the
// Trash move itself, whose own unlinking and renaming are the point.
QList<Finding> forbiddenCalls(const QString &text, bool mayMoveToTrash)
{
    // Functions that delete, rename over or hand a command line to a shell wherever they are called
    // from: as free functions, through std:: or std::filesystem::, or as Qt's static members.
    static const QSet<QString> deleting {u"unlink"_s,        u"unlinkat"_s,     u"rmdir"_s,    u"remove"_s,
                                         u"remove_all"_s,    u"rename"_s,       u"renameat"_s, u"renameat2"_s,
                                         u"g_unlink"_s,      u"g_remove"_s,     u"g_rmdir"_s,  u"g_rename"_s,
                                         u"g_file_delete"_s, u"g_file_trash"_s, u"nftw"_s,     u"removeRecursively"_s,
                                         u"rmpath"_s,        u"moveToTrash"_s};
    static const QSet<QString> shell {u"system"_s, u"popen"_s, u"wordexp"_s, u"startCommand"_s};
    static const QSet<QString> fileClasses {u"QFile"_s,     u"QDir"_s,        u"QFileInfo"_s,
                                            u"QSaveFile"_s, u"QFileDevice"_s, u"QTemporaryFile"_s};
    static const QSet<QString> freeQualifiers {QString(), u"std"_s, u"filesystem"_s, u"fs"_s};
    // Names that only file and folder objects have as members.
    static const QSet<QString> fileOnlyMembers {u"rename"_s, u"rmdir"_s, u"removeRecursively"_s, u"rmpath"_s};
    static const QSet<QString> notTypes {u"return"_s, u"co_return"_s, u"co_await"_s, u"else"_s, u"case"_s,
                                         u"throw"_s,  u"do"_s,        u"not"_s,      u"and"_s,  u"or"_s};
    static const QRegularExpression callPattern(u"\\b([A-Za-z_][A-Za-z0-9_]*)\\s*\\("_s);

    const Source source = blanked(text);
    const QString &code = source.code;
    QList<Finding> findings;
    for (auto it = callPattern.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        const bool isShell = shell.contains(name);
        if (!isShell && (mayMoveToTrash || !deleting.contains(name)))
            continue;
        const QString arguments = argumentsAt(code, match.capturedEnd() - 1);
        // What stands before the name: a member access, a qualifier, a type (a declaration) or none.
        qsizetype before = match.capturedStart(1);
        while (before > 0 && code[before - 1].isSpace())
            --before;
        bool flagged = false;
        if (before > 0 && (code[before - 1] == u'.' || (before > 1 && code.mid(before - 2, 2) == u"->"_s))) {
            const qsizetype receiverEnd = code[before - 1] == u'.' ? before - 1 : before - 2;
            // A temporary of a file class, as in QDir(folder).remove(name): a container's remove()
            // looks the same, so only such a receiver tells.
            const qsizetype from = std::max<qsizetype>(0, receiverEnd - 80);
            static const QRegularExpression fileTemporary(
                u"\\b(QFile|QDir|QSaveFile|QTemporaryFile)\\s*\\([^;]*\\)\\s*$"_s);
            const bool fileReceiver = fileTemporary.match(code.mid(from, receiverEnd - from)).hasMatch();
            if (isShell)
                flagged = name == u"startCommand"_s;
            else if (fileOnlyMembers.contains(name) || fileReceiver)
                flagged = true;
            else if (name == u"remove"_s || name == u"moveToTrash"_s)
                flagged = arguments.trimmed().isEmpty(); // QFile's own: the Trash service takes a path
        } else if (before > 1 && code.mid(before - 2, 2) == u"::"_s) {
            qsizetype start = before - 2;
            while (start > 0 && (code[start - 1].isLetterOrNumber() || code[start - 1] == u'_'))
                --start;
            const QString qualifier = code.mid(start, before - 2 - start);
            flagged = freeQualifiers.contains(qualifier) || fileClasses.contains(qualifier)
                || (isShell && qualifier == u"QProcess"_s);
            if (name == u"remove"_s && qualifier == u"std"_s && topLevelCommas(arguments) >= 2)
                flagged = false; // the algorithm, not the file call
        } else {
            qsizetype start = before;
            while (start > 0 && (code[start - 1].isLetterOrNumber() || code[start - 1] == u'_'))
                --start;
            const QString previous = code.mid(start, before - start);
            // "void remove(" declares or defines; "return remove(" calls.
            const bool isDeclaration = !previous.isEmpty() && !notTypes.contains(previous);
            flagged = !isDeclaration;
            if (name == u"remove"_s && topLevelCommas(arguments) >= 2)
                flagged = false;
        }
        if (flagged)
            findings.append(
                Finding {lineAt(code, match.capturedStart(1)), name + u'(' + arguments.simplified() + u')'});
    }
    // Programs are run from an argument vector; a shell in a literal means a command line.
    static const QSet<QString> shellNames {u"sh"_s, u"/bin/sh"_s, u"bash"_s, u"/bin/bash"_s, u"-c"_s};
    for (qsizetype i = 0; i < source.texts.size(); ++i) {
        if (shellNames.contains(source.texts.at(i)))
            findings.append(Finding {source.textLines.at(i), u"the literal \""_s + source.texts.at(i) + u'"'});
    }
    return findings;
}

} // namespace

class NoDeletionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The scan itself: what it must catch and what it must leave alone.
    void recognisesCalls_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("forbidden");
        QTest::newRow("unlink") << u"if (::unlink(path) != 0) return;"_s << true;
        QTest::newRow("unlinkat") << u"unlinkat(fd, name, 0);"_s << true;
        QTest::newRow("rmdir") << u"const int r = rmdir(name.constData());"_s << true;
        QTest::newRow("remove from <cstdio>") << u"std::remove(name);"_s << true;
        QTest::newRow("remove, unqualified") << u"return remove(name) == 0;"_s << true;
        QTest::newRow("filesystem remove_all") << u"std::filesystem::remove_all(folder, error);"_s << true;
        QTest::newRow("filesystem rename") << u"fs::rename(from, to);"_s << true;
        QTest::newRow("QFile::remove") << u"QFile::remove(u\"x\"_s);"_s << true;
        QTest::newRow("QFile member remove") << u"file.remove();"_s << true;
        QTest::newRow("QFile::rename") << u"ok = QFile::rename(a, b);"_s << true;
        QTest::newRow("member rename") << u"file.rename(target);"_s << true;
        QTest::newRow("QDir removeRecursively") << u"QDir(folder).removeRecursively();"_s << true;
        QTest::newRow("QDir temporary remove") << u"QDir(folder).remove(name);"_s << true;
        QTest::newRow("QDir rmpath") << u"dir.rmpath(u\"a/b\"_s);"_s << true;
        QTest::newRow("QFile moveToTrash") << u"QFile::moveToTrash(path);"_s << true;
        QTest::newRow("member moveToTrash without a path") << u"file.moveToTrash();"_s << true;
        QTest::newRow("renameat") << u"::renameat(a, b, c, d);"_s << true;
        QTest::newRow("GLib delete") << u"g_file_delete(file, nullptr, &error);"_s << true;
        QTest::newRow("GLib trash") << u"g_file_trash(file, nullptr, &error);"_s << true;
        QTest::newRow("system") << u"std::system(command.c_str());"_s << true;
        QTest::newRow("popen") << u"FILE *pipe = popen(command, \"r\");"_s << true;
        QTest::newRow("shell in a literal") << u"process.start(u\"/bin/sh\"_s, {u\"-c\"_s, line});"_s << true;
        QTest::newRow("startCommand") << u"process.startCommand(line);"_s << true;

        QTest::newRow("container remove") << u"m_strings.remove(key);"_s << false;
        QTest::newRow("model remove") << u"self->m_listViewModel->remove(app);"_s << false;
        QTest::newRow("erase-remove") << u"list.erase(std::remove(list.begin(), list.end(), x), list.end());"_s
                                      << false;
        QTest::newRow("declaration") << u"void remove(const InstalledApp &app);"_s << false;
        QTest::newRow("definition") << u"void AppListViewModel::remove(const InstalledApp &app)"_s << false;
        QTest::newRow("the Trash service") << u"const TrashOutcome o = Trash::instance().moveToTrash(path);"_s << false;
        QTest::newRow("a comment") << u"// unlink(path) would delete it; /* QFile::remove(x) */"_s << false;
        QTest::newRow("a text") << u"const QString t = u\"remove(x) and unlink(y)\"_s;"_s << false;
        QTest::newRow("a raw text") << u"const char *t = R\"(rmdir(\"a\"))\";"_s << false;
    }
    void recognisesCalls()
    {
        QFETCH(QString, code);
        QFETCH(bool, forbidden);
        QCOMPARE(!forbiddenCalls(code, false).isEmpty(), forbidden);
    }

    void productCodeNeverDeletes()
    {
        const QString sourceDir = kestrune::test::TestEnvironment::sourceDir() + u"/src"_s;
        // The Trash, its batch journal's own records, the records of entries put back, and the
        // one replacement of a whole file (the history), which removes only its own temporary file.
        const QSet<QString> trashMove {u"platform/trash.cpp"_s, u"platform/trashjournal.cpp"_s,
                                       u"platform/trashhelpermain.cpp"_s, u"platform/trashentries.cpp"_s,
                                       u"platform/fileio.cpp"_s};
        QStringList problems;
        int files = 0;
        QDirIterator it(sourceDir, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(sourceDir.size() + 1);
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++files;
            for (const Finding &finding :
                 forbiddenCalls(QString::fromUtf8(file.readAll()), trashMove.contains(relative)))
                problems.append(u"src/%1:%2: %3"_s.arg(relative).arg(finding.line).arg(finding.call));
        }
        QVERIFY2(files > 100, qPrintable(u"only %1 source files under %2"_s.arg(files).arg(sourceDir)));
        QVERIFY2(problems.isEmpty(), qPrintable(u"\n"_s + problems.join(u'\n')));
    }
};

KESTRUNE_TEST_MAIN(NoDeletionTest)
#include "tst_nodeletion.moc"
