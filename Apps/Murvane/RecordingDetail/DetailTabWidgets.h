// Small widgets the detail tabs share: the outlined action chip (symbol or spinner and a text), the
// reanalysis banner, the error message drawn from inline Markdown as plain text formats, a small
// spinning indicator and the tick box of an action item.
#pragma once

#include "Murvane/UIKit/TickLooks.h"
#include "MurvaneKit/ColorPalette.h"

#include <QAbstractButton>
#include <QHash>
#include <QRectF>
#include <QTextBrowser>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace murvane {
class ElidedLabel;
}

namespace murvane::RecordingDetail {

// A round busy indicator drawn from the palette's muted text colour.
class BusyIndicator final : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(int side, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void turn();

    quint64 m_frames = 0;
    int m_step = 0;
};

// "[symbol] Text" in muted text inside a rounded outline; a disabled chip is drawn at 60 %.
class ChipButton final : public QAbstractButton
{
    Q_OBJECT
public:
    struct Style
    {
        ColorToken foreground = ColorToken::textMuted;
        ColorToken outline = ColorToken::borderSubtle;
        std::optional<ColorToken> fill;
        bool shadow = false;
        double radius = 6;
        int fontSize = 11;
        int height = 22;
    };
    ChipButton(QString symbol, QString text, Style style, QWidget *parent = nullptr);

    void setContent(QString symbol, QString text, bool busy);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_symbol;
    Style m_style;
    bool m_busy = false;
    int m_spin = 0;
    quint64 m_spinner = 0;
};

// The orange warning triangle of the failure banner and the reanalyse form.
class WarningGlyph final : public QWidget
{
    Q_OBJECT
public:
    explicit WarningGlyph(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// The strip over a tab while the backend works on the recording again (or failed to).
class ReanalysisBanner final : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { progress, failed };
    explicit ReanalysisBanner(QWidget *parent = nullptr);

    void show(Kind kind, const QString &text);
    QString text() const;
    Kind kind() const { return m_kind; }
    // The failed banner's text wraps to at most this many lines, the last ending in an ellipsis.
    static constexpr int failedTextLines = 3;
    // The failed banner's trailing control (hidden unless given a text).
    QAbstractButton *retryButton() const { return m_retry; }
    void setRetryText(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Kind m_kind = Kind::progress;
    BusyIndicator *m_busy;
    QWidget *m_warning;
    ElidedLabel *m_label;
    class ChipButton *m_retry;
};

// A system symbol centred in a circle of a tinted token colour (no fill at an opacity of 0): the
// glyph of the tabs' error and empty states.
class SymbolCircle final : public QWidget
{
    Q_OBJECT
public:
    SymbolCircle(QString symbol, int side, int glyph, ColorToken fill, double fillOpacity, ColorToken glyphColor,
                 QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_symbol;
    int m_glyph;
    ColorToken m_fill;
    double m_fillOpacity;
    ColorToken m_glyphColor;
};

// A backend's message as inline Markdown: emphasis, code and links become text formats over plain
// text (markup in the message stays literal); only web links open, in the desktop's browser.
class InlineMarkdownView final : public QTextBrowser
{
    Q_OBJECT
public:
    explicit InlineMarkdownView(QWidget *parent = nullptr);
    void setMarkdown(const QString &markdown, const QFont &font, ColorToken color, Qt::Alignment alignment);
    // What a click on a link opens; the desktop's browser unless a test replaces it.
    std::function<void(const QUrl &)> openLink;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
};

// Whether a link from outside text may be opened: web links only.
bool isOpenableLink(const QUrl &url);

struct TickBox
{
    QRectF box;
    QRectF mark; // where the checkmark goes
    double lineWidth = 1;
    bool ticked = false;
    // How ticked it looks (0 … 1) while a tick eases in or out; `ticked` at rest.
    std::optional<double> look;
};

// An action item's tick box: ticked, filled with the accent under a white checkmark; else only the
// outline, in the border colour. Part-way ticked, the fill and the checkmark show part-way.
void paintTickBox(QPainter &painter, const TickBox &tick);

} // namespace murvane::RecordingDetail
