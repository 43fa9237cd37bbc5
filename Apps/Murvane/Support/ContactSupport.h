// Contact support: the user chooses between the support web form (in the default browser) and
// e-mail (the caller's route).
#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

class QMessageBox;
class QWidget;

namespace murvane {

class ContactSupportChoice : public QObject
{
    Q_OBJECT
public:
    enum class Choice { web, email, cancel };

    struct Options
    {
        std::function<void()> onEmail;
        // Hands the support page to the desktop; the default browser through Qt when unset.
        std::function<bool(const QUrl &)> openURL;
    };

    explicit ContactSupportChoice(Options options, QObject *parent = nullptr);
    ~ContactSupportChoice() override;

    // Shows the choice over the window (modeless: the answer arrives through `choose`).
    void present(QWidget *window);
    bool isPresented() const;
    // Closes the choice and acts on it.
    void choose(Choice choice);

    // The support page: the client's identity only. The session's tokens never go into an address
    // that leaves the process (browser history, xdg-open's command line).
    static QUrl supportPageURL();

private:
    Options m_options;
    QMessageBox *m_dialog = nullptr;
};

} // namespace murvane
