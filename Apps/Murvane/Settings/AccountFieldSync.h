// Account-backed settings (summary length, e-mails, recaps, engine, retention): each field has at
// most one update on its way. A change made while one runs waits and goes after it (a newer change
// replaces the waiting one), so the backend ends on the user's last choice and an older answer
// never decides. When the last update of a field fails, the failure toast is shown and the page is
// told to show the account's value again. The state lives on the profile model, so it outlives the pages and the window.
#pragma once

#include "MurvaneAPI/Authorized/User/API/UserUpdate.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace murvane::Profile {
class Model;
}

namespace murvane::Settings {

class AccountFieldSync : public QObject
{
    Q_OBJECT

public:
    // The profile model's own (made on first use); none without a model.
    static AccountFieldSync *of(Profile::Model *profile);

    // Sends `request` for `field`, or keeps it to send after the update on its way. `failed` runs
    // on the main thread when this is the field's last update and the backend refused it.
    void send(const QString &field, const Authorized::UpdateProfileRequest &request,
              std::function<void(const Authorized::MurvaneUser &account)> failed = {});

private:
    explicit AccountFieldSync(Profile::Model *profile);
    void start(const QString &field);

    struct Pending
    {
        Authorized::UpdateProfileRequest request;
        std::function<void(const Authorized::MurvaneUser &)> failed;
    };
    struct Field
    {
        bool inFlight = false;
        std::optional<Pending> waiting;
    };

    Profile::Model *m_profile;
    QHash<QString, Field> m_fields;
};

} // namespace murvane::Settings
