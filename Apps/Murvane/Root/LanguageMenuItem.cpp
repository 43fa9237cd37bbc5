// The menu entry of one transcript language.
#include "Murvane/Root/LanguageMenuItem.h"

namespace murvane {

namespace {

// Every word starts with a capital and goes on in lower case.
QString languageMenuCapitalised(const QString &text)
{
    // The whole text is lowered first, so a name that arrives as "ENGLISH" ends as "English"; the
    // loop then raises the first letters alone.
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar &character : result) {
        if (character.isLetter()) {
            if (wordStart)
                character = character.toUpper();
            wordStart = false;
        } else {
            // A space or a hyphen opens a new word, so "serbo-croatian" gives "Serbo-Croatian". A
            // digit or other mark does not, and the letter after it stays lower case.
            wordStart = character.isSpace() || character == u'-';
        }
    }
    return result;
}

} // namespace

std::shared_ptr<MenuItem> languageMenuItem(ApiLang language, std::function<void()> onTrigger,
                                           std::function<void(ApiLang)> onSelect)
{
    return MenuItem::create({
            .id = rawValue(language),
            .title = emoji(language) + QStringLiteral("  ") + languageMenuCapitalised(title(language)),
            .action = MenuItem::Execute{[language, onTrigger = std::move(onTrigger), onSelect = std::move(onSelect)] {
                // Both callbacks may be empty, and calling an empty std::function throws, hence
                // the two tests.
                if (onTrigger)
                    onTrigger();
                if (onSelect)
                    onSelect(language);
            }},
    });
}

} // namespace murvane
