/*
 * Builds the scrolling content of the About window once, in the constructor, and works out how
 * large its window should open. The section builders return widgets without a parent, and the
 * content layout adopts them. Texts that depend on the language are registered in m_texts as
 * closures over their labels, so a language change rewrites the strings and leaves the widgets as
 * they are. The size functions rely on the content widget that the constructor installs.
 */
#include "ui/aboutview.h"

#include "base/apprelease.h"
#include "base/localization.h"
#include "ui/appicon.h"
#include "ui/disclosuregroup.h"
#include "ui/textstyles.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Installs the layout on `owner` and clears the style's default margins, so nested sections line
// up at the same left edge and only the explicit spacing separates them.
QVBoxLayout *stack(QWidget *owner, int spacing)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

AboutView::AboutView(QWidget *parent) : QScrollArea(parent)
{
    setMinimumSize(440, 480);
    // The content follows the viewport's width, so wrapped labels break anew when the window is
    // resized. With the horizontal scroll bar off, this is what keeps long texts within view.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *content = new QWidget(this);
    content->setObjectName(u"aboutContent"_s);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    layout->addWidget(makeHeader());
    layout->addWidget(divider(content));
    layout->addWidget(makeWhatsNew());
    layout->addWidget(divider(content));
    layout->addWidget(makeCredits());
    layout->addWidget(divider(content));
    layout->addWidget(makeProjectInfo());
    // Takes up spare height in a tall window, so the sections stay together at the top instead of
    // spreading apart.
    layout->addStretch(1);
    // Comes last because QScrollArea expects the widget's layout to be in place already; it also
    // takes ownership of the widget.
    setWidget(content);
}

QString AboutView::developerName()
{
    return u"Velmora"_s;
}

QSize AboutView::sizeHint() const
{
    // Wrapped labels make the height depend on the width, so the height is asked for at the
    // minimum width of 440. Content needing 900 there gives 440 x 900, while content needing 300
    // is raised to 440 x 480.
    const int width = minimumWidth();
    QWidget *content = widget();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return QSize(width, height).expandedTo(minimumSize());
}

QSize AboutView::defaultSize(const QScreen *screen) const
{
    QSize size = sizeHint();
    if (!screen)
        return size;
    // The window manager adds a title bar above the content.
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // With a natural height of 900, a usable screen height of 800 and a title bar of 30, 770 is
    // available: the height becomes 770 and the width grows by the scroll bar's extent. The height
    // is not reduced below the minimum of 480.
    const int available = screen->availableGeometry().height() - titleBar;
    if (size.height() > available) {
        // Scrolling after all: leave room for the scroll bar beside the text.
        size.setHeight(std::max(available, minimumHeight()));
        size.setWidth(size.width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    }
    return size;
}

void AboutView::hideEvent(QHideEvent *event)
{
    // Closed (not minimised): open again as new, the history folded and the top in view.
    if (!event->spontaneous()) {
        // Null when there are fewer than two releases, since makeWhatsNew() then creates no
        // history.
        if (m_history)
            m_history->setExpanded(false);
        verticalScrollBar()->setValue(0);
    }
    QScrollArea::hideEvent(event);
}

void AboutView::changeEvent(QEvent *event)
{
    // The closures hold plain label pointers. These stay valid because m_texts, a member, is
    // destroyed before the base class deletes the child widgets.
    if (event->type() == QEvent::LanguageChange)
        m_texts.apply();
    QScrollArea::changeEvent(event);
}

QWidget *AboutView::makeHeader()
{
    auto *header = new QWidget;
    header->setObjectName(u"header"_s);
    auto *layout = stack(header, 8);
    layout->setAlignment(Qt::AlignHCenter);

    auto *icon = new QLabel(header);
    // Rendered for the screen's pixel ratio: at ratio 2 up to 128 x 128 device pixels are
    // requested. The fixed size and scaled contents keep the label at 64 x 64 even if the icon
    // yields a smaller pixmap.
    icon->setPixmap(applicationIcon().pixmap(QSize(64, 64), devicePixelRatioF()));
    icon->setFixedSize(64, 64);
    icon->setScaledContents(true);
    auto *name = textLabel(TextStyle::title, QFont::Bold, header);
    name->setText(u"Kestrune"_s);
    name->setObjectName(u"productName"_s);
    auto *version = textLabel(TextStyle::callout, header);
    version->setObjectName(u"versionLine"_s);
    setSecondaryStyle(version);
    m_texts.add([version] { version->setText(localizedFormat(u"about.version"_s, {currentVersion()})); });

    for (QWidget *part : std::initializer_list<QWidget *> {icon, name, version})
        layout->addWidget(part, 0, Qt::AlignHCenter);
    return header;
}

QWidget *AboutView::makeWhatsNew()
{
    auto *section = new QWidget;
    section->setObjectName(u"whatsNew"_s);
    auto *layout = stack(section, 10);
    auto *heading = textLabel(TextStyle::headline, section);
    heading->setObjectName(u"whatsNewHeading"_s);
    m_texts.add([heading] { heading->setText(localized(u"about.section.whatsNew"_s)); });
    layout->addWidget(heading);

    const QList<AppRelease> &releases = AppRelease::all();
    // Relies on the list being ordered newest first. With three releases, index 0 is shown openly
    // and 1 and 2 go into the history; with none, only the heading remains.
    if (!releases.isEmpty())
        layout->addWidget(makeReleaseBlock(releases.constFirst()));
    if (releases.size() > 1) {
        auto *older = new QWidget;
        auto *olderLayout = stack(older, 14);
        olderLayout->setContentsMargins(0, 8, 0, 0);
        for (qsizetype i = 1; i < releases.size(); ++i)
            olderLayout->addWidget(makeReleaseBlock(releases.at(i)));
        m_history = new DisclosureGroup(older, section);
        m_history->setObjectName(u"versionHistory"_s);
        DisclosureGroup *history = m_history;
        m_texts.add([history] { history->setLabel(localized(u"about.versionHistory"_s)); });
        layout->addWidget(m_history);
    }
    return section;
}

QWidget *AboutView::makeReleaseBlock(const AppRelease &release)
{
    auto *block = new QWidget;
    // The version tells the blocks apart, while the names inside them, such as "releaseVersion",
    // repeat in each block; a lookup of those has to start from the block.
    block->setObjectName(u"release-"_s + release.version);
    auto *layout = stack(block, 4);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *version = textLabel(TextStyle::headline, block);
    version->setObjectName(u"releaseVersion"_s);
    // Copied so that the closure does not depend on how long `release` lives.
    const QString versionText = release.version;
    m_texts.add([version, versionText] { version->setText(localizedFormat(u"about.version"_s, {versionText})); });
    titleRow->addWidget(version);
    // A release without a date shows its version alone. The date is not bound to m_texts, so it
    // reads the same in every language.
    if (release.date) {
        auto *date = textLabel(TextStyle::caption, block);
        date->setObjectName(u"releaseDate"_s);
        setSecondaryStyle(date);
        date->setText(u"\u00B7 "_s + *release.date);
        titleRow->addWidget(date);
    }
    titleRow->addStretch(1);
    layout->addLayout(titleRow);

    auto *title = textLabel(TextStyle::subheadline, block);
    title->setObjectName(u"releaseTitle"_s);
    title->setWordWrap(true);
    setSecondaryStyle(title);
    // The key is kept rather than the translated text, so each apply looks it up in the current
    // language.
    const QString titleKey = release.titleKey;
    m_texts.add([title, titleKey] { title->setText(localized(titleKey)); });
    layout->addWidget(title);

    auto *bullets = new QVBoxLayout;
    bullets->setSpacing(3);
    bullets->setContentsMargins(0, 2, 0, 0);
    for (const QString &entryKey : release.entryKeys) {
        auto *entry = textLabel(TextStyle::callout, block);
        entry->setObjectName(u"releaseEntry"_s);
        entry->setWordWrap(true);
        // The bullet is added here, so the translated entries hold only their own text.
        m_texts.add([entry, entryKey] { entry->setText(u"\u2022  "_s + localized(entryKey)); });
        bullets->addWidget(entry);
    }
    layout->addLayout(bullets);
    return block;
}

QWidget *AboutView::makeCredits()
{
    auto *section = new QWidget;
    section->setObjectName(u"credits"_s);
    auto *layout = stack(section, 4);
    auto *heading = textLabel(TextStyle::headline, section);
    m_texts.add([heading] { heading->setText(localized(u"about.section.credits"_s)); });
    auto *label = textLabel(TextStyle::caption, section);
    setSecondaryStyle(label);
    m_texts.add([label] { label->setText(localized(u"about.credits.developerLabel"_s)); });
    auto *developer = textLabel(TextStyle::callout, QFont::Bold, section);
    // A name is not translated, so it is set once and needs no binding.
    developer->setText(developerName());
    for (QWidget *part : std::initializer_list<QWidget *> {heading, label, developer})
        layout->addWidget(part);
    return section;
}

QWidget *AboutView::makeProjectInfo()
{
    auto *section = new QWidget;
    section->setObjectName(u"projectInfo"_s);
    auto *layout = stack(section, 4);
    auto *heading = textLabel(TextStyle::headline, section);
    m_texts.add([heading] { heading->setText(localized(u"about.section.projectInfo"_s)); });
    auto *body = textLabel(TextStyle::callout, section);
    body->setWordWrap(true);
    setSecondaryStyle(body);
    m_texts.add([body] { body->setText(localized(u"about.projectInfo.body"_s)); });
    layout->addWidget(heading);
    layout->addWidget(body);
    return section;
}

} // namespace kestrune
