/*
 * Builds a plain-text table in two passes. The header list fixes the column count, and addRow()
 * fits each row to it, so text() can index all rows alike. text() first finds the widest cell of
 * each column, then writes header and rows with that padding; print() sends the result to stdout.
 */
#include "cli/tableoutput.h"

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace kestrune::cli {

namespace {

// Terminal columns a cell takes: one per character, surrogate pairs and combining marks aside.
qsizetype displayWidth(const QString &text)
{
    qsizetype width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair counts once, through its high half, and "e" followed by a combining
        // accent also takes one column.
        if (c.isLowSurrogate())
            continue;
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
            continue;
        ++width;
    }
    return width;
}

// Control characters in names (a newline in a bundle name) would break the rows apart.
QString printable(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c.category() == QChar::Other_Control)
            c = u'?';
    }
    return result;
}

} // namespace

// m_rightAligned reads m_headers after the move into it, which works because m_headers is declared
// first.
TableOutput::TableOutput(QStringList headers) : m_headers(std::move(headers)), m_rightAligned(m_headers.size(), false)
{ }

void TableOutput::setRightAligned(int column)
{
    if (column >= 0 && column < m_rightAligned.size())
        m_rightAligned[column] = true;
}

void TableOutput::addRow(QStringList cells)
{
    // Short rows gain empty cells and surplus cells are dropped; without this row.at(column) could
    // run out of range.
    cells.resize(m_headers.size());
    for (QString &cell : cells)
        cell = printable(cell);
    m_rows.append(std::move(cells));
}

QString TableOutput::text() const
{
    const qsizetype columns = m_headers.size();
    QList<qsizetype> widths(columns, 0);
    auto measure = [&](const QStringList &row) {
        for (qsizetype column = 0; column < columns; ++column)
            widths[column] = std::max(widths[column], displayWidth(row.at(column)));
    };
    measure(m_headers);
    for (const QStringList &row : m_rows)
        measure(row);

    QString text;
    auto write = [&](const QStringList &row) {
        QString line;
        for (qsizetype column = 0; column < columns; ++column) {
            const QString &cell = row.at(column);
            // Never negative, since the width is the maximum over these same cells: width 5 and
            // cell "abc" give 2 spaces.
            const QString padding(widths[column] - displayWidth(cell), u' ');
            const bool last = column == columns - 1;
            if (m_rightAligned[column])
                line += padding + cell;
            else
                line += last ? cell : cell + padding;
            if (!last)
                line += u"  "_s;
        }
        // An empty last cell would otherwise leave the padding and separator of the column before
        // it at the line's end.
        while (line.endsWith(u' '))
            line.chop(1);
        text += line + u'\n';
    };
    write(m_headers);
    for (const QStringList &row : m_rows)
        write(row);
    return text;
}

void TableOutput::print() const
{
    const QByteArray bytes = text().toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

QString TableOutput::absent()
{
    return u"-"_s;
}

} // namespace kestrune::cli
