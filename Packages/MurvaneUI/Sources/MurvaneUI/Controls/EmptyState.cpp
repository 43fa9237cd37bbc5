// The empty state of a list.
#include "MurvaneUI/Controls/EmptyState.h"

#include "MurvaneUI/Controls/Button.h"
#include "MurvaneUI/Controls/ButtonAdditions.h"
#include "MurvaneUI/Controls/InternalLabel.h"
#include "MurvaneUI/Controls/UIFactory.h"
#include "MurvaneUI/Images/ImageDisplay.h"
#include "MurvaneUI/Images/NamedImages.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Views/SmallViews.h"

#include <QVBoxLayout>

namespace murvane {

// Fills a list's area with one centred column of picture, title, description and two buttons. The
// constructor builds the column once, and the setters then change its parts in place. A part
// without content is hidden rather than removed, so the layout closes the gap and a later value
// can bring it back. The view has no layout of its own: placeColumn() sizes and positions the
// column by hand, and therefore runs after changes of image, text, spacing or offset and after
// each resize.
EmptyState EmptyState::noResults()
{
    return EmptyState{std::nullopt, QStringLiteral("No Results"), ImageResources::systemSymbol("star.circle.fill"), Display::whenEmpty};
}

EmptyStateView::EmptyStateView(QWidget *parent)
    : MurvaneView(parent)
{
    m_imageView = new ImageView;
    m_imageView->setMinimumSize(64, 64);
    m_imageView->setMaximumSize(256, 256);
    m_imageView->setScaledContents(true);
    m_titleLabel = UIFactory::label({.fontStyleName = ThemeFontStyleName::mediumText, .textColorName = ThemeColorName::secondaryText,
                                     .alignment = Qt::AlignHCenter});
    // Fixed widths make the column's size hint independent of the view's width; the description
    // wraps at its own 480 and stops after three lines.
    m_titleLabel->setFixedWidth(360);
    m_descriptionLabel = UIFactory::label({.fontStyleName = ThemeFontStyleName::regularText, .textColorName = ThemeColorName::tertiaryText,
                                           .isMultiline = true, .alignment = Qt::AlignHCenter});
    m_descriptionLabel->setMaximumNumberOfLines(3);
    m_descriptionLabel->setFixedWidth(480);
    m_actionButton = UIFactory::button({.imageTintColorName = ThemeColorName::text, .height = 32, .alignment = Qt::AlignHCenter,
                                        .fontStyleName = ThemeFontStyleName::mediumTextSmall});
    m_secondaryActionButton = UIFactory::textButton(QString(), ThemeFontStyleName::regularText, ThemeColorName::secondaryText);
    QWidget *texts = UIFactory::verticalStack({m_titleLabel, m_descriptionLabel}, Qt::AlignHCenter, 8);
    // A plain child that no layout manages, so it stays where placeColumn() puts it.
    m_column = new QWidget(this);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(24);
    m_columnLayout->addWidget(m_imageView, 0, Qt::AlignHCenter);
    m_columnLayout->addWidget(texts, 0, Qt::AlignHCenter);
    m_columnLayout->addWidget(m_actionButton, 0, Qt::AlignHCenter);
    // The negative spacer takes back part of the layout's spacing: 24 - 16 leaves 8 between the
    // two buttons. The 16 is fixed, so after setSpacing(30) that gap is 14.
    m_columnLayout->addSpacing(8 - 24);
    m_columnLayout->addWidget(m_secondaryActionButton, 0, Qt::AlignHCenter);
    // Both buttons stay hidden until a title that isn't empty arrives.
    m_actionButton->hide();
    m_secondaryActionButton->hide();
}

void EmptyStateView::setImage(const std::optional<MurvaneImageResource> &image)
{
    ImageDisplay::setImageResource(m_imageView, image);
    m_imageView->resize(128, 128);
    // Visibility follows whether a resource was given, not whether its picture has loaded.
    m_imageView->setVisible(image.has_value());
    placeColumn();
}

void EmptyStateView::setTitleText(const std::optional<QString> &text)
{
    m_titleLabel->setStringValue(text.value_or(QString()));
    // An absent text and an empty one end the same way: the label is hidden and takes no room.
    m_titleLabel->setVisible(!m_titleLabel->stringValue().isEmpty());
    placeColumn();
}

void EmptyStateView::setDescriptionText(const std::optional<QString> &text)
{
    m_descriptionLabel->setStringValue(text.value_or(QString()));
    m_descriptionLabel->setVisible(!m_descriptionLabel->stringValue().isEmpty());
    placeColumn();
}

void EmptyStateView::setActionButtonTitle(const std::optional<QString> &title)
{
    m_actionButton->setText(title.value_or(QString()));
    m_actionButton->setVisible(!m_actionButton->text().isEmpty());
    placeColumn();
}

// Leaves visibility alone: a handler set before the title waits on the hidden button.
void EmptyStateView::setActionButtonHandler(std::function<void()> handler)
{
    NSButton::setActionHandler(m_actionButton, std::move(handler));
}

void EmptyStateView::setSecondaryActionTitle(const std::optional<QString> &title)
{
    m_secondaryActionButton->setText(title.value_or(QString()));
    m_secondaryActionButton->setVisible(!m_secondaryActionButton->text().isEmpty());
    placeColumn();
}

void EmptyStateView::setSecondaryActionHandler(std::function<void()> handler)
{
    NSButton::setActionHandler(m_secondaryActionButton, std::move(handler));
}

void EmptyStateView::setActionButtonKeyCombination(const KeyCombination &combination, bool showsTooltip)
{
    NSButton::setShortcut(m_actionButton, combination, showsTooltip);
}

void EmptyStateView::setSecondaryActionButtonKeyCombination(const KeyCombination &combination, bool showsTooltip)
{
    NSButton::setShortcut(m_secondaryActionButton, combination, showsTooltip);
}

void EmptyStateView::setContentInsetTop(double inset)
{
    m_contentInsetTop = inset;
    placeColumn();
}

void EmptyStateView::setShouldAdjustForNavigationBar(bool adjust)
{
    m_shouldAdjustForNavigationBar = adjust;
    placeColumn();
}

double EmptyStateView::centerYOffset() const
{
    // The two offsets exclude each other. While the navigation bar counts, the inset is ignored
    // but kept, and it applies again once the flag is cleared.
    if (!m_shouldAdjustForNavigationBar)
        return m_contentInsetTop;
    return TextSized<double>(-24.0, -28.0, -30.0).value(TextSizeSetting::current());
}

void EmptyStateView::setTitleStyle(const ControlStyle &style)
{
    m_titleLabel->setFontStyleName(style.fontStyleName);
    m_titleLabel->setTextColorName(style.colorName);
}

void EmptyStateView::setDescriptionStyle(const ControlStyle &style)
{
    m_descriptionLabel->setFontStyleName(style.fontStyleName);
    m_descriptionLabel->setTextColorName(style.colorName);
}

void EmptyStateView::setSpacing(int spacing)
{
    m_columnLayout->setSpacing(spacing);
    placeColumn();
}

void EmptyStateView::resizeEvent(QResizeEvent *event)
{
    MurvaneView::resizeEvent(event);
    placeColumn();
}

// The column at its size (at most the view's), centred with the vertical offset.
void EmptyStateView::placeColumn()
{
    m_column->adjustSize();
    // Needs this-> because the new local hides the size() method. The bound keeps a column larger
    // than the view from being placed outside it.
    const QSize size = m_column->sizeHint().boundedTo(this->size());
    // A 480 x 300 column in an 800 x 600 view with an offset of -28 lands at x = 160, y = 150 - 28
    // = 122.
    m_column->setGeometry((width() - size.width()) / 2, int((height() - size.height()) / 2 + centerYOffset()), size.width(),
                          size.height());
}

} // namespace murvane
