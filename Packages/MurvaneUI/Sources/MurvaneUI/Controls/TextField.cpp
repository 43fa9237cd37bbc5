// Text fields: painting, insets, placeholder colour, focus announcements and the single-line rules.
#include "MurvaneUI/Controls/TextField.h"

#include "MurvaneUI/Controls/ShapeCache.h"

#include "MurvaneUI/Theme.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>

#include <cmath>

namespace murvane {

namespace {

// Paints a line edit's own fill and border beneath Qt's text, resolves theme names into colours
// and fonts, and screens text before it enters a single-line field. Setters store a value and ask
// for a repaint or a new layout; adoptCurrentTheme() looks the stored names up again. In the
// single-line field, typed keys, pastes, input method commits and drops pass through
// shouldChangeText() before the base class sees them, and textEdited then drives the width and
// changeHandler. The secure fields replace the echo mode, the focus announcement and, for a single
// line, the width measurement.
int textFieldGraphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // toNextBoundary() returns -1 once the end is passed, so an empty string counts 0, and an "e"
    // followed by a combining accent counts 1 although it is two QChars.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

TextField::TextField(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    updatePlaceholderAttributes();
    // The field paints its own fill and border (or none): the line edit's panel stays clear.
    QPalette colours = palette();
    // This copy is taken after updatePlaceholderAttributes() has run; one taken earlier would
    // write the previous placeholder colour back.
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
}

void TextField::setContentInsets(QMarginsF insets)
{
    if (insets == m_contentInsets)
        return;
    m_contentInsets = insets;
    // The line edit takes whole pixels, so the insets are rounded here: 3.4 becomes 3. The exact
    // values stay in m_contentInsets, and SingleLineTextField::sizeHint() adds those up.
    setTextMargins(insets.toMargins());
    updateGeometry();
}

void TextField::setBorderColor(std::optional<QColor> color)
{
    m_borderColor = color;
    update();
}

void TextField::setFocusColor(std::optional<QColor> color)
{
    m_focusColor = color;
    update();
}

void TextField::setBorderWidth(double width)
{
    m_borderWidth = width;
    update();
}

void TextField::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void TextField::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    update();
}

void TextField::setBackgroundColor(std::optional<QColor> color)
{
    m_backgroundColor = color;
    update();
}

void TextField::setBorderColorName(std::optional<ThemeColorName> name)
{
    m_borderColorName = std::move(name);
    // Resolved once, for the theme in force now. While the name stays set, the next
    // adoptCurrentTheme() replaces a colour given directly to setBorderColor(); passing no name
    // clears the colour too.
    setBorderColor(m_borderColorName ? std::optional(Theme::current().color(*m_borderColorName).wrappedColor()) : std::nullopt);
}

void TextField::setFocusColorName(std::optional<ThemeColorName> name)
{
    m_focusColorName = std::move(name);
    setFocusColor(m_focusColorName ? std::optional(Theme::current().color(*m_focusColorName).wrappedColor()) : std::nullopt);
}

void TextField::setFontStyleName(std::optional<ThemeFontStyleName> name)
{
    m_fontStyleName = std::move(name);
    // Clearing the name leaves the present font in place, unlike setTextColorName(), which goes
    // back to the application's colour.
    if (m_fontStyleName)
        setFont(Theme::currentFont(*m_fontStyleName, true));
    updateGeometry();
}

void TextField::setTextColorName(std::optional<ThemeColorName> name)
{
    m_textColorName = std::move(name);
    QPalette colours = palette();
    // Without a name the text role returns to the application palette, since the field's own
    // palette still holds the colour of the previous name.
    colours.setColor(QPalette::Text, m_textColorName ? Theme::current().color(*m_textColorName).wrappedColor()
                                                     : QGuiApplication::palette().color(QPalette::Text));
    setPalette(colours);
}

void TextField::setPlaceholderText(const QString &text)
{
    QLineEdit::setPlaceholderText(text);
    // QLineEdit::setPlaceholderText() is not virtual, so a call through a QLineEdit pointer sets
    // the text without this colour refresh.
    updatePlaceholderAttributes();
}

// The placeholder in the theme's placeholder colour (a muted grey that keeps 4.5:1 against the
// field); QLineEdit keeps the text and its undo history when only the placeholder changes.
void TextField::updatePlaceholderAttributes()
{
    QPalette colours = palette();
    colours.setColor(QPalette::PlaceholderText, Theme::current().color(ThemeColorName::placeholderText).wrappedColor());
    setPalette(colours);
}

void TextField::adoptCurrentTheme()
{
    // One palette change for text and placeholder: each change re-polishes the field.
    QPalette colours = palette();
    if (m_textColorName)
        colours.setColor(QPalette::Text, Theme::current().color(*m_textColorName).wrappedColor());
    colours.setColor(QPalette::PlaceholderText, Theme::current().color(ThemeColorName::placeholderText).wrappedColor());
    // A theme that resolves to the same colours skips setPalette() and the re-polish it costs; the
    // font below is compared for the same reason.
    if (colours != palette())
        setPalette(colours);
    if (m_fontStyleName) {
        const QFont themed = Theme::currentFont(*m_fontStyleName, true);
        if (themed != font())
            setFont(themed);
    }
    // Colours without a name keep the value they were given. The members are written directly, and
    // the one update() at the end covers both.
    if (m_borderColorName)
        m_borderColor = Theme::current().color(*m_borderColorName).wrappedColor();
    if (m_focusColorName)
        m_focusColor = Theme::current().color(*m_focusColorName).wrappedColor();
    update();
}

void TextField::paintEvent(QPaintEvent *event)
{
    if (m_drawsBackground) {
        // The painter lives in this block so that it has ended before QLineEdit::paintEvent()
        // opens its own on the same widget. The fill has to come first, as the text is drawn over
        // it.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        // Half the height is the largest radius, which gives a capsule: a field 20 high with a
        // radius of 14 is drawn with 10. A negative radius becomes 0.
        const double radius = std::max(0.0, std::min(m_cornerRadius, bounds.height() / 2));
        // No fall-back between the two: a focused field without a focus colour shows no border.
        const std::optional<QColor> border = isFocused() ? m_focusColor : m_borderColor;
        ShapeCache::draw(painter, {.rect = bounds, .radius = radius, .fill = m_backgroundColor, .border = border,
                                   .borderWidth = m_borderWidth});
    }
    QLineEdit::paintEvent(event);
}

void TextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    notifyAboutFocusedStateChange();
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    notifyAboutFocusedStateChange();
}

void TextField::notifyAboutFocusedStateChange()
{
    if (isFocused() == m_lastIsFocusedState)
        return;
    // Stored before the signal goes out, so a slot that moves the focus and re-enters this method
    // is compared with the state being announced, not the one before it.
    m_lastIsFocusedState = isFocused();
    Q_EMIT isFocusedChanged();
}

// Single line --------------------------------------------------------------------------------

SingleLineTextField::SingleLineTextField(QWidget *parent)
    : TextField(parent)
{
    // textEdited is not emitted by setText(), so changeHandler may set the text without being
    // called again. updateGeometry() is needed because layouts keep the old size hint until told
    // otherwise.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (m_calculatesWidth)
            updateGeometry();
        if (changeHandler)
            changeHandler(*this);
    });
}

void SingleLineTextField::setCalculatesHorizontalIntrinsicContentSize(bool calculates)
{
    m_calculatesWidth = calculates;
    updateGeometry();
}

bool SingleLineTextField::shouldChangeText(const QString &replacement)
{
    // The limit measures the inserted piece, not the resulting text: with a limit of 5, "hello"
    // passes and "hello!" is refused, however much the field already holds.
    if (limitsPastes() && m_pasteMaxCharactersCount && textFieldGraphemeCount(replacement) > *m_pasteMaxCharactersCount)
        return false;
    if (replacement.contains(u'\n')) {
        QString converted = replacement;
        // The pair is replaced first, so "a\r\nb" becomes "a b"; replacing the lone line feed
        // first would leave the carriage return behind. The converted text holds no line feed, so
        // the nested call goes no deeper than one level.
        converted.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
        if (shouldChangeText(converted))
            insert(converted);
        // False even after a successful insert(), because the text is already in the field and a
        // caller that went ahead would insert it a second time.
        return false;
    }
    if (shouldChangeHandler) {
        QString proposed = text();
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int length = hasSelectedText() ? int(selectedText().size()) : 0;
        // The handler judges the whole resulting text. With "hello world" and "world" selected,
        // start is 6 and length 5, so offering "you" proposes "hello you"; without a selection
        // length is 0 and nothing is removed.
        proposed.replace(start, length, replacement);
        return shouldChangeHandler(*this, proposed, false);
    }
    return true;
}

void SingleLineTextField::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Paste) {
        if (shouldChangeText(QGuiApplication::clipboard()->text()))
            TextField::keyPressEvent(event);
        // A refused paste ends here as well, including one whose line breaks shouldChangeText()
        // has turned into spaces and inserted itself.
        return;
    }
    const QString typed = event->text();
    // Backspace, Return and the arrows carry no printable text and go straight to the base class
    // without an offer. Alt is not excluded, as it can take part in typing a character.
    const bool inserts = !typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (inserts && !shouldChangeText(typed))
        return;
    TextField::keyPressEvent(event);
}

void SingleLineTextField::inputMethodEvent(QInputMethodEvent *event)
{
    // A composition in progress is asked about with the marked-text flag only when committed.
    if (!event->commitString().isEmpty() && shouldChangeHandler && !shouldChangeText(event->commitString())) {
        // Just the commit string is emptied; the event still goes on, so the line edit can update
        // its composition text.
        event->setCommitString(QString());
    }
    TextField::inputMethodEvent(event);
}

void SingleLineTextField::dragEnterEvent(QDragEnterEvent *event)
{
    TextField::dragEnterEvent(event);
}

void SingleLineTextField::dropEvent(QDropEvent *event)
{
    if (event->mimeData()->hasText() && !shouldChangeText(event->mimeData()->text())) {
        event->ignore();
        // The base class must not see this drop: a text with line breaks may already have been
        // inserted by shouldChangeText().
        return;
    }
    TextField::dropEvent(event);
}

double SingleLineTextField::shownTextWidth() const
{
    return QFontMetricsF(font()).horizontalAdvance(text());
}

double SingleLineTextField::placeholderWidth() const
{
    return placeholderText().isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(placeholderText()) + 2;
}

QSize SingleLineTextField::sizeHint() const
{
    const QSize inherited = TextField::sizeHint();
    if (!m_calculatesWidth)
        return inherited;
    const QMarginsF insets = contentInsets();
    const double content = text().isEmpty() ? placeholderWidth() : shownTextWidth();
    // Rounded up so the last glyph keeps its room: insets of 4.5 on both sides and a text of 30.2
    // make 39.2, hence 40. The height stays the line edit's own.
    return QSize(int(std::ceil(insets.left() + insets.right() + content)), inherited.height());
}

QSize SingleLineTextField::minimumSizeHint() const
{
    // With a calculated width the minimum equals the hint, so a layout does not squeeze the field
    // below its text.
    return m_calculatesWidth ? sizeHint() : TextField::minimumSizeHint();
}

// Secure ----------------------------------------------------------------------------------------

SecureTextField::SecureTextField(QWidget *parent)
    : TextField(parent)
{
    setEchoMode(QLineEdit::Password);
}

void SecureTextField::notifyAboutFocusedStateChange()
{
    m_lastIsFocusedState = isFocused();
    Q_EMIT isFocusedChanged();
}

SingleLineSecureTextField::SingleLineSecureTextField(QWidget *parent)
    : SingleLineTextField(parent)
{
    setEchoMode(QLineEdit::Password);
}

void SingleLineSecureTextField::notifyAboutFocusedStateChange()
{
    // Emits without comparing, as SecureTextField does; the code is repeated because this class
    // derives from SingleLineTextField and shares no secure base with it.
    m_lastIsFocusedState = isFocused();
    Q_EMIT isFocusedChanged();
}

double SingleLineSecureTextField::shownTextWidth() const
{
    // One bullet per visible character, so the width depends on how many characters were typed and
    // not on which: "will" and "mama" both measure four bullets.
    return QFontMetricsF(font()).horizontalAdvance(QString(textFieldGraphemeCount(text()), QChar(0x2022)));
}

double SingleLineSecureTextField::placeholderWidth() const
{
    return placeholderText().isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(placeholderText());
}

} // namespace murvane
