#pragma once

#include <QWidget>

namespace kestrune {

class ContentUnavailableView;

// The content of a main window.
class ContentView final : public QWidget
{
    Q_OBJECT

public:
    explicit ContentView(QWidget *parent = nullptr);

    ContentUnavailableView *detailPlaceholder() const { return m_placeholder; }

private:
    ContentUnavailableView *m_placeholder;
};

} // namespace kestrune
