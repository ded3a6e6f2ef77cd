#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrune::cli {

// A plain-text table for a terminal: a header row, then one row per item, columns padded to
// their widest cell and parted by two spaces; the last column is never padded.
class TableOutput final
{
public:
    explicit TableOutput(QStringList headers);

    void setRightAligned(int column);
    void addRow(QStringList cells);
    bool isEmpty() const { return m_rows.isEmpty(); }

    QString text() const;
    // Prints the table on stdout as UTF-8.
    void print() const;

    // What an absent value shows.
    static QString absent();

private:
    QStringList m_headers;
    QList<QStringList> m_rows;
    QList<bool> m_rightAligned;
};

} // namespace kestrune::cli
