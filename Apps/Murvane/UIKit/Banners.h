// Banners: a small message card with an optional title, a Markdown description and up to two
// buttons, from a model adopting `Banner`; `BannerView` draws it as one strip, `VerticalBannerView`
// as a stacked card. The system-audio permission banner is one of them. Main thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;

namespace murvane {

enum class SystemBannerStyle { small, large };

// What a banner shows; a model answers only what it uses and leaves the rest to these defaults.
class Banner
{
public:
    virtual ~Banner() = default;
    virtual std::optional<QString> title() const { return std::nullopt; }
    virtual std::optional<QString> description() const { return std::nullopt; }
    virtual std::optional<QString> buttonTitle() const { return std::nullopt; }
    virtual SystemBannerStyle style() const { return SystemBannerStyle::small; }
    // Empty when the banner has no such action.
    virtual std::function<void()> action() const { return {}; }
    virtual std::function<void()> skipAction() const { return {}; }
    virtual std::function<void()> copyAction() const { return {}; }
};

// The current banner; views that observe it redraw on every replacement.
class BannerViewModel : public QObject
{
    Q_OBJECT

public:
    explicit BannerViewModel(std::shared_ptr<Banner> banner, QObject *parent = nullptr);
    const std::shared_ptr<Banner> &banner() const { return m_banner; }

Q_SIGNALS:
    // Also when the same banner is assigned again (its properties may have changed).
    void bannerChanged();

private:
    std::shared_ptr<Banner> m_banner;
};

// Markdown of a description as rich text of ours: inline styles and http(s) or mailto links, every
// other character escaped.
QString bannerRichText(const QString &markdown);

// One horizontal strip: the texts, a flexible space, the copy button, the call to action.
class BannerView : public QWidget
{
    Q_OBJECT

public:
    // The copy button's title changes to its confirmation and back with this fade.
    static constexpr double copyFadeSeconds = 0.35;

    BannerView(BannerViewModel *viewModel, QColor textColor, QWidget *parent = nullptr);

    bool showCopySuccess() const { return m_showCopySuccess; }
    // The copy button's action: copies, and shows the confirmation for 1.5 s from the first press.
    void copy();

    QAbstractButton *actionButton() const { return m_action; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    QPointer<BannerViewModel> m_viewModel;
    QColor m_textColor;
    bool m_showCopySuccess = false;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QAbstractButton *m_copy = nullptr;
    QAbstractButton *m_action = nullptr;
};

// A stacked card: title, description (at most 3 lines), then skip and call-to-action buttons;
// centred when the banner's style is large.
class VerticalBannerView : public QWidget
{
    Q_OBJECT

public:
    VerticalBannerView(BannerViewModel *viewModel, QColor textColor, QWidget *parent = nullptr);

    QAbstractButton *actionButton() const { return m_action; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    QPointer<BannerViewModel> m_viewModel;
    QColor m_textColor;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QAbstractButton *m_skip = nullptr;
    QAbstractButton *m_action = nullptr;
};

// Asks for the permission to capture the computer's own sound: why, where to read more, and a
// button to the desktop's settings, opened at once and again 2 s later.
class SystemAudioPermissionViewModel final : public Banner
{
public:
    explicit SystemAudioPermissionViewModel(SystemBannerStyle style, std::function<void()> openSettings = {});
    std::optional<QString> title() const override { return m_title; }
    std::optional<QString> description() const override { return m_description; }
    std::optional<QString> buttonTitle() const override { return m_buttonTitle; }
    SystemBannerStyle style() const override { return m_style; }
    std::function<void()> action() const override;

private:
    QString m_title;
    QString m_description;
    QString m_buttonTitle;
    SystemBannerStyle m_style;
    std::function<void()> m_openSettings;
};

class SystemAudioPermissionView : public QWidget
{
    Q_OBJECT

public:
    explicit SystemAudioPermissionView(SystemBannerStyle style, QWidget *parent = nullptr,
                                       std::function<void()> openSettings = {});

private:
    BannerViewModel *m_viewModel;
    BannerView *m_view;
};

} // namespace murvane
