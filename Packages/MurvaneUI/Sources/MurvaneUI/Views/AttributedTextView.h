// Read-only, selectable text built from attributed runs (our Markdown parser's output), never from
// HTML, that sizes itself to its content. A link opens only when it is a web page (or, where the
// view allows it, a mail address), through the desktop's opener.
#pragma once

#include "MurvaneExtensions/AttributedString.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QColor>
#include <QFont>
#include <QTextBrowser>
#include <QTextDocument>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace murvane {

class AttributedTextView : public QTextBrowser
{
    Q_OBJECT

public:
    struct Style
    {
        QFont font;
        QColor color;
        QColor linkColor;
        // Proportional line height (1 = the font's own).
        double lineHeight = 1;
        // When set, lines stand this many points further apart than the font's own line height
        // (lineHeight then does not count), with half of it above the first line and half below
        // the last.
        std::optional<double> lineSpacing;
        Qt::Alignment alignment = Qt::AlignLeading;
        // Family of inline code; empty: the system's fixed-width family.
        QString codeFamily;
        bool strikeOut = false;
    };

    explicit AttributedTextView(OutsideLinkKind links = OutsideLinkKind::webPage, QWidget *parent = nullptr);

    void setAttributed(const AttributedString &text, const Style &style);
    // Plain text in one style. A text that continues the plain text shown in the same style (an
    // answer streaming in) is appended: only the last paragraph and the new ones are laid out again.
    void setPlain(const QString &text, const Style &style);

    QSize sizeHint() const override;
    // Any width will do: the text wraps to what the layout gives.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Whether a link of this view opens.
    bool opens(const QUrl &url) const { return Workspace::isOpenableOutsideLink(url, m_links); }

Q_SIGNALS:
    // A link was clicked, whether or not it opened.
    void linkActivated(const QUrl &url, bool opened);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
    void buildRuns(const AttributedString &text, const Style &style);
    void appendPlain(const QString &suffix, const Style &style);
    static bool sameStyle(const Style &a, const Style &b);

    OutsideLinkKind m_links;
    double m_idealWidth = 0;
    // The plain text shown and its style, while the view shows one (an append continues it).
    std::optional<QString> m_plain;
    Style m_plainStyle;
    // The unwrapped width of every paragraph but the last: an append lays out only the rest.
    double m_settledIdealWidth = 0;
    // A copy of the document for heights at widths other than the shown one.
    // Copies of the document laid out at widths other than the shown one, for their heights, and
    // the revision of the document they copy (anything else written into it makes fresh copies).
    static constexpr std::size_t maxMeasures = 3;
    mutable std::vector<std::pair<int, std::unique_ptr<QTextDocument>>> m_measures;
    mutable int m_measureRevision = -1;
    // Whether the text shown was appended to (an answer streaming in): only then are copies kept.
    bool m_grows = false;
};

} // namespace murvane
