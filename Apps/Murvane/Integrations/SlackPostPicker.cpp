// The Slack post picker of the export menu.
#include "Murvane/Integrations/SlackPostPicker.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAPI/Authorized/ConnectorRow.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/Controls/Dropdown.h"
#include "MurvaneUI/Menus/MenuItem.h"
#include "MurvaneUI/Menus/MenuModel.h"

namespace murvane::Recordings {

namespace SlackPostPickerParts {

QString text(const char *key)
{
    return localized(QString::fromLatin1(key));
}

// The action is empty on purpose: choosing an entry only changes the drop-down's selection, and
// the id is looked up when Post is pressed.
std::shared_ptr<MenuItem> targetItem(const QString &id, const QString &title)
{
    return MenuItem::create({.id = id, .title = title, .action = MenuItem::Execute{[] {}}});
}

// Both answers, collected on the main thread; the picker opens once both are in.
struct Pending
{
    // Two layers: the outer one is set once the request has been answered, the inner one only if
    // it succeeded. The alert needs this difference to explain a failure.
    std::optional<std::optional<QList<SlackChannel>>> channels;
    // A failed request is stored as an empty list, so one layer is enough to say that the answer
    // is in.
    std::optional<QList<Authorized::SlackRecipient>> recipients;
};

} // namespace SlackPostPickerParts

using namespace SlackPostPickerParts;

// Fills the menu and the target table in the same loops under the same ids, so that a selected id
// leads straight to its target. With nothing to choose the alert still appears, but without a
// drop-down or a Post button.
SlackPicker buildSlackPicker(const std::optional<QList<SlackChannel>> &channels,
                             const QList<Authorized::SlackRecipient> &recipients,
                             const std::optional<SlackChannel> &defaultChannel,
                             std::function<void(const Authorized::SlackShareTarget &)> post, std::function<void()> noChoice)
{
    SlackPicker picker;
    QList<MenuSection> sections;
    // A failed channel request counts as an empty list here; the default channel can still fill
    // the section.
    const QList<SlackChannel> listed = SlackChannel::options(channels.value_or(QList<SlackChannel>()), defaultChannel);
    if (!listed.isEmpty()) {
        MenuSection section{QStringLiteral("channels"), text("recording.slack.channels"), {}};
        for (const SlackChannel &channel : listed) {
            // The prefix keeps both kinds apart in one menu and one table: a channel and a person
            // that both have the id "7" become "c:7" and "u:7".
            const QString id = QStringLiteral("c:") + channel.id;
            section.items.append(targetItem(id, u'#' + channel.name));
            picker.targets.insert(id, Authorized::SlackShareTarget::channel(channel));
        }
        sections.append(section);
    }
    if (!recipients.isEmpty()) {
        MenuSection section{QStringLiteral("people"), text("recording.slack.people"), {}};
        for (const Authorized::SlackRecipient &person : recipients) {
            const QString id = QStringLiteral("u:") + person.id;
            section.items.append(targetItem(id, person.name));
            picker.targets.insert(id, Authorized::SlackShareTarget::person(person));
        }
        sections.append(section);
    }
    std::optional<QList<Alert::DropdownItem>> dropdowns;
    if (!sections.isEmpty()) {
        auto menu = MenuModel::create(MenuModel::Options{.sections = sections});
        // The default channel is found by the prefixed id given to its entry above. Without a
        // default nothing is selected and the placeholder shows, which leads to noChoice when Post
        // is pressed.
        if (defaultChannel)
            picker.dropdown = std::make_shared<DropdownModel>(menu, menu->itemWithId(QStringLiteral("c:") + defaultChannel->id));
        else
            picker.dropdown = std::make_shared<DropdownModel>(
                    menu, nullptr, DropdownModel::NoSelectionItem{text("recording.slack.pick_target"), std::nullopt, {}});
        dropdowns = QList<Alert::DropdownItem>{{std::nullopt, picker.dropdown}};
    }
    std::shared_ptr<Alert::Action> primary;
    if (picker.dropdown) {
        // The action refers to the drop-down weakly and does not extend its life, while the
        // targets are copied because the local picker is gone by the time the button is pressed.
        std::weak_ptr<DropdownModel> dropdown = picker.dropdown;
        const QHash<QString, Authorized::SlackShareTarget> targets = picker.targets;
        primary = Alert::Action::defaultAction(
                text("recording.slack.post_action"), KeyCombination::returnKey(), [dropdown, targets, post, noChoice] {
                    DispatchQueue::runOnMain(0, [dropdown, targets, post, noChoice] {
                        const std::shared_ptr<DropdownModel> model = dropdown.lock();
                        // The selection is read when the queued block runs. No model, no selection
                        // or an unknown id all count as no choice.
                        const std::optional<QString> id = model ? model->selectedItemId() : std::nullopt;
                        if (id && targets.contains(*id)) {
                            if (post)
                                post(targets.value(*id));
                        } else if (noChoice) {
                            noChoice();
                        }
                    });
                });
    }
    // The message doubles as the error notice: when the channels could not be loaded it says so,
    // even though people may still be listed.
    picker.alert = std::make_shared<Alert>(Alert::Options{
            .title = text("recording.slack.post_title"),
            .message = text(channels ? "recording.slack.help" : "settings.integrations.slack.channels_failed"),
            .dropdowns = dropdowns,
            .primaryAction = primary,
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})});
    // The drop-down's model lives as long as the alert that shows it.
    return picker;
}

// Starts both requests, shows a loading toast meanwhile and opens the picker after the second
// answer, whichever request that is. Without a Slack connection it only opens the settings.
void postToSlack(const QString &recordingId, Model &recordings, const IntegrationConnections &connections,
                 SlackPostEnvironment environment)
{
    if (!connections.isConnected(Authorized::IntegrationProvider::slack)) {
        if (environment.openConnectionsSettings)
            environment.openConnectionsSettings();
        return;
    }
    if (!environment.presentAlert) {
        environment.presentAlert = [](std::shared_ptr<Alert> alert) {
            Scheduler::shared().schedule(0, [alert] { ApplicationManager::shared().presentAlertOverMainWindow(alert); });
        };
    }
    // Stays empty when there is no Slack connector or it has no default channel; the picker then
    // starts on its placeholder.
    std::optional<SlackChannel> defaultChannel;
    const std::optional<Authorized::ConnectorRow> row =
            Authorized::ConnectorRow::make(Authorized::IntegrationProvider::slack, connections.connectors());
    if (const std::optional<Authorized::Connector> connector = row ? row->connector() : std::nullopt)
        defaultChannel = connector->settings.defaultChannel;
    std::shared_ptr<Toast> loading =
            recordings.toasts().showToast(ToastStyle::animate, text("recording.slack.post_title"), std::nullopt);
    auto pending = std::make_shared<Pending>();
    // The requests and the alert can outlast the model, so each later use checks this pointer
    // first.
    QPointer<Model> model(&recordings);
    // Called after each answer. The first call finds the other slot empty and returns; the second
    // goes on. The copies of this closure share one Pending, and since both slots are filled on
    // the main thread no lock is needed.
    auto presentWhenBoth = [pending, loading, model, recordingId, defaultChannel, environment] {
        if (!pending->channels || !pending->recipients)
            return;
        // The toast is closed before the model is checked, so it also goes away when the model no
        // longer exists.
        if (loading)
            loading->close();
        if (!model)
            return;
        SlackPicker picker = buildSlackPicker(
                *pending->channels, *pending->recipients, defaultChannel,
                [model, recordingId](const Authorized::SlackShareTarget &target) {
                    if (model)
                        model->shareToSlack(recordingId, target);
                },
                [model] {
                    if (model)
                        model->toasts().showToast(ToastStyle::failure, text("recording.slack.pick_target"), std::nullopt);
                });
        environment.presentAlert(picker.alert);
    };
    if (Authorized::Client *api = recordings.api()) {
        executeAsync(api->slackChannels(), [pending, presentWhenBoth](Result<Authorized::SlackChannelsResponse> result) {
            DispatchQueue::runOnMain(0, [pending, presentWhenBoth, result = std::move(result)] {
                // A failure still sets the outer layer, with nothing inside. Leaving it unset
                // would keep the picker from ever opening and the loading toast from closing.
                pending->channels = result ? std::optional(result->channels) : std::nullopt;
                presentWhenBoth();
            });
        });
    } else {
        // No client counts as a failed request. The slot is filled before the recipients are
        // requested, so their answer alone opens the picker.
        pending->channels = std::optional<QList<SlackChannel>>();
    }
    recordings.fetchSlackRecipients(recordingId, [pending, presentWhenBoth](Result<Authorized::SlackRecipientsResponse> result) {
        DispatchQueue::runOnMain(0, [pending, presentWhenBoth, result = std::move(result)] {
            // A failure only drops the people section; the channels can still be used.
            pending->recipients = result ? result->recipients : QList<Authorized::SlackRecipient>();
            presentWhenBoth();
        });
    });
}

} // namespace murvane::Recordings
