#pragma once

#include <QWidget>

class QToolButton;

namespace kestrune {

// A collapsible group: a label with a disclosure arrow and content shown only when expanded.
class DisclosureGroup final : public QWidget
{
    Q_OBJECT

public:
    explicit DisclosureGroup(QWidget *content, QWidget *parent = nullptr);

    void setLabel(const QString &text);
    QString label() const;
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QWidget *content() const { return m_content; }
    QToolButton *toggle() const { return m_toggle; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    QToolButton *m_toggle;
    QWidget *m_content;
};

} // namespace kestrune
