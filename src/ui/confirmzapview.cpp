#include "ui/confirmzapview.h"

#include "base/localization.h"
#include "platform/bundleicon.h"
#include "ui/kindpresentation.h"
#include "ui/pathtext.h"
#include "ui/removalstyle.h"
#include "ui/symbols.h"
#include "ui/textstyles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

// A scroll area as tall as its content, up to a limit, beyond which the content scrolls.
class CappedScrollArea final : public QScrollArea
{
public:
    CappedScrollArea(int maximumHeight, QWidget *parent) : QScrollArea(parent), m_maximumHeight(maximumHeight) { }

    QSize sizeHint() const override
    {
        QWidget *content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        const int available = std::max(1, viewport()->width());
        const int height
            = content->hasHeightForWidth() ? content->heightForWidth(available) : content->sizeHint().height();
        return {QScrollArea::sizeHint().width(), std::min(height + 2 * frameWidth(), m_maximumHeight)};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        QWidget *content = widget();
        if (!content)
            return 0;
        const int inner = std::max(1, width - 2 * frameWidth());
        const int height = content->hasHeightForWidth() ? content->heightForWidth(inner) : content->sizeHint().height();
        return std::min(height + 2 * frameWidth(), m_maximumHeight);
    }

private:
    int m_maximumHeight;
};

} // namespace

ConfirmZapView::ConfirmZapView(InstalledApp app, QList<RelatedFile> selectedFiles, QWidget *parent)
    : QWidget(parent)
    , m_app(std::move(app))
    , m_selectedFiles(std::move(selectedFiles))
    , m_listArea(new CappedScrollArea(listMaximumHeight, this))
    , m_cancel(new QPushButton(this))
    , m_move(new QPushButton(this))
{
    setObjectName(u"confirmZap"_s);
    setFixedWidth(fixedWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);

    QLabel *title = textLabel(TextStyle::title2, QFont::Bold, this);
    title->setObjectName(u"title"_s);
    title->setWordWrap(true);
    layout->addWidget(title);
    QLabel *willMove = textLabel(TextStyle::callout, this);
    willMove->setObjectName(u"willMove"_s);
    willMove->setWordWrap(true);
    layout->addWidget(willMove);

    // The bundle first, then every ticked item with its kind's symbol.
    m_listArea->setObjectName(u"list"_s);
    // Not a Tab stop: Tab goes from the sheet straight to its buttons, and the sheet scrolls the
    // list with the arrow and page keys (see keyPressEvent).
    m_listArea->setFocusPolicy(Qt::NoFocus);
    m_listArea->setFrameShape(QFrame::NoFrame);
    m_listArea->setWidgetResizable(true);
    m_listArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_listArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *content = new QWidget(m_listArea);
    content->setObjectName(u"listContent"_s);
    content->setAutoFillBackground(false);
    auto *entries = new QVBoxLayout(content);
    // Room between the paths and the scroll bar, so that no text runs up to it.
    entries->setContentsMargins(0, 0, scrollBarMargin, 0);
    entries->setSpacing(listSpacing);
    const qreal ratio = devicePixelRatioF();
    const QIcon bundleIcon = m_app.icon ? m_app.icon->icon() : platform::BundleIcon::genericIcon();
    entries->addWidget(
        makeListEntry(bundleIcon.pixmap(QSize(bundleIconSize, bundleIconSize), ratio), m_app.path, false, content));
    for (const RelatedFile &file : std::as_const(m_selectedFiles)) {
        const QPixmap symbol = symbolPixmap(symbolName(file.kind), bundleIconSize, ratio, secondaryColor(palette()));
        entries->addWidget(makeListEntry(symbol, file.path, true, content));
    }
    entries->addStretch(1);
    m_listArea->setWidget(content);
    m_listArea->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_listArea);

    QLabel *note = textLabel(TextStyle::caption, this);
    note->setObjectName(u"recoverNote"_s);
    note->setWordWrap(true);
    setSecondaryStyle(note);
    layout->addWidget(note);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(RemovalStyle::defaultSpacing);
    buttons->addStretch(1);
    m_cancel->setObjectName(u"cancelButton"_s);
    m_move->setObjectName(u"moveButton"_s);
    // Return presses the button that has the focus, as on the Linux desktop; the move button is the
    // default only while no button has it (see keyPressEvent).
    m_cancel->setAutoDefault(true);
    m_move->setAutoDefault(true);
    m_move->setDefault(true);
    RemovalStyle::makeDestructive(m_move);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_move);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &ConfirmZapView::cancelled);
    connect(m_move, &QPushButton::clicked, this, &ConfirmZapView::confirmed);
    auto bind = [this](const QKeySequence &key, QPushButton *button) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    };
    bind(QKeySequence(Qt::Key_Escape), m_cancel);
    // The sheet itself holds the focus when it opens, so that no button has it: Return then means
    // the default button, and the first Tab reaches the cancel button.
    setFocusPolicy(Qt::ClickFocus);

    m_texts.add([this, title, willMove, note] {
        title->setText(localizedFormat(u"confirm.title"_s, {m_app.name}));
        willMove->setText(localized(u"confirm.willMove"_s));
        note->setText(localized(u"confirm.recoverNote"_s));
        m_cancel->setText(localized(u"common.cancel"_s));
        m_move->setText(localized(u"confirm.moveToTrash"_s));
    });
}

QStringList ConfirmZapView::shownPaths() const
{
    QStringList paths;
    for (const QLabel *label : m_pathLabels)
        paths.append(label->text().remove(QChar(0x200B)));
    return paths;
}

QWidget *ConfirmZapView::makeListEntry(const QPixmap &icon, const QString &path, bool secondary, QWidget *parent)
{
    auto *entry = new QWidget(parent);
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(RemovalStyle::defaultSpacing - 2);
    auto *picture = new QLabel(entry);
    picture->setPixmap(icon);
    picture->setFixedSize(bundleIconSize, bundleIconSize);
    row->addWidget(picture, 0, Qt::AlignTop);
    QLabel *text = textLabel(TextStyle::caption, entry);
    text->setObjectName(u"path"_s);
    // Long paths break after their slashes instead of inside a name or out of the sheet. The
    // breaks are invisible characters, so the text is not offered for copying; the tooltip holds
    // the full location.
    text->setText(PathText::wrappable(PathText::shown(path)));
    text->setToolTip(path);
    text->setWordWrap(true);
    if (secondary)
        setSecondaryStyle(text);
    row->addWidget(text, 1);
    m_pathLabels.append(text);
    m_paths.append(path);
    return entry;
}

void ConfirmZapView::keyPressEvent(QKeyEvent *event)
{
    // Only reached when the focus is not on a button: a focused button takes Return itself.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        if (m_move->isEnabled())
            m_move->click();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        QCoreApplication::sendEvent(m_listArea->verticalScrollBar(), event);
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void ConfirmZapView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The default was set before the sheet had its dialog, which then took the first auto-default
    // button (cancel) as its own: the move button is made the dialog's default now, so that it is
    // the one drawn as the default while no button has the focus.
    if (!m_move->hasFocus() && !m_cancel->hasFocus()) {
        m_cancel->setDefault(false);
        m_move->setDefault(false);
        m_move->setDefault(true);
    }
    if (!focusWidget() || focusWidget() == this)
        setFocus(Qt::OtherFocusReason);
}

void ConfirmZapView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_texts.apply();
    QWidget::changeEvent(event);
}

} // namespace kestrune
