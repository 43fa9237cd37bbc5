// Language codes: titles, flags, lenient lookup and picker lists.
#include "MurvaneAPI/ApiLang.h"

namespace murvane {

namespace {
struct LangInfo
{
    ApiLang lang;
    const char16_t *title;
    const char16_t *emoji;
};
const LangInfo kLangInfo[] = {
        {ApiLang::unknown, u"Detect Language", u"\U0001F5E3\uFE0F"},
        {ApiLang::en, u"English", u"\U0001F1EC\U0001F1E7"},
        {ApiLang::es, u"Spanish", u"\U0001F1EA\U0001F1F8"},
        {ApiLang::hi, u"Hindi", u"\U0001F1EE\U0001F1F3"},
        {ApiLang::fr, u"French", u"\U0001F1EB\U0001F1F7"},
        {ApiLang::uk, u"Ukrainian", u"\U0001F1FA\U0001F1E6"},
        {ApiLang::ru, u"Russian", u"\U0001F1F7\U0001F1FA"},
        {ApiLang::de, u"German", u"\U0001F1E9\U0001F1EA"},
        {ApiLang::zh, u"Chinese", u"\U0001F1E8\U0001F1F3"},
        {ApiLang::tr, u"Turkish", u"\U0001F1F9\U0001F1F7"},
        {ApiLang::ja, u"Japanese", u"\U0001F1EF\U0001F1F5"},
        {ApiLang::ko, u"Korean", u"\U0001F1F0\U0001F1F7"},
        {ApiLang::pl, u"Polish", u"\U0001F1F5\U0001F1F1"},
        {ApiLang::pt, u"Portuguese", u"\U0001F1F5\U0001F1F9"},
        {ApiLang::it, u"Italian", u"\U0001F1EE\U0001F1F9"},
        {ApiLang::nl, u"Dutch", u"\U0001F1F3\U0001F1F1"},
        {ApiLang::cs, u"Czech", u"\U0001F1E8\U0001F1FF"},
        {ApiLang::hu, u"Hungarian", u"\U0001F1ED\U0001F1FA"},
        {ApiLang::el, u"Greek", u"\U0001F1EC\U0001F1F7"},
        {ApiLang::sv, u"Swedish", u"\U0001F1F8\U0001F1EA"},
        {ApiLang::bg, u"Bulgarian", u"\U0001F1E7\U0001F1EC"},
        {ApiLang::hr, u"Croatian", u"\U0001F1ED\U0001F1F7"},
        {ApiLang::ro, u"Romanian", u"\U0001F1F7\U0001F1F4"},
        {ApiLang::da, u"Danish", u"\U0001F1E9\U0001F1F0"},
        {ApiLang::fi, u"Finnish", u"\U0001F1EB\U0001F1EE"},
        {ApiLang::no, u"Norwegian", u"\U0001F1F3\U0001F1F4"},
        {ApiLang::lt, u"Lithuanian", u"\U0001F1F1\U0001F1F9"},
        {ApiLang::sl, u"Slovenian", u"\U0001F1F8\U0001F1EE"},
        {ApiLang::lv, u"Latvian", u"\U0001F1F1\U0001F1FB"},
        {ApiLang::et, u"Estonian", u"\U0001F1EA\U0001F1EA"},
        {ApiLang::sr, u"Serbian", u"\U0001F1F7\U0001F1F8"},
        {ApiLang::be, u"Belarusian", u"\U0001F1E7\U0001F1FE"},
        {ApiLang::mk, u"Macedonian", u"\U0001F1F2\U0001F1F0"},
        {ApiLang::ka, u"Georgian", u"\U0001F1EC\U0001F1EA"},
        {ApiLang::hy, u"Armenian", u"\U0001F1E6\U0001F1F2"},
        {ApiLang::sk, u"Slovak", u"\U0001F1F8\U0001F1F0"},
        {ApiLang::kk, u"Kazakh", u"\U0001F1F0\U0001F1FF"},
        {ApiLang::bs, u"Bosnian", u"\U0001F1E7\U0001F1E6"},
        {ApiLang::ca, u"Catalan", u"\U0001F1E6\U0001F1E9"},
        {ApiLang::eu, u"Basque", u"\U0001F1EA\U0001F1F8"},
        {ApiLang::br, u"Breton", u"\U0001F1EB\U0001F1F7"},
        {ApiLang::cy, u"Welsh", u"\U0001F3F4"},
        {ApiLang::ml, u"Malayalam", u"\U0001F1EE\U0001F1F3"},
        {ApiLang::is, u"Icelandic", u"\U0001F1EE\U0001F1F8"},
        {ApiLang::sq, u"Albanian", u"\U0001F1E6\U0001F1F1"},
        {ApiLang::sw, u"Swahili", u"\U0001F1F9\U0001F1FF"},
};
} // namespace

ApiLang apiLangFromRawString(const QString &raw)
{
    const QString lower = raw.toLower();
    if (auto lang = fromRaw<ApiLang>(lower))
        return *lang;
    // The language part of a locale identifier.
    QString language = lower.section(u'_', 0, 0).section(u'-', 0, 0);
    return fromRaw<ApiLang>(language).value_or(ApiLang::unknown);
}

std::optional<ApiLang> asApiLang(const std::optional<QString> &raw)
{
    if (!raw || raw->isEmpty())
        return std::nullopt;
    return apiLangFromRawString(*raw);
}

QString code(ApiLang lang)
{
    return rawValue(lang);
}

QString title(ApiLang lang)
{
    for (const LangInfo &info : kLangInfo) {
        if (info.lang == lang)
            return QString::fromUtf16(info.title);
    }
    return {};
}

QString emoji(ApiLang lang)
{
    for (const LangInfo &info : kLangInfo) {
        if (info.lang == lang)
            return QString::fromUtf16(info.emoji);
    }
    return {};
}

QList<ApiLang> pickerOptions()
{
    return allCases<ApiLang>();
}

QList<ApiLang> pickerOptionsExcludingUnknown()
{
    QList<ApiLang> result = allCases<ApiLang>();
    result.removeAll(ApiLang::unknown);
    return result;
}

QList<ApiLang> supportedByAppleEngine(const QSet<QString> &codes)
{
    QList<ApiLang> result = pickerOptionsExcludingUnknown();
    if (codes.isEmpty())
        return result;
    result.removeIf([&](ApiLang lang) { return !codes.contains(rawValue(lang)); });
    return result;
}

QList<ApiLang> supportedByCodes(const QSet<QString> &codes)
{
    if (codes.isEmpty())
        return allCases<ApiLang>();
    QList<ApiLang> result{ApiLang::unknown};
    for (ApiLang lang : pickerOptionsExcludingUnknown()) {
        if (codes.contains(rawValue(lang)))
            result.append(lang);
    }
    return result;
}

} // namespace murvane
