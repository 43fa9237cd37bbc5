// URL queries: any address gives its items, and items written with settingQueryItems read back as
// exactly those items.
#include "FuzzSupport.h"

#include "MurvaneExtensions/UrlAdditions.h"

#include <QUrl>

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::text(data, size);
    const QUrl url(input);
    const QList<Url::QueryItem> items = Url::queryItems(url);
    const auto name = items.isEmpty() ? QString() : items.first().name;
    (void)Url::queryItem(url, name);

    QList<std::pair<QString, QVariant>> written;
    QList<Url::QueryItem> expected;
    for (const Url::QueryItem &item : items) {
        if (!item.value)
            continue; // an item without "=" is written with an empty value
        written.append({item.name, *item.value});
        expected.append(item);
    }
    if (written.isEmpty())
        return 0;
    const QUrl base(QStringLiteral("https://example.com/p?old=1"));
    const std::optional<QUrl> rewritten = Url::settingQueryItems(base, written);
    fuzz::check(rewritten.has_value(), "decoded items can be written", input);
    fuzz::check(Url::queryItems(*rewritten) == expected, "written items read back exactly",
                input + QStringLiteral(" -> ") + rewritten->toString(QUrl::FullyEncoded));
    return 0;
}
