// The language codes of transcripts, summaries and list entries, with titles and flags for
// pickers and lenient reading of language and locale identifiers.
#pragma once

#include "MurvaneAPI/Coding.h"

#include <QSet>

namespace murvane {

enum class ApiLang {
    unknown,
    en,
    es,
    hi,
    fr,
    uk,
    ru,
    de,
    zh,
    tr,
    ja,
    ko,
    pl,
    pt,
    it,
    nl,
    cs,
    hu,
    el,
    sv,
    bg,
    hr,
    ro,
    da,
    fi,
    no,
    lt,
    sl,
    lv,
    et,
    sr,
    be,
    mk,
    ka,
    hy,
    sk,
    kk,
    bs,
    ca,
    eu,
    br,
    cy,
    ml,
    is,
    sq,
    sw
};

MURVANE_ENUM_TABLE(ApiLang, {ApiLang::unknown, "unknown"}, {ApiLang::en, "en"}, {ApiLang::es, "es"},
                   {ApiLang::hi, "hi"}, {ApiLang::fr, "fr"}, {ApiLang::uk, "uk"}, {ApiLang::ru, "ru"},
                   {ApiLang::de, "de"}, {ApiLang::zh, "zh"}, {ApiLang::tr, "tr"}, {ApiLang::ja, "ja"},
                   {ApiLang::ko, "ko"}, {ApiLang::pl, "pl"}, {ApiLang::pt, "pt"}, {ApiLang::it, "it"},
                   {ApiLang::nl, "nl"}, {ApiLang::cs, "cs"}, {ApiLang::hu, "hu"}, {ApiLang::el, "el"},
                   {ApiLang::sv, "sv"}, {ApiLang::bg, "bg"}, {ApiLang::hr, "hr"}, {ApiLang::ro, "ro"},
                   {ApiLang::da, "da"}, {ApiLang::fi, "fi"}, {ApiLang::no, "no"}, {ApiLang::lt, "lt"},
                   {ApiLang::sl, "sl"}, {ApiLang::lv, "lv"}, {ApiLang::et, "et"}, {ApiLang::sr, "sr"},
                   {ApiLang::be, "be"}, {ApiLang::mk, "mk"}, {ApiLang::ka, "ka"}, {ApiLang::hy, "hy"},
                   {ApiLang::sk, "sk"}, {ApiLang::kk, "kk"}, {ApiLang::bs, "bs"}, {ApiLang::ca, "ca"},
                   {ApiLang::eu, "eu"}, {ApiLang::br, "br"}, {ApiLang::cy, "cy"}, {ApiLang::ml, "ml"},
                   {ApiLang::is, "is"}, {ApiLang::sq, "sq"}, {ApiLang::sw, "sw"})

// Lenient lookup that never fails: lower-cased codes, then the language part of a locale
// identifier ("pt-BR", "en_US"); anything else is `unknown`.
ApiLang apiLangFromRawString(const QString &raw);
// Absent for an absent or empty text, else the lenient lookup.
std::optional<ApiLang> asApiLang(const std::optional<QString> &raw);

QString code(ApiLang lang);
QString title(ApiLang lang);
QString emoji(ApiLang lang);
inline bool isUnknown(ApiLang lang)
{
    return lang == ApiLang::unknown;
}

QList<ApiLang> pickerOptions();
QList<ApiLang> pickerOptionsExcludingUnknown();
QList<ApiLang> supportedByAppleEngine(const QSet<QString> &codes);
QList<ApiLang> supportedByCodes(const QSet<QString> &codes);

// JSON: any string decodes (unknown codes as `unknown`); anything else is a type mismatch.
template<>
struct EnumCoding<ApiLang>
{
    ApiLang value;
    static EnumCoding decode(const json::Decoder &decoder) { return {apiLangFromRawString(decoder.decode<QString>())}; }
};
template<>
inline ApiLang decodeEnum<ApiLang>(const json::Decoder &decoder)
{
    return apiLangFromRawString(decoder.decode<QString>());
}

} // namespace murvane
