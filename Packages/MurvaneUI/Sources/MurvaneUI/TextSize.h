// The user's text size: its three values, the stored preference, the process-wide current size and
// the theme-change announcement while themed controls are alive.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace murvane {

enum class TextSize { small, medium, large };

QString rawValue(TextSize size);
// Exactly "small", "medium" or "large" (case-sensitive), else nothing.
std::optional<TextSize> textSizeFromRaw(const QString &raw);
const std::array<TextSize, 3> &allTextSizes();

namespace TextSizeSetting {
// "murvaneUI_preferredTextSize": the realm "murvaneUI", key "preferredTextSize".
inline const QString preferenceKey = QStringLiteral("murvaneUI_preferredTextSize");
// The user-info key of the theme-change notification posted for a text-size change.
inline const QString userInfoKey = QStringLiteral("textSize");

// Read once from the standard preferences (absent or unknown: medium) and kept; later writes of
// the preference by other code do not change it.
TextSize current();
// Keeps the size and stores its raw value when the stored text differs.
void setCurrent(TextSize size);

// Called by the theme proxies after every change of their live count: while the count is above
// zero a change of the preference posts the theme-change notification with {"textSize": true}.
void liveProxyCountDidChange(int count);

namespace testing {
// Forgets the remembered size and the observer (tests only).
void reset();
}
} // namespace TextSizeSetting

// One value per text size.
template<typename T>
struct TextSized
{
    T small;
    T medium;
    T large;

    TextSized(T medium)
        : small(medium), medium(medium), large(medium)
    {
    }
    TextSized(std::optional<T> small, T medium, std::optional<T> large)
        : small(small.value_or(medium)), medium(medium), large(large.value_or(medium))
    {
    }

    const T &value(TextSize size) const
    {
        switch (size) {
        case TextSize::small:
            return small;
        case TextSize::large:
            return large;
        case TextSize::medium:
            break;
        }
        return medium;
    }

    friend bool operator==(const TextSized &, const TextSized &) = default;
};

} // namespace murvane
