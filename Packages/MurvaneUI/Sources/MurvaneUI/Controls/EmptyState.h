// What a list shows in place of its rows: the record (texts, picture, when to show it) and the view
// that centres picture, title, description and up to two buttons in the list's area.
#pragma once

#include "MurvaneUI/ControlStyle.h"
#include "MurvaneUI/Views/MurvaneView.h"

#include "MurvaneCore/ImageResource.h"

#include <functional>
#include <optional>

class QVBoxLayout;

namespace murvane {

class Button;
class ImageView;
class InternalLabel;
class KeyCombination;

struct EmptyState
{
    enum class Display { never, always, whenEmpty };

    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<MurvaneImageResource> imageResource;
    Display display = Display::whenEmpty;

    // No title, "No Results", the "star.circle.fill" symbol, shown when the list is empty.
    static EmptyState noResults();
};

class EmptyStateView : public MurvaneView
{
    Q_OBJECT
public:
    explicit EmptyStateView(QWidget *parent = nullptr);

    void setImage(const std::optional<MurvaneImageResource> &image);
    void setTitleText(const std::optional<QString> &text);
    void setDescriptionText(const std::optional<QString> &text);
    void setActionButtonTitle(const std::optional<QString> &title);
    void setActionButtonHandler(std::function<void()> handler);
    void setSecondaryActionTitle(const std::optional<QString> &title);
    void setSecondaryActionHandler(std::function<void()> handler);
    // The combination clicks the button while the view's window is active; with `showsTooltip` the
    // button's tooltip names it.
    void setActionButtonKeyCombination(const KeyCombination &combination, bool showsTooltip);
    void setSecondaryActionButtonKeyCombination(const KeyCombination &combination, bool showsTooltip);
    // The column's centre moves by this (negative: up), or by the navigation bar's height.
    void setContentInsetTop(double inset);
    void setShouldAdjustForNavigationBar(bool adjust);
    double centerYOffset() const;
    void setTitleStyle(const ControlStyle &style);
    void setDescriptionStyle(const ControlStyle &style);
    void setSpacing(int spacing);

    ImageView *imageView() const { return m_imageView; }
    InternalLabel *titleLabel() const { return m_titleLabel; }
    InternalLabel *descriptionLabel() const { return m_descriptionLabel; }
    Button *actionButton() const { return m_actionButton; }
    Button *secondaryActionButton() const { return m_secondaryActionButton; }
    QWidget *column() const { return m_column; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeColumn();

    ImageView *m_imageView = nullptr;
    InternalLabel *m_titleLabel = nullptr;
    InternalLabel *m_descriptionLabel = nullptr;
    Button *m_actionButton = nullptr;
    Button *m_secondaryActionButton = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    double m_contentInsetTop = 0;
    bool m_shouldAdjustForNavigationBar = false;
};

} // namespace murvane
