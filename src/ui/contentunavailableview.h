#pragma once

#include <QWidget>

class QLabel;

namespace kestrune {

// A centred placeholder: a large symbol, a title and a dimmed description, each from a text key.
class ContentUnavailableView final : public QWidget
{
    Q_OBJECT

public:
    ContentUnavailableView(QString titleKey, QString symbolName, QString descriptionKey, QWidget *parent = nullptr);

    QString titleText() const;
    QString descriptionText() const;
    const QString &symbolName() const { return m_symbolName; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString m_titleKey;
    QString m_symbolName;
    QString m_descriptionKey;
    QLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_description;
};

} // namespace kestrune
