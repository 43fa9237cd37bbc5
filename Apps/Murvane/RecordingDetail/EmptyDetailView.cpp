/*
 * Builds a centred placeholder of a symbol, a title and a subtitle over a plain background. The
 * texts are looked up once, in the constructor, while the symbol and the background take their
 * colours from the palette at each paint.
 */
#include "Murvane/RecordingDetail/EmptyDetailView.h"

#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneUI/FontStore.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace murvane::RecordingDetail {

namespace EmptyDetailViewFile {

class SymbolView final : public QWidget
{
public:
    explicit SymbolView(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Symbols::draw(painter, QStringLiteral("doc.text"), rect(), paletteColor(ColorToken::textTertiary, 0.5));
    }
};

} // namespace EmptyDetailViewFile

EmptyDetailView::EmptyDetailView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyDetail"));
    auto *layout = new QVBoxLayout(this);
    // This stretch and the equal one at the end share the spare height, which keeps the group in
    // the middle.
    layout->addStretch(1);
    auto *symbol = new EmptyDetailViewFile::SymbolView(this);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto *title = new TokenLabel(detailText(QStringLiteral("recording.detail.empty.title")), ColorToken::textMuted,
                                 appFont(16, QFont::Medium), this);
    title->setObjectName(QStringLiteral("emptyDetailTitle"));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(6);
    auto *subtitle = new TokenLabel(detailText(QStringLiteral("recording.detail.empty.subtitle")),
                                    ColorToken::textTertiary, appFont(13, QFont::Normal), this);
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignHCenter);
    // A fixed width lets the layout give the wrapped lines their height.
    subtitle->setFixedWidth(std::min(280, subtitle->sizeHint().width()));
    // The fixed width has to be set first, since width() is read here. A hint of 200 keeps the
    // label 200 wide, while one of 400 is cut to 280 and the text wraps onto more lines, whose
    // height is then reserved.
    subtitle->setMinimumHeight(subtitle->heightForWidth(subtitle->width()));
    layout->addWidget(subtitle, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void EmptyDetailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
}

} // namespace murvane::RecordingDetail
