#pragma once

#include <QMainWindow>

namespace kestrune {

class ContentView;

// A main window: the content view of its own, under the program's menus.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    ContentView *contentView() const { return m_content; }

private:
    ContentView *m_content;
};

} // namespace kestrune
