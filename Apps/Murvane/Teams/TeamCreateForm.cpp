// The team creation form.
#include "Murvane/Teams/TeamCreateForm.h"

#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/UIKit/OutlinedTextField.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneUI/FontStore.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace murvane {

namespace TeamCreateFormParts {

// Cancel (muted text) or Create (white on the accent, half transparent while the name is blank).
class FormButton : public QAbstractButton
{
public:
    // Only the prominent button gets a filled background. The title's font is set here because
    // sizeHint() measures with it.
    FormButton(const QString &title, bool prominent, QWidget *parent)
        : QAbstractButton(parent)
        , m_prominent(prominent)
    {
        setText(title);
        setFont(appFont(13, QFont::Normal));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        // The text plus 16 points on the left and right and 8 above and below; the text is drawn
        // centred in that space.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 32, metrics.height() + 16};
    }
    // Kept apart from the enabled state on purpose: refresh() disables the button during a
    // creation without fading it.
    void setFaded(bool faded)
    {
        m_faded = faded;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Applies to the background and the title alike, so the whole button fades.
        painter.setOpacity(m_faded ? 0.5 : 1.0);
        if (m_prominent) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(paletteColor(ColorToken::accent));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        painter.setPen(m_prominent ? QColor(Qt::white) : paletteColor(ColorToken::textMuted));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_prominent;
    bool m_faded = false;
};

class NameField : public OutlinedTextField
{
public:
    // Fixes the look and the placeholder of the name field; the trimming is left to the form.
    explicit NameField(QWidget *parent)
        : OutlinedTextField(ColorToken::surfaceSecondary, parent)
    {
        setTextMargins(10, 10, 10, 10);
        setPlaceholderText(WindowTexts::text("team.create.name_placeholder"));
    }
};

} // namespace TeamCreateFormParts

using namespace TeamCreateFormParts;

// Builds the form and ties its state to two sources, the typed name and the model's
// isCreatingTeam, both of which lead to refresh(). The form closes nothing itself: Cancel runs
// dismiss, and a finished creation runs onCreated. Either closure may be empty.
TeamCreateFormView::TeamCreateFormView(TeamsViewModel &teamsViewModel, std::function<void()> onCreated,
                                       std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent)
    , m_teams(&teamsViewModel)
    , m_onCreated(std::move(onCreated))
    , m_dismiss(std::move(dismiss))
{
    setObjectName(QStringLiteral("teamCreateForm"));
    setFixedWidth(formWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto *title = new TokenLabel(WindowTexts::text("team.create.title"), ColorToken::text, appFont(18, QFont::Medium), this);
    layout->addWidget(title);
    auto *description = new TokenLabel(WindowTexts::text("settings.team.create.description"), ColorToken::textMuted,
                                       appFont(13, QFont::Normal), this);
    description->setWordWrap(true);
    layout->addWidget(description);
    m_name = new NameField(this);
    m_name->setObjectName(QStringLiteral("teamCreateName"));
    layout->addWidget(m_name);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new FormButton(WindowTexts::text("app.action.cancel"), false, this);
    m_cancel->setObjectName(QStringLiteral("teamCreateCancel"));
    buttons->addWidget(m_cancel);
    m_create = new FormButton(WindowTexts::text("team.create.action"), true, this);
    m_create->setObjectName(QStringLiteral("teamCreateAction"));
    buttons->addWidget(m_create);
    layout->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_dismiss)
            m_dismiss();
    });
    connect(m_create, &QAbstractButton::clicked, this, &TeamCreateFormView::create);
    // Return runs the creation as the button does, also while the button is disabled.
    connect(m_name, &QLineEdit::returnPressed, this, &TeamCreateFormView::create);
    // textChanged also reports text set by code, so the button follows the field however the name
    // gets there.
    connect(m_name, &QLineEdit::textChanged, this, &TeamCreateFormView::refresh);
    connect(&teamsViewModel, &TeamsViewModel::isCreatingTeamChanged, this, &TeamCreateFormView::refresh);
    // Nothing has changed yet, so the button's first state, disabled and faded for the empty
    // field, has to be set here.
    refresh();
}

QString TeamCreateFormView::trimmedName(const QString &typed)
{
    // Walks in from both ends. For two spaces, "Ops" and a tab, begin stops at 2 and end at 5,
    // which leaves the 3 characters of "Ops". For a text of blanks only, begin reaches end and the
    // result is empty. Spaces between words stay.
    qsizetype begin = 0;
    qsizetype end = typed.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(typed.at(begin)))
        ++begin;
    while (end > begin && blank(typed.at(end - 1)))
        --end;
    return typed.mid(begin, end - begin);
}

// A blank name disables and fades the button; a creation under way only disables it. If the model
// is gone, only the name counts.
void TeamCreateFormView::refresh()
{
    const bool blank = trimmedName(m_name->text()).isEmpty();
    const bool creating = m_teams && m_teams->isCreatingTeam();
    m_create->setEnabled(!blank && !creating);
    // The cast holds because the constructor makes m_create as a FormButton; the header knows it
    // only as a QAbstractButton.
    static_cast<FormButton *>(m_create)->setFaded(blank);
}

void TeamCreateFormView::create()
{
    const QString name = trimmedName(m_name->text());
    // This check is needed besides the disabled button, because Return in the field comes here
    // directly.
    if (name.isEmpty())
        return;
    if (m_teams) {
        // The closure is copied into the callback, which therefore does not touch the form: the
        // form may be closed and deleted before the creation ends.
        std::function<void()> created = m_onCreated;
        m_teams->createTeam(name, [created] {
            if (created)
                created();
        });
    }
    // Tracked when the request is made, without waiting for its outcome.
    analytics::AppAccount input{.meta = analytics::Meta{QStringLiteral("Create Team"), Version(3, 1, 0)}};
    input.feature = analytics::AppFeature::app_configure;
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::settings;
    input.action = analytics::UserAction::create;
    input.metadata = QStringLiteral("team");
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAccount(input));
}

void TeamCreateFormView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
}

QWidget *TeamCreateFormView::present(QWidget *window, TeamsViewModel &teamsViewModel)
{
    auto *dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to its own window only: the island and the other windows stay usable.
    dialog->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the dialog's size to the form's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The dialog deletes itself on closing, while the creation's callback may still come. After a
    // Cancel during a creation the guard is null and the late call does nothing.
    QPointer<QDialog> guard(dialog);
    auto close = [guard] {
        if (guard)
            guard->close();
    };
    // The same closure serves as onCreated and as dismiss: success and Cancel both close the
    // dialog.
    layout->addWidget(new TeamCreateFormView(teamsViewModel, close, close, dialog));
    dialog->show();
    return dialog;
}

} // namespace murvane
