/*
 * Builds the picker's rows afresh from a Content snapshot each time one is set, and rebuilds the
 * chips each time the scopes are set. A click on a picker row hands its ScopeOption to the
 * callback given at construction; a click on a chip's cross hands its option to the onRemove
 * passed with the scopes. Neither widget changes the selection itself: a new state shows only
 * after setContent or setScopes is called again. Filtering is done by static functions over the
 * snapshot, so the rows and the "no results" message follow the same rules.
 */
#include "Murvane/GlobalChat/ScopeViews.h"

#include "Murvane/Chat/Views/CommandChips.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/FontStore.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace murvane::GlobalChat {

namespace scopeviews_detail {

QLabel *label(const QString &text, const QFont &font, ColorToken token, QWidget *parent)
{
    auto *view = new QLabel(text, parent);
    // Titles of folders, tags and scopes come in as data. Without this QLabel would guess the
    // format, and a title such as "<b>x</b>" would lose its tags and turn bold.
    view->setTextFormat(Qt::PlainText);
    view->setFont(font);
    setTokenColor(view, QPalette::WindowText, token);
    return view;
}

// One line of the picker, painted by hand so that symbol, title and trailing text form a single
// button. The trailing text gets its room first and the title is elided into what is left, so a
// date stays whole while a long title is cut.
class PickerRow : public Chat::HoverButton
{
public:
    PickerRow(const QString &id, QString symbol, QString title, QString trailing, QWidget *parent)
        : HoverButton(parent), m_symbol(std::move(symbol)), m_title(std::move(title)), m_trailing(std::move(trailing))
    {
        setObjectName(id);
        // The title is painted, not set as the button's text, so assistive tools get it from here.
        setAccessibleName(m_title);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Uses the same font as the title in paintEvent, plus 6 pixels above and below; a change
        // of font size there belongs here too.
        setFixedHeight(QFontMetrics(appFont(12, QFont::Normal)).height() + 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isHovered())
            painter.fillRect(rect(), paletteColor(ColorToken::surface));
        // Centres a 12 pixel symbol in a 16 pixel column that starts at the 12 pixel margin, so it
        // spans 14 to 26.
        Symbols::draw(painter, m_symbol, QRectF(12 + 2, height() / 2.0 - 6, 12, 12), paletteColor(ColorToken::textMuted));
        // The right edge still free for the title. In a row 300 wide it starts at 288; a trailing
        // text 60 wide moves it to 288 - 60 - 8 = 220, which leaves the title 220 - 36 = 184
        // pixels.
        int right = width() - 12;
        if (!m_trailing.isEmpty()) {
            painter.setFont(appFont(10, QFont::Normal));
            painter.setPen(paletteColor(ColorToken::textMuted));
            const int w = QFontMetrics(painter.font()).horizontalAdvance(m_trailing);
            painter.drawText(QRect(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, m_trailing);
            right -= w + 8;
        }
        painter.setFont(appFont(12, QFont::Normal));
        painter.setPen(paletteColor(ColorToken::text));
        // The title starts at 36 (margin, symbol column, gap), the same 36 taken from the width.
        // The max keeps a very narrow row from giving a negative width.
        const QRect text(12 + 16 + 8, 0, std::max(0, right - 36), height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(painter.font()).elidedText(m_title, Qt::ElideRight, text.width()));
    }
private:
    QString m_symbol;
    QString m_title;
    QString m_trailing;
};

} // namespace scopeviews_detail

using namespace scopeviews_detail;

ScopePicker::ScopePicker(std::function<void(const ScopeOption &)> onSelect, QWidget *parent)
    : QWidget(parent), m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("scopePicker"));
    m_body = new QVBoxLayout(this);
    // Room for the shadow around the box.
    m_body->setContentsMargins(shadow, shadow, shadow, shadow);
    // With the content still empty this puts up the "no results" label, so m_body is filled before
    // the first setContent.
    rebuild();
}

// Replaces the whole content, filter text included. Nothing here resizes the widget, so
// preferredHeight has to be read again afterwards.
void ScopePicker::setContent(Content content)
{
    m_content = std::move(content);
    rebuild();
}

// Keeps the folders whose name contains the filter text anywhere, ignoring case, in their given
// order: "RO" finds "Product". An empty filter keeps them all.
QList<Authorized::Folder> ScopePicker::filteredFolders(const Content &content)
{
    const QString filter = content.filterText.toLower();
    QList<Authorized::Folder> out;
    for (const Authorized::Folder &folder : content.folders)
        if (filter.isEmpty() || folder.name.toLower().contains(filter))
            out.append(folder);
    return out;
}

QStringList ScopePicker::filteredTags(const Content &content)
{
    const QString filter = content.filterText.toLower();
    QStringList out;
    for (const QString &tag : content.tags)
        if (filter.isEmpty() || tag.toLower().contains(filter))
            out.append(tag);
    return out;
}

QList<Authorized::Template> ScopePicker::filteredTemplates(const Content &content)
{
    const QString filter = content.filterText.toLower();
    QList<Authorized::Template> out;
    // The id is tested before anything else because rebuild dereferences it for every template
    // returned here.
    for (const Authorized::Template &t : content.templates)
        if (t.id && !t.id->isEmpty() && (filter.isEmpty() || t.name.toLower().contains(filter)))
            out.append(t);
    return out;
}

// The recordings count as they were given: the filter text is not applied to them here or in
// rebuild, so a single recording is enough to keep the message away.
bool ScopePicker::hasNoResults(const Content &content)
{
    return filteredFolders(content).isEmpty() && filteredTags(content).isEmpty()
           && filteredTemplates(content).isEmpty() && content.recordings.isEmpty();
}

void ScopePicker::rebuild()
{
    clearLayoutLater(m_body);
    // The old list is on its way out, and preferredHeight reads a null m_list as "the message is
    // showing". It has to be cleared before the early return below.
    m_list = nullptr;
    if (hasNoResults(m_content)) {
        QLabel *none = label(localized(QStringLiteral("chat.no_results")), appFont(12, QFont::Normal),
                             ColorToken::textMuted, this);
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, 20, 0, 20);
        m_body->addWidget(none);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Fits the list to the viewport's width, so long titles are elided by their rows instead of
    // running out of sight, as the sideways bar is off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget(scroll);
    auto *column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    const auto section = [&](const char *title) {
        QLabel *header = label(QString::fromLatin1(title), appFont(10, QFont::Normal), ColorToken::textMuted, m_list);
        header->setContentsMargins(12, 8, 12, 4);
        column->addWidget(header);
    };
    const auto row = [&](const QString &id, const char *symbol, const QString &title, const QString &trailing,
                         ScopeOption option) {
        auto *button = new PickerRow(id, QString::fromLatin1(symbol), title, trailing, m_list);
        // The option is captured by value because the connection outlives this call and the loop
        // variables it was made from.
        connect(button, &QAbstractButton::clicked, this, [this, option] {
            if (m_onSelect)
                m_onSelect(option);
        });
        column->addWidget(button);
    };
    // Each group brings its heading only when it has rows. The object names carry the kind as a
    // prefix, so a tag and a folder with the same text stay distinct.
    if (const QList<Authorized::Folder> folders = filteredFolders(m_content); !folders.isEmpty()) {
        section("FOLDERS");
        for (const Authorized::Folder &folder : folders)
            row(QStringLiteral("folder-") + folder.id, "folder", folder.name, {}, ScopeOption::folder(folder.id, folder.name));
    }
    if (const QStringList tags = filteredTags(m_content); !tags.isEmpty()) {
        section("TAGS");
        for (const QString &tag : tags)
            row(QStringLiteral("tag-") + tag, "tag", tag, {}, ScopeOption::tag(tag));
    }
    if (const QList<Authorized::Template> templates = filteredTemplates(m_content); !templates.isEmpty()) {
        section("TEMPLATES");
        for (const Authorized::Template &t : templates)
            row(QStringLiteral("template-") + *t.id, "doc.text", t.name, {}, ScopeOption::template_(*t.id, t.name));
    }
    if (!m_content.recordings.isEmpty()) {
        section("RECORDINGS");
        for (const RecordingChoice &recording : m_content.recordings)
            row(QStringLiteral("recording-") + recording.id, "doc.plaintext", recording.title, recording.dateText,
                ScopeOption::recording(recording.id, recording.title));
    }
    // Takes up the spare height when the box is taller than the list, so the rows stay together at
    // the top.
    column->addStretch(1);
    // The bar shows only when the list is taller than the box can grow.
    scroll->setVerticalScrollBarPolicy(m_list->sizeHint().height() + 2 > 300 ? Qt::ScrollBarAsNeeded
                                                                             : Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_list);
    m_body->addWidget(scroll);
}

// The list's height plus 2, capped at 300, plus the shadow on both sides: a list of 100 gives 102
// + 16 = 118, one of 500 gives 300 + 16 = 316. The cap and the 2 must match the scroll bar test in
// rebuild: at 298 the list just fits, at 299 the bar is allowed.
int ScopePicker::preferredHeight() const
{
    int content = 0;
    if (m_list)
        content = m_list->sizeHint().height();
    else if (m_body->count() > 0 && m_body->itemAt(0)->widget())
        content = m_body->itemAt(0)->widget()->sizeHint().height();
    return std::min(300, content + 2) + 2 * shadow;
}

void ScopePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the middle of the one pixel outline on pixel centres, which keeps the
    // straight edges sharp under antialiasing.
    const QRectF bounds = QRectF(rect()).adjusted(shadow + 0.5, shadow + 0.5, -shadow - 0.5, -shadow - 0.5);
    // A soft shadow, a little upwards.
    for (int i = shadow; i > 0; --i) {
        painter.setPen(Qt::NoPen);
        // Each of the 8 layers is nearly clear: 0.15 * 255 / 8 is cut to an alpha of 4. They
        // overlap, so the shadow is darkest next to the box and fades outwards.
        painter.setBrush(QColor(0, 0, 0, int(0.15 * 255 / shadow)));
        // The i / 4.0 term flattens the upward shift on the outer layers so that they stay within
        // the margin: at i = 8 the top moves by -8 - 2 + 2 = -8, the bottom by only 6.
        painter.drawRoundedRect(bounds.adjusted(-i, -i - 2 + i / 4.0, i, i - 2), 10 + i, 10 + i);
    }
    // The box comes last, since the shadow layers are filled shapes that also cover its area.
    painter.setPen(QPen(paletteColor(ColorToken::surface), 1));
    painter.setBrush(paletteColor(ColorToken::bg));
    painter.drawRoundedRect(bounds, 10, 10);
}

// ---- ScopeChipsBar ----

ScopeChipsBar::ScopeChipsBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("scopeChipsBar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 6, 0, 6);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scopeChipsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Ignored across, so the width of the chips makes no demand on the window's layout.
    m_scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Wheel events over the chips reach the viewport, not this widget, hence the filter.
    m_scroll->viewport()->installEventFilter(this);
    m_row = new QWidget(m_scroll);
    m_row->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(6);
    // The stretch holds the chips to the left and must stay the last item: setScopes inserts in
    // front of it.
    row->addStretch(1);
    m_scroll->setWidget(m_row);
    outer->addWidget(m_scroll);
    // No height for chips until setScopes finds some.
    m_scroll->setFixedHeight(0);
}

bool ScopeChipsBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // A touchpad reports pixels and these are used as they are. A plain wheel reports only
        // angles: a usual notch of 120 becomes 30 pixels.
        const QPoint step = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 4 : wheel->pixelDelta();
        // A sideways movement wins; the vertical one counts only when there is none.
        const int sideways = step.x() != 0 ? step.x() : step.y();
        QScrollBar *bar = m_scroll->horizontalScrollBar();
        // Turning down gives a negative step and so raises the value, which shows later chips. The
        // bar is hidden but keeps its range, and setValue clamps to it.
        bar->setValue(bar->value() - sideways);
        // Taken even when the row is at its end, so the turn is not passed on to a surrounding
        // view.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ScopeChipsBar::setScopes(const QList<ScopeOption> &scopes, bool locked,
                              std::function<void(const ScopeOption &)> onRemove)
{
    auto *row = static_cast<QHBoxLayout *>(m_row->layout());
    // The old chips are hidden at once but deleted later: onRemove may call setScopes while a
    // chip's own click handler is still running, and deleting here would destroy that handler
    // under its feet.
    for (QWidget *chip : std::as_const(m_chips)) {
        row->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    for (const ScopeOption &option : scopes) {
        auto *chip = new QWidget(m_row);
        chip->setObjectName(QStringLiteral("scopeChip"));
        // Whole: a chip never shrinks its title; the row scrolls instead.
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        chip->setAttribute(Qt::WA_StyledBackground, true);
        auto *inner = new QHBoxLayout(chip);
        inner->setContentsMargins(10, 5, 10, 5);
        inner->setSpacing(6);
        auto *icon = new QLabel(chip);
        // The colours end up fixed in the style sheet text and the pixmap, so both must be made
        // again when the theme changes. The captures are by value because the lambda outlives this
        // loop pass.
        const auto paint = [chip, icon, symbol = option.symbol()] {
            chip->setStyleSheet(QStringLiteral("#scopeChip { background: %1; border-radius: 12px; }")
                                        .arg(paletteColor(ColorToken::surface).name(QColor::HexArgb)));
            icon->setPixmap(QPixmap::fromImage(Symbols::image(symbol, 11, paletteColor(ColorToken::text))));
        };
        paint();
        onThemeChange(chip, paint);
        inner->addWidget(icon);
        inner->addWidget(label(option.title(), appFont(12, QFont::Normal), ColorToken::text, chip));
        if (!locked && onRemove) {
            auto *remove = new QLabel(chip);
            remove->setObjectName(QStringLiteral("removeScope"));
            remove->setCursor(Qt::PointingHandCursor);
            const auto paintRemove = [remove] {
                remove->setPixmap(QPixmap::fromImage(Symbols::image(QStringLiteral("xmark"), 9, paletteColor(ColorToken::textMuted))));
            };
            paintRemove();
            onThemeChange(remove, paintRemove);
            // A QLabel has no clicked signal, so this filter turns the mouse release into the
            // action and consumes the event.
            struct Clicker : QObject
            {
                std::function<void()> action;
                bool eventFilter(QObject *, QEvent *event) override
                {
                    if (event->type() == QEvent::MouseButtonRelease && action) {
                        action();
                        return true;
                    }
                    return false;
                }
            };
            auto *clicker = new Clicker;
            // Owned by the label it watches, so it goes when the chip goes.
            clicker->setParent(remove);
            clicker->action = [onRemove, option] { onRemove(option); };
            remove->installEventFilter(clicker);
            inner->addWidget(remove);
        }
        // In front of the trailing stretch, which keeps the order of the scopes: with two chips in
        // place the count is 3 and the third goes in at 2.
        row->insertWidget(row->count() - 1, chip);
        // Shown now, so that the row's width below counts it.
        chip->show();
        m_chips.append(chip);
    }
    // As tall as a chip; nothing when there are none.
    int height = 0;
    for (QWidget *chip : std::as_const(m_chips))
        height = std::max(height, chip->sizeHint().height());
    m_scroll->setFixedHeight(height);
    // The row is as wide as its chips need (the scroll area's own resizing learns of new chips only
    // at its next resize).
    row->invalidate();
    const int wanted = row->sizeHint().width();
    // The scroll area would otherwise squeeze the row to its viewport. With 600 wanted in a
    // viewport of 400 there are 200 pixels to scroll; with 250 wanted the row fills the 400.
    m_row->setMinimumWidth(wanted);
    m_row->resize(std::max(wanted, m_scroll->viewport()->width()), height);
}

} // namespace murvane::GlobalChat
