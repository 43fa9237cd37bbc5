// Default avatar and tag chip.
#include "Murvane/UIKit/DefaultAvatar.h"

#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneUI/FontStore.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace murvane {

namespace DefaultAvatar {

// Reads at most two words, so "ada  Lovelace King" gives "aL".
QString initials(const QString &name)
{
    // Dropping empty parts keeps leading, trailing and doubled spaces from counting as words; a
    // tab does not split.
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    auto first = [](const QString &word) {
        const QList<QStringView> characters = Graphemes::characters(word);
        return characters.isEmpty() ? QString() : characters.first().toString();
    };
    if (words.size() == 1)
        return first(words.first());
    return first(words.at(0)) + first(words.at(1));
}

// For "AB" the result starts at 2, becomes 2 × 257 + 65 = 579, then 579 × 257 + 66 = 148869, and
// the final shift by 2 adds 595476, giving 744345. Overflow wraps, as the arithmetic is unsigned.
std::uint64_t stringHash(const QString &name)
{
    // CoreFoundation's string hash: every unit of a text of up to 96 units, else the first, middle
    // and last 32; four units at a time, then the rest one by one, and a final shift by the length.
    const auto *units = reinterpret_cast<const char16_t *>(name.utf16());
    const std::uint64_t length = std::uint64_t(name.size());
    std::uint64_t result = length;
    auto hashRange = [&result](const char16_t *begin, std::uint64_t count) {
        const char16_t *end4 = begin + (count & ~std::uint64_t(3));
        const char16_t *end = begin + count;
        while (begin < end4) {
            // The weights are 257³, 257² and 257, but 67503105 is 257⁴ less 2³². One step over
            // four units therefore matches four single steps in the low 32 bits only, and merging
            // the two loops would change the 64-bit hash.
            result = result * 67503105u + std::uint64_t(begin[0]) * 16974593u + std::uint64_t(begin[1]) * 66049u
                     + std::uint64_t(begin[2]) * 257u + std::uint64_t(begin[3]);
            begin += 4;
        }
        while (begin < end) {
            result = result * 257u + std::uint64_t(*begin);
            ++begin;
        }
    };
    // The three ranges run on in the same result. At 97 units they cover 0-31, 32-63 and 65-96, so
    // unit 64 counts for nothing and texts differing only there hash alike.
    if (length <= 96) {
        hashRange(units, length);
    } else {
        hashRange(units, 32);
        hashRange(units + (length >> 1) - 16, 32);
        hashRange(units + length - 32, 32);
    }
    // The mask keeps the shift within 0 to 31: a length of 32 shifts by 0 and simply doubles the
    // result.
    return result + (result << (length & 31));
}

QColor backgroundColor(const QString &name)
{
    // "AB" hashes to 744345, or 0x0B5B99, which gives red 11, green 91, blue 153.
    const std::uint64_t h = stringHash(name);
    return QColor(int((h >> 16) & 0xFF), int((h >> 8) & 0xFF), int(h & 0xFF));
}

} // namespace DefaultAvatar

DefaultAvatarView::DefaultAvatarView(QString name, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void DefaultAvatarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A widget of 40 by 30 gets a disc of 30 placed at (5, 0).
    const qreal side = qMin(width(), height());
    const QRectF disc((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DefaultAvatar::backgroundColor(m_name));
    painter.drawEllipse(disc);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(disc, Qt::AlignCenter, DefaultAvatar::initials(m_name));
}

namespace TagView {

namespace {
QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

const QHash<QString, QColor> &namedColors()
{
    static const QHash<QString, QColor> table = {
        {QStringLiteral("ux"), rgb(129, 140, 248)},          {QStringLiteral("audio"), rgb(244, 114, 182)},
        {QStringLiteral("design"), rgb(52, 211, 153)},       {QStringLiteral("backend"), rgb(251, 146, 60)},
        {QStringLiteral("product"), rgb(96, 165, 250)},      {QStringLiteral("finance"), rgb(251, 191, 36)},
        {QStringLiteral("ai"), rgb(192, 132, 252)},          {QStringLiteral("sales"), rgb(248, 113, 113)},
        {QStringLiteral("frontend"), rgb(34, 211, 238)},     {QStringLiteral("marketing"), rgb(251, 146, 60)},
        {QStringLiteral("engineering"), rgb(129, 140, 248)}, {QStringLiteral("hr"), rgb(129, 140, 248)},
        {QStringLiteral("sprint"), rgb(251, 146, 60)},
    };
    return table;
}
} // namespace

// Holds twelve colours, the number fallbackIndex() divides by: the two must change together, or
// at() could run past the end.
const QList<QColor> &fallbackPalette()
{
    static const QList<QColor> palette = {
        rgb(129, 140, 248), rgb(244, 114, 182), rgb(52, 211, 153), rgb(251, 146, 60),
        rgb(96, 165, 250),  rgb(251, 191, 36),  rgb(192, 132, 252), rgb(248, 113, 113),
        rgb(34, 211, 238),  rgb(167, 139, 250), rgb(74, 222, 128),  rgb(252, 165, 165),
    };
    return palette;
}

QString displayText(const QString &tag)
{
    return tag.startsWith(QLatin1Char('#')) ? tag.mid(1) : tag;
}

// "ab" gives 97 × 31 + 98 = 3105, and fallbackIndex() turns that into 3105 % 12 = 9.
std::int64_t hash(const QString &tagWithoutHash)
{
    std::uint64_t h = 0; // unsigned arithmetic wraps like the signed original
    for (QStringView character : Graphemes::characters(tagWithoutHash)) {
        std::uint64_t v = 0;
        // Any other character adds 0 but still multiplies what came before by 31, so a tag with no
        // ASCII in it hashes to 0 and takes the first fallback colour.
        if (character.size() == 1 && character.at(0).unicode() < 128)
            v = character.at(0).unicode();
        else if (character == u"\r\n")
            v = 10;
        h = h * 31u + v;
    }
    return std::int64_t(h);
}

int fallbackIndex(const QString &tagWithoutHash)
{
    const std::int64_t h = hash(tagWithoutHash);
    // The magnitude as an unsigned value, so the smallest 64-bit value is valid.
    const std::uint64_t magnitude = h < 0 ? std::uint64_t(0) - std::uint64_t(h) : std::uint64_t(h);
    return int(magnitude % 12u);
}

QColor color(const QString &tag)
{
    const QString text = displayText(tag);
    // Only the lookup ignores case: "#UX" finds "ux", while the fallback hashes the text as
    // written, so "Foo" and "foo" may differ in colour.
    const auto named = namedColors().constFind(text.toLower());
    if (named != namedColors().constEnd())
        return *named;
    return fallbackPalette().at(fallbackIndex(text));
}

} // namespace TagView

TagChip::TagChip(QString tag, QWidget *parent)
    : QWidget(parent)
    , m_tag(std::move(tag))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAppFont(this, 10, QFont::DemiBold);
    // A layout may narrow the chip down to its minimum size hint but not widen it past sizeHint().
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize TagChip::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The 12 and 4 are the insets paintEvent() takes off, 6 and 2 on each side. A text 30.2 wide
    // asks for 31 + 1 + 12 = 44, which leaves it 32, so rounding does not cut it.
    return QSize(qCeil(metrics.horizontalAdvance(TagView::displayText(m_tag))) + 1 + 12, qCeil(metrics.height()) + 4);
}

QSize TagChip::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // Room for the ellipsis alone, the least a cut text can shrink to.
    return QSize(12 + metrics.horizontalAdvance(QStringLiteral("…")), metrics.height() + 4);
}

void TagChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(shape, paletteColor(ColorToken::surfaceSecondary));
    // The tag's own colour, as far as it reads over the chip (a pale green or yellow is too faint).
    painter.setPen(readableOnPage(TagView::color(m_tag), 4.5, paletteColor(ColorToken::surfaceSecondary)));
    painter.setFont(font());
    const QRect textRect = rect().adjusted(6, 2, -6, -2);
    const QString elided = QFontMetrics(font()).elidedText(TagView::displayText(m_tag), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, elided);
}

} // namespace murvane
