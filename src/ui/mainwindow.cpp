/*
 * Sets up a top-level window around one content view. Closing the window deletes it, so it must be
 * created with new and not be used afterwards.
 */
#include "ui/mainwindow.h"

#include "ui/appicon.h"
#include "ui/applistview.h"
#include "ui/contentview.h"

using namespace Qt::StringLiterals;

namespace kestrune {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), m_content(new ContentView(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(AppListView::title);
    setWindowIcon(applicationIcon());
    setCentralWidget(m_content);
    resize(900, 600);
}

} // namespace kestrune
