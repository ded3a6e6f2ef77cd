#include "ui/contentview.h"

#include "ui/contentunavailableview.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrune {

ContentView::ContentView(QWidget *parent)
    : QWidget(parent)
    , m_placeholder(new ContentUnavailableView(u"detail.empty.title"_s, u"app.dashed"_s, u"detail.empty.description"_s, this))
{
    setMinimumSize(640, 420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_placeholder);
}

} // namespace kestrune
