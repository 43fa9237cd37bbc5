// The toolkit's text fields: a line edit that paints its own rounded background and border (the
// border in a focus colour while it is being edited), keeps its text inside content insets, draws
// its placeholder in the theme's placeholder colour and announces focus changes; the single-line
// field adds a width that follows the text, a paste limit, line breaks typed as spaces and change
// callbacks. The secure twins hide what is typed.
#pragma once

#include "MurvaneUI/Theme+Fonts.h"
#include "MurvaneUI/ThemeColorName.h"
#include "MurvaneUI/ThemeProxy.h"

#include <QLineEdit>
#include <QMargins>

#include <functional>
#include <optional>

namespace murvane {

class TextField : public QLineEdit, public ThemedControl
{
    Q_OBJECT
    Q_PROPERTY(bool isFocused READ isFocused NOTIFY isFocusedChanged)

public:
    explicit TextField(QWidget *parent = nullptr);

    // Text inset from the bounds (left, top, right, bottom).
    QMarginsF contentInsets() const { return m_contentInsets; }
    void setContentInsets(QMarginsF insets);
    std::optional<QColor> borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<QColor> color);
    // Border colour while focused; with none no border shows while focused.
    std::optional<QColor> focusColor() const { return m_focusColor; }
    void setFocusColor(std::optional<QColor> color);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    // Without it neither fill nor border is painted (the text stays inset).
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<QColor> color);
    bool drawsCustomInsertionPoint() const { return m_drawsCustomInsertionPoint; }
    void setDrawsCustomInsertionPoint(bool draws) { m_drawsCustomInsertionPoint = draws; }

    std::optional<ThemeColorName> borderColorName() const { return m_borderColorName; }
    void setBorderColorName(std::optional<ThemeColorName> name);
    std::optional<ThemeColorName> focusColorName() const { return m_focusColorName; }
    void setFocusColorName(std::optional<ThemeColorName> name);
    std::optional<ThemeFontStyleName> fontStyleName() const { return m_fontStyleName; }
    void setFontStyleName(std::optional<ThemeFontStyleName> name);
    std::optional<ThemeColorName> textColorName() const { return m_textColorName; }
    void setTextColorName(std::optional<ThemeColorName> name);

    // Keeps the text and its undo history while the placeholder changes.
    void setPlaceholderText(const QString &text);

    // Being edited: the focus widget of its window.
    bool isFocused() const { return hasFocus(); }

    void adoptCurrentTheme() override;

Q_SIGNALS:
    void isFocusedChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    // Announces a focus change when the state differs from the last one announced; the secure
    // fields announce every time.
    virtual void notifyAboutFocusedStateChange();
    void updatePlaceholderAttributes();

    bool m_lastIsFocusedState = false;

private:
    QMarginsF m_contentInsets;
    std::optional<QColor> m_borderColor;
    std::optional<QColor> m_focusColor;
    std::optional<QColor> m_backgroundColor;
    double m_borderWidth = 1;
    double m_cornerRadius = 6;
    bool m_drawsBackground = false;
    bool m_drawsCustomInsertionPoint = false;
    std::optional<ThemeColorName> m_borderColorName;
    std::optional<ThemeColorName> m_focusColorName;
    std::optional<ThemeFontStyleName> m_fontStyleName;
    std::optional<ThemeColorName> m_textColorName;
};

class SingleLineTextField : public TextField
{
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(SingleLineTextField &)>;
    // The field, the text the change would leave, whether an input method is composing.
    using ShouldChangeHandler = std::function<bool(SingleLineTextField &, const QString &proposed, bool hasMarkedText)>;

    explicit SingleLineTextField(QWidget *parent = nullptr);

    // The width follows the text (or the placeholder plus 2 when empty).
    bool calculatesHorizontalIntrinsicContentSize() const { return m_calculatesWidth; }
    void setCalculatesHorizontalIntrinsicContentSize(bool calculates);
    // Longest text (in characters as the user sees them) one change may insert.
    std::optional<int> pasteMaxCharactersCount() const { return m_pasteMaxCharactersCount; }
    void setPasteMaxCharactersCount(std::optional<int> count) { m_pasteMaxCharactersCount = count; }

    ChangeHandler changeHandler;
    ShouldChangeHandler shouldChangeHandler;

    // Offers a replacement of the selection (or an insertion at the cursor): refused when over
    // the paste limit; a text with line breaks is inserted with spaces instead (and the offer
    // itself refused); else the should-change handler decides. True when the offer may go ahead.
    bool shouldChangeText(const QString &replacement);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // The width of the text as shown (the secure field measures its bullets).
    virtual double shownTextWidth() const;
    virtual double placeholderWidth() const;
    virtual bool limitsPastes() const { return true; }

private:
    bool m_calculatesWidth = false;
    std::optional<int> m_pasteMaxCharactersCount;
};

// What is typed shows as bullets; every focus change is announced.
class SecureTextField : public TextField
{
    Q_OBJECT
public:
    explicit SecureTextField(QWidget *parent = nullptr);

protected:
    void notifyAboutFocusedStateChange() override;
};

class SingleLineSecureTextField : public SingleLineTextField
{
    Q_OBJECT
public:
    explicit SingleLineSecureTextField(QWidget *parent = nullptr);

protected:
    void notifyAboutFocusedStateChange() override;
    double shownTextWidth() const override;
    double placeholderWidth() const override;
    bool limitsPastes() const override { return false; }
};

} // namespace murvane
