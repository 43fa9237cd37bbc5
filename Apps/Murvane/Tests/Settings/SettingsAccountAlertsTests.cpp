// The Account page's alerts in the settings sheet over the main window, against the loopback
// backend: the name change, the e-mail change with its code, the deletion's confirmation; each
// alert over the sheet, its buttons and keys, a refused or dropped request shown as a failure with
// the account as it was.
#include "SettingsBackendSupport.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/Integrations/IntegrationsPageModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/MainWindow/SettingsSheet.h"
#include "Murvane/Settings/SettingsRows.h"
#include "Murvane/Settings/SettingsSection.h"
#include "Murvane/Support/ConfirmationDialog.h"

#include "MurvaneTestSupport/DrawnText.h"
#include "MurvaneUI/Components/Toast/Toast.h"
#include "MurvaneUI/Components/Toast/ToastPresentation.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/Controls/TextField.h"
#include "MurvaneUI/Views/ElidedLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace murvane::test {
namespace {

using namespace Settings;

class SettingsAccountAlertsTest : public SettingsBackendTest
{
protected:
    SettingsAccountAlertsTest()
    {
        ApplicationManager::shared().alertPresenter = [this](const std::shared_ptr<Alert> &alert, QWidget *window) {
            shown.append({alert, window});
        };
        mainWindow.resize(1100, 780);
        mainWindow.show();
        ApplicationManager::shared().setMainWindow(&mainWindow);
    }
    ~SettingsAccountAlertsTest() override
    {
        sheet.reset();
        ApplicationManager::shared().alertPresenter = {};
        ApplicationManager::shared().setMainWindow(nullptr);
    }

    // The settings sheet on the Account page, window-modal over the main window and the key window,
    // as Ctrl+comma opens it.
    void openSheet(Profile::Model::Environment environment = {})
    {
        user = Authorized::MurvaneUser::mockUser();
        server.on("GET", "/api/account", HttpReply::json(200, libraryOne(user.encode())));
        profile = std::make_unique<Profile::Model>(
                Profile::Model::Options{.api = &client, .user = user, .toasts = toasts, .environment = std::move(environment)});
        sheet = std::make_unique<SettingsSheetWrapper>(QStringLiteral("account"), [] {},
                                                       SettingsSheetWrapper::Environment{.profileModel = profile.get()}, &mainWindow);
        sheet->show();
        sheet->activateWindow();
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == sheet.get(); }));
    }

    // The next alert the page puts up, after its turns have run, and the window it went to.
    std::pair<std::shared_ptr<Alert>, QWidget *> nextAlert()
    {
        const bool up = waitFor([&] {
            scheduler.runPending();
            return shown.size() > taken;
        });
        if (!up)
            return {};
        const auto &[alert, window] = shown.at(taken++);
        return {alert, window.data()};
    }
    // Nothing more goes up once the page's turns and the backend have had their go.
    bool noFurtherAlert()
    {
        for (int i = 0; i < 5; ++i) {
            scheduler.runPending();
            QCoreApplication::processEvents();
        }
        return shown.size() == taken;
    }
    // Building a card's widgets lets the offscreen platform's activation go (on a desktop the
    // alert window never takes it): the sheet is the key window again, as it stays for the user.
    void keepTheSheetKey()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        sheet->activateWindow();
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == sheet.get(); }));
    }
    // The user types into the alert's field and presses Return (or Escape).
    void answer(const std::shared_ptr<Alert> &alert, const QString &typed, bool cancel = false)
    {
        ASSERT_TRUE(alert);
        {
            AlertViewController card(alert);
            ASSERT_NE(card.textField(), nullptr);
            card.textField()->setText(typed);
            EXPECT_TRUE(card.handleKeyCombination(cancel ? KeyCombination::escape() : KeyCombination::returnKey()));
        }
        keepTheSheetKey();
    }
    // A message alert: one "OK" on Return, nothing else to press.
    void expectMessageAlert(const std::shared_ptr<Alert> &alert, const char *titleKey)
    {
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, localizedKey(titleKey));
        EXPECT_FALSE(alert->textViewModel);
        EXPECT_FALSE(alert->primaryAction);
        ASSERT_TRUE(alert->dismissAction);
        EXPECT_EQ(alert->dismissAction->title, localizedKey("app.action.ok"));
        {
            AlertViewController card(alert);
            EXPECT_TRUE(card.handleKeyCombination(KeyCombination::returnKey()));
        }
        keepTheSheetKey();
    }
    void clickRow(const char *name)
    {
        auto *row = sheet->findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_NE(row, nullptr) << name;
        row->click();
    }
    // The toasts shown in the sheet (the key window).
    QStringList toastTitles() const
    {
        QStringList titles;
        for (const auto &controller : ui::InWindowToastPresentationController::controllers(sheet.get()))
            titles.append(controller->toast()->title().value_or(QString()));
        return titles;
    }

    QWidget mainWindow;
    std::unique_ptr<SettingsSheetWrapper> sheet;
    QList<std::pair<std::shared_ptr<Alert>, QPointer<QWidget>>> shown;
    qsizetype taken = 0;
};

TEST_F(SettingsAccountAlertsTest, TheNameAlertSendsTheTrimmedNameAndRefusesWhatItMustNot)
{
    server.on("PUT", "/api/account", [this](const HttpRequest &request) {
        Authorized::MurvaneUser changed = user;
        changed.name = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("name")).toString();
        return HttpReply::json(200, libraryOne(changed.encode()));
    });
    openSheet();
    const QString before = profile->user().name;

    // Refused before sending: blank, and 91 characters.
    for (const QString &typed : {QStringLiteral(" \n "), QString(91, u'n')}) {
        clickRow("settingsNameChange");
        auto [alert, window] = nextAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(window, sheet.get()) << "over the sheet, the key window; the main window is blocked by it";
        EXPECT_EQ(alert->title, localizedKey("settings.profile.name.change"));
        ASSERT_TRUE(alert->textViewModel);
        EXPECT_EQ(alert->textViewModel->placeholderString, localizedKey("settings.profile.name.placeholder"));
        EXPECT_EQ(alert->primaryAction->title, localizedKey("app.action.save"));
        answer(alert, typed);
        expectMessageAlert(nextAlert().first, "settings.profile.name.invalid");
    }
    EXPECT_TRUE(accountUpdates().isEmpty());

    // Cancel sends nothing.
    clickRow("settingsNameChange");
    answer(nextAlert().first, QStringLiteral("Never sent"), true);
    EXPECT_TRUE(noFurtherAlert());
    EXPECT_TRUE(accountUpdates().isEmpty());
    EXPECT_EQ(profile->user().name, before);

    clickRow("settingsNameChange");
    answer(nextAlert().first, QStringLiteral("  Sam Renamed \n"));
    ASSERT_TRUE(waitFor([&] {
        scheduler.runPending();
        return toastTitles().contains(localizedKey("settings.profile.name.updated"));
    }));
    ASSERT_EQ(accountUpdates().size(), 1);
    EXPECT_EQ(accountUpdates().first(), (QJsonObject{{QStringLiteral("name"), QStringLiteral("Sam Renamed")}}));
    EXPECT_EQ(profile->user().name, QStringLiteral("Sam Renamed"));
    EXPECT_TRUE(noFurtherAlert()) << "a success is a toast, not an alert";
}

TEST_F(SettingsAccountAlertsTest, ARefusedOrDroppedNameChangeShowsTheFailureAndKeepsTheName)
{
    for (const bool dropped : {false, true}) {
        server.on("PUT", "/api/account",
                  dropped ? HttpReply::closeWithoutAnswer() : HttpReply::json(422, R"({"message":"Name not allowed"})"));
        openSheet();
        const QString before = profile->user().name;
        clickRow("settingsNameChange");
        answer(nextAlert().first, QStringLiteral("Sam Renamed"));
        auto [alert, window] = nextAlert();
        ASSERT_TRUE(alert) << dropped;
        EXPECT_EQ(window, sheet.get());
        EXPECT_FALSE(alert->message.value_or(QString()).isEmpty()) << "the error's description";
        if (!dropped) {
            EXPECT_TRUE(alert->message->contains(QStringLiteral("Name not allowed"))) << alert->message->toStdString();
        }
        expectMessageAlert(alert, "settings.profile.name.update_failed");
        EXPECT_EQ(profile->user().name, before) << dropped;
        EXPECT_FALSE(toastTitles().contains(localizedKey("settings.profile.name.updated")));
        sheet.reset();
    }
}

// The backend's e-mail change: the address waits for the six-digit code, which it takes once.
class EmailChangeBackend
{
public:
    explicit EmailChangeBackend(const Authorized::MurvaneUser &user) : m_user(user) {}
    HttpReply operator()(const HttpRequest &request)
    {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        std::lock_guard lock(m_mutex);
        if (body.contains(QStringLiteral("email"))) {
            m_waiting = body.value(QStringLiteral("email")).toString();
            return HttpReply::json(200, libraryOne(m_user.encode()));
        }
        if (body.value(QStringLiteral("emailAuthCode")).toString() == QLatin1String("AB12CD") && !m_waiting.isEmpty()) {
            m_user.email = m_waiting;
            m_waiting.clear();
            return HttpReply::json(200, libraryOne(m_user.encode()));
        }
        return HttpReply::json(400, R"({"message":"Invalid code"})");
    }

private:
    std::mutex m_mutex;
    Authorized::MurvaneUser m_user;
    QString m_waiting;
};

TEST_F(SettingsAccountAlertsTest, TheEmailChangeAsksForTheCodeAndTakesItTrimmedInUpperCase)
{
    auto backend = std::make_shared<EmailChangeBackend>(Authorized::MurvaneUser::mockUser());
    server.on("PUT", "/api/account", [backend](const HttpRequest &request) { return (*backend)(request); });
    openSheet();

    // Not an address: refused before sending.
    clickRow("settingsEmailChange");
    auto [address, window] = nextAlert();
    ASSERT_TRUE(address);
    EXPECT_EQ(window, sheet.get());
    EXPECT_EQ(address->title, localizedKey("settings.profile.mail.change"));
    EXPECT_EQ(address->primaryAction->title, localizedKey("settings.profile.mail.get_code"));
    answer(address, QStringLiteral("sam.example.com"));
    expectMessageAlert(nextAlert().first, "settings.profile.mail.invalid");
    EXPECT_TRUE(accountUpdates().isEmpty());

    clickRow("settingsEmailChange");
    answer(nextAlert().first, QStringLiteral(" sam@new.example "));
    auto [code, codeWindow] = nextAlert();
    ASSERT_TRUE(code);
    EXPECT_EQ(codeWindow, sheet.get());
    EXPECT_EQ(code->title, localizedKey("settings.profile.mail.code"));
    EXPECT_EQ(code->textViewModel->placeholderString, localizedKey("settings.profile.mail.code.placeholder"));
    EXPECT_EQ(code->primaryAction->title, localizedKey("settings.profile.mail.code.verify"));
    ASSERT_EQ(accountUpdates().size(), 1);
    EXPECT_EQ(accountUpdates().at(0), (QJsonObject{{QStringLiteral("email"), QStringLiteral("sam@new.example")}}));

    // A blank code does nothing at all; the user starts again from the row.
    answer(code, QStringLiteral("  \n"));
    EXPECT_TRUE(noFurtherAlert());
    EXPECT_EQ(accountUpdates().size(), 1);

    clickRow("settingsEmailChange");
    answer(nextAlert().first, QStringLiteral("sam@new.example"));
    answer(nextAlert().first, QStringLiteral(" ab12cd\n"));
    ASSERT_TRUE(waitFor([&] {
        scheduler.runPending();
        return toastTitles().contains(localizedKey("settings.profile.mail.updated"));
    }));
    ASSERT_EQ(accountUpdates().size(), 3);
    EXPECT_EQ(accountUpdates().at(2), (QJsonObject{{QStringLiteral("emailAuthCode"), QStringLiteral("AB12CD")}}));
    EXPECT_EQ(profile->user().email, QStringLiteral("sam@new.example"));
    EXPECT_TRUE(noFurtherAlert());
}

TEST_F(SettingsAccountAlertsTest, ARefusedCodeOrADroppedRequestShowsItsFailureAndKeepsTheAddress)
{
    auto backend = std::make_shared<EmailChangeBackend>(Authorized::MurvaneUser::mockUser());
    const struct
    {
        const char *name;
        bool dropFirst;
        const char *code;
        const char *failureKey;
    } cases[] = {
            {"wrong code", false, "999999", "settings.profile.mail.invalid_code"},
            {"request dropped", true, nullptr, "settings.profile.mail.request_failed"},
    };
    for (const auto &c : cases) {
        const bool dropFirst = c.dropFirst;
        server.on("PUT", "/api/account", [backend, dropFirst](const HttpRequest &request) {
            if (dropFirst)
                return HttpReply::closeWithoutAnswer();
            return (*backend)(request);
        });
        openSheet();
        const QString before = profile->user().email;
        clickRow("settingsEmailChange");
        answer(nextAlert().first, QStringLiteral("sam@new.example"));
        if (c.code)
            answer(nextAlert().first, QString::fromLatin1(c.code));
        auto [failure, window] = nextAlert();
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(window, sheet.get()) << c.name;
        EXPECT_FALSE(failure->message.value_or(QString()).isEmpty()) << c.name;
        expectMessageAlert(failure, c.failureKey);
        EXPECT_TRUE(noFurtherAlert()) << c.name << ": no second code alert";
        EXPECT_EQ(profile->user().email, before) << c.name;
        EXPECT_FALSE(toastTitles().contains(localizedKey("settings.profile.mail.updated"))) << c.name;
        sheet.reset();
    }
}

TEST_F(SettingsAccountAlertsTest, TheDeletionGoesOnlyWithTheWordAndARefusalKeepsTheAccount)
{
    int logouts = 0;
    server.on("DELETE", "/api/account",
              QList<HttpReply>{HttpReply::json(500, R"({"message":"try later"})"), HttpReply::json(200, R"({"data":true})")});
    openSheet({.logout = [&] { ++logouts; }});
    auto openDialog = [&]() -> ConfirmationDialog * {
        clickRow("settingsDeleteAccount");
        QDialog *dialog = nullptr;
        const bool open = waitFor([&] {
            scheduler.runPending();
            dialog = nullptr;
            for (QDialog *candidate : sheet->findChildren<QDialog *>(QStringLiteral("settingsDeleteAccountSheet"))) {
                if (candidate->isVisible())
                    dialog = candidate;
            }
            return dialog != nullptr;
        });
        EXPECT_TRUE(open);
        return dialog ? dialog->findChild<ConfirmationDialog *>() : nullptr;
    };
    // Typed as the user types (what was typed before stays in the field from the last opening).
    auto type = [](ConfirmationDialog *dialog, const QString &text) {
        dialog->field()->selectAll();
        QTest::keyClick(dialog->field(), Qt::Key_Backspace);
        QTest::keyClicks(dialog->field(), text);
    };
    auto deletions = [&] {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.method == "DELETE";
        return count;
    };
    auto deleteFailureToasts = [&] {
        int count = 0;
        for (const RecordedToast &toast : toasts->toasts)
            count += toast.title == localized("toast.account.delete_failed");
        return count;
    };
    // The confirmation's sheet has closed (it goes away with the next deferred deletions).
    auto closed = [&] {
        return waitFor([&] {
            scheduler.runPending();
            for (QDialog *dialog : sheet->findChildren<QDialog *>(QStringLiteral("settingsDeleteAccountSheet"))) {
                if (dialog->isVisible())
                    return false;
            }
            return true;
        });
    };

    // Cancel, and a word that is not the word: nothing is deleted.
    ConfirmationDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->window()->parentWidget(), sheet.get()) << "over the settings sheet";
    dialog->findChild<QPushButton *>(QStringLiteral("deleteAccountCancel"))->click();
    ASSERT_TRUE(closed());
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    type(dialog, ConfirmationDialog::confirmationWord().toLower() + u' ');
    EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("deleteAccountButton"))->isEnabled());
    dialog->confirm(); // the dialog checks the word itself, not only through the disabled button
    ASSERT_TRUE(closed());
    EXPECT_EQ(deletions(), 0);

    // The word: the backend refuses first; the failure is told and the user stays signed in.
    for (const int attempt : {1, 2}) {
        dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        type(dialog, ConfirmationDialog::confirmationWord());
        ASSERT_TRUE(dialog->findChild<QPushButton *>(QStringLiteral("deleteAccountButton"))->isEnabled());
        dialog->findChild<QPushButton *>(QStringLiteral("deleteAccountButton"))->click();
        ASSERT_TRUE(closed());
        ASSERT_TRUE(waitFor([&] { return deletions() == attempt && (attempt == 1 ? deleteFailureToasts() == 1 : logouts == 1); }))
                << attempt;
        if (attempt == 1) {
            EXPECT_EQ(logouts, 0);
        }
    }
    EXPECT_EQ(eventsNamed(QStringLiteral("app_account")).size(), 4 + 2) << "four openings, two confirmations";
}

// The Connections page's questions ("Disconnect Webhook?", the webhook's settings) go over the
// settings sheet it is in, where the person is: over the main window behind it (which the sheet
// covers at a large scale) neither the dim nor the keys reached the person.
TEST_F(SettingsAccountAlertsTest, TheAccountPagesEventsCarryTheSignedInUser)
{
    answerUpdates();
    openSheet();
    clickRow("settingsCopyUserId");
    sheet->findChild<Settings::SettingPicker *>(QStringLiteral("settingsOccupation"))
            ->dropdown()
            ->choose(1); // Engineer
    QList<QVariantMap> copied;
    for (const QVariantMap &event : eventsNamed(QStringLiteral("app_account")))
        if (event.value(QStringLiteral("meta.info")) == QStringLiteral("Copy User ID"))
            copied.append(event);
    const QList<QVariantMap> occupation = configuration(QStringLiteral("Change Occupation"));
    ASSERT_EQ(copied.size(), 1);
    ASSERT_EQ(occupation.size(), 1);
    for (const QVariantMap &event : {copied.first(), occupation.first()}) {
        EXPECT_EQ(event.value(QStringLiteral("user_id")).toString(), user.id)
                << event.value(QStringLiteral("meta.info")).toString().toStdString() << ": no user properties";
    }
    EXPECT_EQ(occupation.first().value(QStringLiteral("metadata")).toString(), QStringLiteral("engineering"));
}

TEST_F(SettingsAccountAlertsTest, TheConnectionsPagesQuestionsGoOverTheSettingsSheet)
{
    openSheet();
    Integrations::IntegrationsPageModel connections(profile.get(), {});
    connections.presentDisconnectConfirmation(Authorized::IntegrationProvider::webhook, [] {});
    const auto [alert, window] = nextAlert();
    ASSERT_TRUE(alert) << "no question went up";
    EXPECT_EQ(alert->title, localizedKey("settings.integrations.disconnect.title").arg(QStringLiteral("Webhook")));
    EXPECT_EQ(window, sheet.get()) << "the question went over " << (window == &mainWindow ? "the main window" : "another window");
}

// The sidebar's account card casts a soft shadow of the page's colour into the padding below it.
TEST_F(SettingsAccountAlertsTest, TheSidebarsAccountCardCastsASoftShadowBelowIt)
{
    open(Settings::Category::general, Authorized::MurvaneUser::mockUser());
    root->resize(900, 600);
    QCoreApplication::processEvents();
    auto *card = root->findChild<QWidget *>(QStringLiteral("settingsSidebarHeader"));
    ASSERT_NE(card, nullptr);
    QWidget *holder = card->parentWidget();
    // On magenta, without the window's background: the shadow tints the padding just below the
    // card and fades out before the padding ends.
    QImage image(holder->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::magenta);
    holder->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/settings-sidebar-header-shadow.png"));
    const auto tinted = [&](int y) {
        const QColor pixel = image.pixelColor(holder->width(), y * 2);
        return std::abs(pixel.red() - 255) + pixel.green() + std::abs(pixel.blue() - 255) > 6;
    };
    const int bottom = card->geometry().bottom();
    EXPECT_TRUE(tinted(bottom + 3)) << "no shadow just below the card";
    EXPECT_TRUE(tinted(bottom + 8)) << "the shadow is not blurred downwards";
    EXPECT_FALSE(tinted(holder->height() - 1)) << "the shadow runs to the end of the padding";
}

// The sidebar's account card in a narrow sidebar (the settings window at a scale factor of 2): a
// long address and name end with an ellipsis inside the card, never past its edge.
TEST_F(SettingsAccountAlertsTest, TheSidebarsAccountCardEndsALongAddressAndNameInsideItself)
{
    Authorized::MurvaneUser signedIn = Authorized::MurvaneUser::mockUser();
    signedIn.email = QStringLiteral("samantha.sample-longname@example-company.com");
    signedIn.name = QStringLiteral("Samantha Alexandra Sample");
    open(Settings::Category::general, signedIn);
    root->resize(640, 400);
    QCoreApplication::processEvents();
    auto *card = root->findChild<QWidget *>(QStringLiteral("settingsSidebarHeader"));
    ASSERT_NE(card, nullptr);
    for (const char *name : {"settingsSidebarEmail", "settingsSidebarName"}) {
        auto *shownLine = card->findChild<QWidget *>(QLatin1String(name));
        ASSERT_NE(shownLine, nullptr) << name;
        const QRect placed(shownLine->mapTo(card, QPoint(0, 0)), shownLine->size());
        EXPECT_LE(placed.right(), card->width() - 1) << name << " runs past the card's edge";
        // The text as it is painted: a plain label paints all of it, cut at its edge.
        QString shown;
        if (auto *line = qobject_cast<ElidedLabel *>(shownLine)) {
            const QStringList drawn = murvane::test::drawnStrings(*line);
            ASSERT_EQ(drawn.size(), 1) << name;
            shown = drawn.constFirst();
            EXPECT_EQ(line->toolTip(), line->text()) << "the whole " << name << " is not in its tip";
        } else if (auto *label = qobject_cast<QLabel *>(shownLine)) {
            shown = label->text();
        }
        EXPECT_LE(shownLine->fontMetrics().horizontalAdvance(shown), shownLine->width())
                << name << " is cut: " << qPrintable(shown);
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << name << " shows " << qPrintable(shown);
    }
}

// The account card's address and name sit together in the middle of the card's height, as the
// avatar beside them does: painted from the top of their halves, the address touched the card's top
// edge and the card's bottom stayed empty.
TEST_F(SettingsAccountAlertsTest, TheSidebarsAccountCardCentresItsAddressAndName)
{
    open(Settings::Category::general, Authorized::MurvaneUser::mockUser());
    QCoreApplication::processEvents();
    auto *card = root->findChild<QWidget *>(QStringLiteral("settingsSidebarHeader"));
    ASSERT_NE(card, nullptr);
    auto *email = card->findChild<QWidget *>(QStringLiteral("settingsSidebarEmail"));
    ASSERT_NE(email, nullptr);
    const int scale = 2;
    const QImage image = renderWidget(*card, QStringLiteral("settings-sidebar-account-card"), scale);
    const QColor surface = paletteColor(ColorToken::surface);
    // The rows that hold ink of the two lines (the column right of the avatar, inside the corners).
    const int left = email->mapTo(card, QPoint(0, 0)).x() * scale;
    const int right = (card->width() - 8) * scale;
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = left; x < right; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - surface.red()) + std::abs(pixel.green() - surface.green())
                    + std::abs(pixel.blue() - surface.blue()) > 90) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    ASSERT_GE(first, 0) << "the card shows neither address nor name";
    const int above = first / scale;
    const int below = (image.height() - 1 - last) / scale;
    EXPECT_LE(std::abs(above - below), 3) << "the lines are " << above << " px below the card's top and " << below
                                          << " px above its bottom (rendered/settings-sidebar-account-card.png)";
}

} // namespace
} // namespace murvane::test
