// The circular stand-in picture of a user: a disc in a colour derived from the name with the name's
// initials in white; and the tag chip, a tag's text in its colour on a soft rounded fill.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace murvane {

namespace DefaultAvatar {
// The first character (grapheme cluster) of the first two words split at U+0020 only; "?" when
// there is no word. Case is kept.
QString initials(const QString &name);
// The platform string hash of the name (the CoreFoundation string hash over its UTF-16 units).
std::uint64_t stringHash(const QString &name);
// Red, green and blue from bits 16-23, 8-15 and 0-7 of the hash.
QColor backgroundColor(const QString &name);
} // namespace DefaultAvatar

// The avatar: the largest centred square circle that fits the widget, its initials in white in the
// surrounding font. Shows no photograph and loads nothing.
class DefaultAvatarView : public QWidget
{
    Q_OBJECT

public:
    explicit DefaultAvatarView(QString name = {}, QWidget *parent = nullptr);
    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
};

namespace TagView {
// The tag without one leading "#".
QString displayText(const QString &tag);
// The thirteen named colours (lower-case names), else the fallback palette by the tag's hash.
QColor color(const QString &tag);
// The case-sensitive hash of the fallback rule (h = h × 31 + v over the characters, wrapping).
std::int64_t hash(const QString &tagWithoutHash);
// The fallback palette index for a tag without its leading "#".
int fallbackIndex(const QString &tagWithoutHash);
const QList<QColor> &fallbackPalette();
} // namespace TagView

// One tag as a chip: its text (semibold, 10) in the tag colour, inset 6 by 2, on a rounded
// rectangle of radius 4 in the surfaceSecondary colour. A long text is cut at the end.
class TagChip : public QWidget
{
    Q_OBJECT

public:
    explicit TagChip(QString tag = {}, QWidget *parent = nullptr);
    QString tag() const { return m_tag; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_tag;
};

} // namespace murvane
