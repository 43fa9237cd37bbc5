// The sign-in screen's English texts.
#include "Murvane/SignIn/SignInTexts.h"

#include "Murvane/Localization/Localization.h"

#include <QHash>

namespace murvane {

// Looks a key up in a fixed table of English strings and hands every key the table lacks to
// localized(). SignInView calls it for the texts it shows, while building its controls and again
// on later refreshes, so a key of the sign-in screen can be added or reworded here without
// touching the application's own table. It returns the bare string: placeholders are left in for
// the caller to fill.
QString signInLocalized(const QString &key)
{
    // Built once, on the first call, and constant afterwards, so later calls cost one hash lookup.
    // Spaces inside the values matter. The terms pieces are joined with nothing between them, so
    // "By continuing you accept the " has to keep its trailing space, while the two
    // sent.description parts carry none because the view adds the separators itself. If a key is
    // listed twice, the later entry wins.
    static const QHash<QString, QString> table{
            {QStringLiteral("auth.signin.eyebrow"), QStringLiteral("SIGN IN")},
            {QStringLiteral("auth.welcome"), QStringLiteral("Welcome to Murvane")},
            {QStringLiteral("auth.signin.subtitle"), QStringLiteral("Your meetings, recorded and summarised. Sign in to continue.")},
            {QStringLiteral("auth.signin.google.button"), QStringLiteral("Continue with Google")},
            {QStringLiteral("auth.signin.apple.button"), QStringLiteral("Continue with Apple")},
            {QStringLiteral("auth.signin.divider.magic_link"), QStringLiteral("OR GET A SIGN-IN LINK")},
            {QStringLiteral("auth.signin.email.placeholder"), QStringLiteral("you@company.com")},
            {QStringLiteral("auth.signin.send_link"), QStringLiteral("Send link")},
            {QStringLiteral("auth.signin.sending"), QStringLiteral("Sending")},
            {QStringLiteral("auth.signin.sent.title"), QStringLiteral("Check your inbox")},
            {QStringLiteral("auth.signin.sent.description.prefix"), QStringLiteral("We sent a sign-in link to")},
            {QStringLiteral("auth.signin.sent.description.suffix"), QStringLiteral("Open it on this computer to sign in.")},
            {QStringLiteral("auth.signin.sent.resend"), QStringLiteral("Resend link")},
            {QStringLiteral("auth.signin.sent.resend_in"), QStringLiteral("Resend in %@ s")},
            {QStringLiteral("auth.signin.sent.use_different"), QStringLiteral("Use a different address")},
            {QStringLiteral("auth.signin.password_placeholder"), QStringLiteral("Password")},
            {QStringLiteral("app.action.sign_in"), QStringLiteral("Sign In")},
            {QStringLiteral("auth.signin.terms.acknowledge"), QStringLiteral("By continuing you accept the ")},
            {QStringLiteral("auth.signin.terms.tos"), QStringLiteral("Terms of Service")},
            {QStringLiteral("auth.signin.terms.separator1"), QStringLiteral(", the ")},
            {QStringLiteral("auth.signin.terms.privacy_policy"), QStringLiteral("Privacy Policy")},
            {QStringLiteral("auth.signin.terms.separator2"), QStringLiteral(" and the ")},
            {QStringLiteral("auth.signin.terms.ai_policy"), QStringLiteral("AI Usage Policy")},
            {QStringLiteral("auth.signin.footer.tagline"), QStringLiteral("END-TO-END ENCRYPTED IN TRANSIT")},
            {QStringLiteral("auth.signin.footer.trouble"), QStringLiteral("Trouble signing in?")},
            {QStringLiteral("auth.signin.nav.theme"), QStringLiteral("Switch between light and dark")},
            {QStringLiteral("auth.signin.eyebrow.left"), QStringLiteral("MEETING NOTES, WITHOUT THE BOT")},
            {QStringLiteral("auth.signin.quote.line1"), QStringLiteral("Be in the meeting.")},
            {QStringLiteral("auth.signin.quote.line2"), QStringLiteral("Not the notes.")},
            {QStringLiteral("auth.signin.quote.line3"), QStringLiteral("We have those.")},
            {QStringLiteral("auth.signin.bottom.bot_free"), QStringLiteral("BOT-FREE")},
            {QStringLiteral("auth.signin.bottom.languages"), QStringLiteral("100+ LANGUAGES")},
            {QStringLiteral("auth.signin.bottom.integrations"), QStringLiteral("%lld INTEGRATIONS")},
            {QStringLiteral("auth.signin.error.network"), QStringLiteral("No connection. Check your network and try again.")},
            {QStringLiteral("auth.signin.error.generic"), QStringLiteral("Something went wrong. Please try again.")},
            {QStringLiteral("auth.signin.error.rate_limited"), QStringLiteral("Too many requests. Please wait a moment and try again.")},
    };
    // constFind keeps "not in the table" apart from "in the table with an empty text", which
    // value() would blur by returning an empty string for both.
    const auto it = table.constFind(key);
    // An entry here takes precedence over one with the same key in the application's table. For
    // example, "auth.welcome" is answered from this table, and localized() is not asked.
    return it != table.constEnd() ? *it : localized(key);
}

} // namespace murvane
