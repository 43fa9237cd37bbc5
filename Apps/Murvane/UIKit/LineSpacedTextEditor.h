// A plain-text editor with adjustable extra space between lines, kept in step with its owner's
// string in both directions; re-styling keeps the selection. While a modal sheet is open over its
// window, an update takes the focus away from the window's text views.
#pragma once

#include <QTextEdit>

#include <functional>

namespace murvane {

// A QTextEdit, as the plain-text edit lays its lines out tightly whatever the spacing asks.
class LineSpacedTextEditor : public QTextEdit
{
    Q_OBJECT

public:
    struct Binding
    {
        std::function<QString()> get;
        std::function<void(const QString &)> set;
    };

    LineSpacedTextEditor(Binding text, double lineSpacing, QWidget *parent = nullptr);

    // The update: the focus rule, then the line spacing, then the text from the binding.
    void updateView(double lineSpacing);

private:
    void rebuild(const QString &text);
    void applyFocusRule();

    Binding m_text;
    double m_lineSpacing;
};

} // namespace murvane
