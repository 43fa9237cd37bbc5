// The AI data-sharing consent, shown once as a sheet of the main window: what data, which provider,
// for what purpose, a link to the AI usage policy and the acceptance. Main thread only.
#pragma once

#include "MurvaneDefaults/UserDefaults.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace murvane {

// Whether the consent was shown ("ai_consent_shown_v1" in realm "consent"); the presenters read and
// write it, never the view.
UserDefaultsValue<bool> &aiConsentShown();

class AIDataSharingDisclosureView : public QWidget
{
    Q_OBJECT

public:
    explicit AIDataSharingDisclosureView(std::function<void()> onClose, QWidget *parent = nullptr);

    QAbstractButton *closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void track(const QString &info, const QString &action, const QString &metadata);

    std::function<void()> m_onClose;
    QAbstractButton *m_close = nullptr;
    QAbstractButton *m_accept = nullptr;
    QAbstractButton *m_learnMore = nullptr;
};

// The window-modal sheet, 480 × 600, that holds the view; closing it any way runs `onClose` once.
class AIConsentSheet : public QDialog
{
    Q_OBJECT

public:
    explicit AIConsentSheet(std::function<void()> onClose, QWidget *parent = nullptr);
    AIDataSharingDisclosureView *view() const { return m_view; }
    void reject() override;

private:
    void closeOnce();

    std::function<void()> m_onClose;
    AIDataSharingDisclosureView *m_view;
};

} // namespace murvane
