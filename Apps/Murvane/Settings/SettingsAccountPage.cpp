// The Account page: occupation, e-mail and name in the backend profile, the user's identifier,
// deleting the account and, for staff, the access token.
#include "Murvane/Settings/SettingsPages.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Library/WalkthroughContent.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Settings/AccountFieldSync.h"
#include "Murvane/Settings/SettingsRows.h"
#include "Murvane/Support/ConfirmationDialog.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneAPI/Authorized/User/API/UserUpdate.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/UserProperties.h"
#include "MurvaneCore/CalendarVisibilityPolicy.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Controls/Alert.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

namespace murvane::Settings {

namespace AccountPageParts {

void trackAccount(const char *info, analytics::AppFeature feature, const Profile::Model *signedIn)
{
    analytics::AppAccount input{.meta = analytics::Meta{QString::fromLatin1(info), Version(3, 0, 0)}};
    input.feature = feature;
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::account;
    std::optional<TrackableMurvaneUser> user;
    if (signedIn) {
        user.emplace(signedIn->user());
        input.user = &*user;
    }
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAccount(input));
}

void copyText(const QString &value)
{
    Pasteboard pasteboard = Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.setString(value, PasteboardType::string());
}

void present(const std::shared_ptr<Alert> &alert)
{
    // One turn later, over the key window or the main window; dropped when there is neither.
    Scheduler::shared().schedule(0, [alert] { ApplicationManager::shared().presentAlert(alert); });
}

std::shared_ptr<Alert> messageAlert(const QString &title, const QString &message)
{
    return std::make_shared<Alert>(Alert::Options{
        .title = title,
        .message = message,
        .dismissAction = Alert::Action::defaultAction(localizedKey("app.action.ok"), KeyCombination::returnKey(), {})});
}

// An alert that asks for one line of text; Return submits it, Cancel closes it.
std::shared_ptr<Alert> textAlert(const char *titleKey, const char *messageKey, const QString &placeholder,
                                 const char *submitKey, std::function<void(const QString &)> submit)
{
    return std::make_shared<Alert>(Alert::Options{
        .title = localizedKey(titleKey),
        .message = localizedKey(messageKey),
        .textViewModel = Alert::TextViewModel{placeholder},
        .primaryAction = Alert::Action::submit(localizedKey(submitKey), KeyCombination::returnKey(), std::move(submit)),
        .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})});
}

} // namespace AccountPageParts

using namespace AccountPageParts;

const QList<std::pair<Authorized::Occupation, QString>> &occupationLabels()
{
    using O = Authorized::Occupation;
    static const QList<std::pair<O, QString>> labels = {
        {O::product, QStringLiteral("Product Manager")}, {O::engineering, QStringLiteral("Engineer")},
        {O::design, QStringLiteral("Designer")},         {O::executive, QStringLiteral("Executive")},
        {O::marketing, QStringLiteral("Marketer")},      {O::sales, QStringLiteral("Sales")},
        {O::other, QStringLiteral("Other Profession")},
    };
    return labels;
}

std::optional<QString> validatedName(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    if (Graphemes::count(name) > 90)
        return std::nullopt;
    return name;
}

QWidget *accountPage(RootView &root)
{
    QWidget *page = pageColumn();
    page->setObjectName(QStringLiteral("settingsAccountPage"));
    QPointer<Profile::Model> profile(root.profileModel());
    QPointer<RootState> state(&root.state());
    QPointer<ViewModel> model(&root.viewModel());

    // Account details.
    auto *details = new Section(localizedKey("settings.profile.account.details"));
    QVariantList occupations;
    for (int i = 0; i < occupationLabels().size(); ++i)
        occupations.append(i);
    auto indexOf = [](std::optional<Authorized::Occupation> occupation) {
        const Authorized::Occupation shown = occupation.value_or(Authorized::Occupation::other);
        for (int i = 0; i < occupationLabels().size(); ++i) {
            if (occupationLabels()[i].first == shown)
                return i;
        }
        return int(occupationLabels().size()) - 1;
    };
    auto *occupationRow = new SettingPicker(
        localizedKey("settings.profile.occupation.title"), std::nullopt, indexOf(model->occupation), occupations,
        [](const QVariant &value) { return occupationLabels().value(value.toInt()).second; }, {});
    occupationRow->setObjectName(QStringLiteral("settingsOccupation"));
    // One update in flight (a newer choice waits and goes after it); a refusal shows the account's
    // value again.
    QPointer<SettingPicker> row(occupationRow);
    QObject::connect(occupationRow->dropdown(), &SettingDropdown::chosen, occupationRow,
                     [profile, model, row, indexOf](const QVariant &value) {
                         const Authorized::Occupation occupation = occupationLabels().value(value.toInt()).first;
                         if (model)
                             model->set(&ViewModel::occupation, std::optional(occupation), ViewModel::Property::occupation);
                         if (AccountFieldSync *sync = AccountFieldSync::of(profile)) {
                             Authorized::UpdateProfileRequest request;
                             request.occupation = occupation;
                             sync->send(QStringLiteral("occupation"), request,
                                        [model, row, indexOf](const Authorized::MurvaneUser &account) {
                                            if (!model || !row)
                                                return;
                                            model->set(&ViewModel::occupation, std::optional(account.profile.occupation),
                                                       ViewModel::Property::occupation);
                                            row->dropdown()->setSelection(indexOf(model->occupation));
                                        });
                         }
                         if (!OnboardingPreferences::onboardingOccupationChanged().value())
                             OnboardingPreferences::onboardingOccupationChanged().setValue(true);
                         analytics::AppConfiguration input{.meta = analytics::Meta{QStringLiteral("Change Occupation"), Version(3, 0, 0)}};
                         input.placement = analytics::Placement::settings;
                         input.tab = analytics::AppTab::account;
                         input.appConfig = analytics::AppConfig::user_occupation;
                         input.metadata = murvane::rawValue(occupation);
                         std::optional<TrackableMurvaneUser> user;
                         if (profile) {
                             user.emplace(profile->user());
                             input.user = &*user;
                         }
                         AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
                     });
    details->addRow(occupationRow);
    auto *email = new SettingButton({.title = localizedKey("settings.profile.mail.change"),
                                     .description = localizedKey("settings.profile.mail.change.description"),
                                     .icon = QStringLiteral("envelope"),
                                     .trailingIcon = QStringLiteral("chevron.right"),
                                     .titleColor = paletteColor(ColorToken::text),
                                     .action = [profile] { showEmailChangeAlert(profile); }});
    email->setObjectName(QStringLiteral("settingsEmailChange"));
    details->addRow(email);
    auto *name = new SettingButton({.title = localizedKey("settings.profile.name.change"),
                                    .description = localizedKey("settings.profile.name.change.description"),
                                    .icon = QStringLiteral("person.text.rectangle"),
                                    .trailingIcon = QStringLiteral("chevron.right"),
                                    .titleColor = paletteColor(ColorToken::text),
                                    .action = [profile] { showNameChangeAlert(profile); }});
    name->setObjectName(QStringLiteral("settingsNameChange"));
    details->addRow(name);
    page->layout()->addWidget(details);

    // Actions.
    auto *actions = new Section(localizedKey("settings.account.actions"));
    auto *copyId = new SettingButton({.title = localizedKey("settings.profile.copy_user_id"),
                                      .trailingIcon = QStringLiteral("chevron.right"),
                                      .titleColor = paletteColor(ColorToken::text),
                                      .action = [profile] {
                                          trackAccount("Copy User ID", analytics::AppFeature::copy_uid, profile);
                                          ApplicationManager::shared().showToast(Toast::Style::success, localizedKey("app.action.copied"));
                                          if (profile)
                                              copyText(profile->user().id);
                                      }});
    copyId->setObjectName(QStringLiteral("settingsCopyUserId"));
    actions->addRow(copyId);
    page->layout()->addWidget(actions);

    // Danger zone.
    auto *danger = new Section(localizedKey("settings.profile.danger_zone"));
    auto *remove = new SettingButton({.title = localizedKey("settings.profile.delete_account"),
                                      .trailingIcon = QStringLiteral("chevron.right"),
                                      .titleColor = Color::Murvane::red()});
    remove->setObjectName(QStringLiteral("settingsDeleteAccount"));
    QObject::connect(remove, &QAbstractButton::clicked, remove, [profile, state, remove] {
        trackAccount("Delete Account", analytics::AppFeature::delete_account, profile);
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QPointer<QWidget> anchor(remove);
        Scheduler::shared().schedule(0, [profile, state, anchor] {
            if (!state || !anchor)
                return;
            state->showDeleteAccountSheet = true;
            auto *sheet = new QDialog(anchor->window());
            sheet->setObjectName(QStringLiteral("settingsDeleteAccountSheet"));
            sheet->setWindowModality(Qt::WindowModal);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setFixedWidth(400);
            auto *layout = new QVBoxLayout(sheet);
            layout->setContentsMargins(0, 0, 0, 0);
            QPointer<QDialog> guard(sheet);
            layout->addWidget(new ConfirmationDialog(
                {.deleteUser = [profile] {
                     if (profile)
                         profile->deleteUser();
                 },
                 .dismiss = [guard] {
                     if (guard)
                         guard->close();
                 },
                 .typedText = state->deleteConfirmationText,
                 .typedTextChanged = [state](const QString &typed) {
                     if (state)
                         state->deleteConfirmationText = typed;
                 }},
                sheet));
            QObject::connect(sheet, &QObject::destroyed, state, [state] {
                if (!state)
                    return;
                state->showDeleteAccountSheet = false;
                if (QWidget *focused = QApplication::focusWidget())
                    focused->clearFocus();
            });
            sheet->open();
        });
    });
    danger->addRow(remove);
    page->layout()->addWidget(danger);

    // Staff only: the session's access token.
    using Role = Authorized::MurvaneProfile::Role;
    const std::optional<Role> role = profile ? profile->user().profile.role : std::nullopt;
    if (role == Role::admin || role == Role::intern) {
        auto *internal = new Section(QStringLiteral("Internal"));
        auto *token = new SettingButton({.title = localizedKey("settings.profile.copy_access_token.button"),
                                         .trailingIcon = QStringLiteral("chevron.right"),
                                         .titleColor = paletteColor(ColorToken::text)});
        token->setObjectName(QStringLiteral("settingsCopyAccessToken"));
        QPointer<SettingButton> tokenRow(token);
        QObject::connect(token, &QAbstractButton::clicked, token, [profile, state, tokenRow] {
            trackAccount("Copy Access Token", analytics::AppFeature::copy_token, profile);
            // The token goes to the clipboard only: never into a toast, a log or an event.
            if (profile && profile->api())
                copyText(profile->api()->token().token);
            if (state)
                state->tokenShowCopySuccess = true;
            if (tokenRow) {
                tokenRow->setTitle(localizedKey("app.action.copied"));
                tokenRow->setTitleColor(Color::Murvane::green());
            }
            Scheduler::shared().schedule(2.0, [state, tokenRow] {
                if (state)
                    state->tokenShowCopySuccess = false;
                if (tokenRow) {
                    tokenRow->setTitle(localizedKey("settings.profile.copy_access_token.button"));
                    tokenRow->setTitleColor(paletteColor(ColorToken::text));
                }
            });
        });
        internal->addRow(token);
        page->layout()->addWidget(internal);
    }
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    return page;
}

void showNameChangeAlert(Profile::Model *model)
{
    QPointer<Profile::Model> profile(model);
    present(textAlert("settings.profile.name.change", "settings.profile.name.change.alert.message",
                      localizedKey("settings.profile.name.placeholder"), "app.action.save",
                      [profile](const QString &typed) { changeName(profile, typed); }));
}

void changeName(Profile::Model *model, const QString &typed)
{
    const std::optional<QString> name = validatedName(typed);
    if (!name) {
        present(messageAlert(localizedKey("settings.profile.name.invalid"), localizedKey("settings.profile.name.too_long")));
        return;
    }
    if (!model)
        return;
    Authorized::UpdateProfileRequest request;
    request.name = *name;
    model->updateUserReturningResult(request, [](const Result<Authorized::MurvaneUser> &result) {
        Scheduler::shared().schedule(0, [result] {
            if (result)
                ApplicationManager::shared().showToast(Toast::Style::success, localizedKey("settings.profile.name.updated"));
            else
                present(messageAlert(localizedKey("settings.profile.name.update_failed"), result.error().fullDescription()));
        });
    });
}

} // namespace murvane::Settings

namespace murvane::Settings {

namespace EmailChangeParts {

using namespace AccountPageParts;

void verifyEmailCode(QPointer<Profile::Model> profile, const QString &typed)
{
    const QString code = typed.trimmed().toUpper();
    if (code.isEmpty() || !profile)
        return;
    Authorized::UpdateProfileRequest request;
    request.emailAuthCode = code;
    profile->updateUserReturningResult(request, [](const Result<Authorized::MurvaneUser> &result) {
        Scheduler::shared().schedule(0, [result] {
            if (result)
                ApplicationManager::shared().showToast(Toast::Style::success, localizedKey("settings.profile.mail.updated"));
            else
                present(messageAlert(localizedKey("settings.profile.mail.invalid_code"), result.error().fullDescription()));
        });
    });
}

void showEnterCodeAlert(QPointer<Profile::Model> profile)
{
    present(textAlert("settings.profile.mail.code", "settings.profile.mail.enter_code",
                      localizedKey("settings.profile.mail.code.placeholder"), "settings.profile.mail.code.verify",
                      [profile](const QString &typed) { verifyEmailCode(profile, typed); }));
}

} // namespace EmailChangeParts

void requestEmailChangeCode(Profile::Model *model, const QString &typed)
{
    // The address is sent as it was checked: without the spaces around it.
    const QString address = typed.trimmed();
    if (!Email::isValid(address)) {
        present(messageAlert(localizedKey("settings.profile.mail.invalid"), localizedKey("settings.profile.mail.try_again")));
        return;
    }
    if (!model)
        return;
    QPointer<Profile::Model> profile(model);
    Authorized::UpdateProfileRequest request;
    request.email = address;
    model->updateUserReturningResult(request, [profile](const Result<Authorized::MurvaneUser> &result) {
        Scheduler::shared().schedule(0, [profile, result] {
            if (!result) {
                present(messageAlert(localizedKey("settings.profile.mail.request_failed"), result.error().fullDescription()));
                return;
            }
            EmailChangeParts::showEnterCodeAlert(profile);
        });
    });
}

void showEmailChangeAlert(Profile::Model *model)
{
    QPointer<Profile::Model> profile(model);
    present(textAlert("settings.profile.mail.change", "settings.profile.mail.change.alert.message",
                      QStringLiteral("name@example.com"), "settings.profile.mail.get_code",
                      [profile](const QString &typed) { requestEmailChangeCode(profile, typed); }));
}

} // namespace murvane::Settings
