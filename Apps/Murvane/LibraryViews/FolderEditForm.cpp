/*
 * Lays out the form that creates a folder or edits an existing one, and turns its fields into a
 * createFolder() or updateFolder() call. The folder in the options' mode decides: absent means
 * create, present means edit. The constructor builds the widgets once; populateFromMode() fills
 * them there and again each time the program shows the form. An icon comes from the popover grid
 * or from text arriving in the receiving field, and both ways end in setIcon(). save() reads the
 * text fields together with m_icon and m_teamId, and the outcome goes to the onSave callback.
 */
#include "Murvane/LibraryViews/FolderEditForm.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/LibraryViews/FolderCard.h"
#include "Murvane/LibraryViews/LibraryListParts.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace murvane::LibraryViews {

namespace folder_edit_form {

// Resolved against the appearance in force at the moment of the call, so a result kept across a
// change of look goes stale; the constructor's paint step asks again each time.
QColor colour(ColorToken token, double opacity = 1)
{
    return withOpacity(PaletteResolver::resolve(token, Theme::effectiveAppearanceIsDark()), opacity);
}

QString css(const QColor &c)
{
    // The form with alpha is needed for the translucent accents used below; the plain colour name
    // would drop the alpha and make them opaque.
    return c.name(QColor::HexArgb);
}

// The look of the two fields: no border of the platform, a 10-point inset, the secondary surface
// with a faint outline in rounded corners.
QString fieldStyle()
{
    // The 9 of padding and the 1 of border add up to the 10-point inset.
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 9px; }")
            .arg(css(colour(ColorToken::surfaceSecondary)), css(colour(ColorToken::borderSubtle)));
}

} // namespace folder_edit_form

using folder_edit_form::colour;
using folder_edit_form::css;

const QStringList &FolderEditForm::folderEmojis()
{
    // Built at the first call and shared afterwards. The order here is the order in the popover,
    // where the 25 entries fill five rows of five. The current icon is found by exact string
    // comparison, so the same picture written with other code points would not be highlighted.
    static const QStringList emojis{
            QString::fromUtf8("\xF0\x9F\x93\x81"),     QString::fromUtf8("\xF0\x9F\x93\x82"),
            QString::fromUtf8("\xF0\x9F\x92\xBC"),     QString::fromUtf8("\xF0\x9F\x97\x82\xEF\xB8\x8F"),
            QString::fromUtf8("\xF0\x9F\x93\x8B"),     QString::fromUtf8("\xE2\x9A\x99\xEF\xB8\x8F"),
            QString::fromUtf8("\xF0\x9F\x93\xA6"),     QString::fromUtf8("\xF0\x9F\x92\xB0"),
            QString::fromUtf8("\xF0\x9F\x91\xA5"),     QString::fromUtf8("\xF0\x9F\x8E\xAF"),
            QString::fromUtf8("\xF0\x9F\xA4\x9D"),     QString::fromUtf8("\xF0\x9F\x8E\xA8"),
            QString::fromUtf8("\xF0\x9F\x93\xA3"),     QString::fromUtf8("\xF0\x9F\x91\xA4"),
            QString::fromUtf8("\xF0\x9F\x92\xA1"),     QString::fromUtf8("\xF0\x9F\x9A\x80"),
            QString::fromUtf8("\xF0\x9F\x93\x8A"),     QString::fromUtf8("\xF0\x9F\x94\xAC"),
            QString::fromUtf8("\xF0\x9F\x93\x9D"),     QString::fromUtf8("\xF0\x9F\x8F\xA0"),
            QString::fromUtf8("\xF0\x9F\x8C\x9F"),     QString::fromUtf8("\xF0\x9F\x94\xA7"),
            QString::fromUtf8("\xF0\x9F\x93\xB1"),     QString::fromUtf8("\xF0\x9F\x96\xA5\xEF\xB8\x8F"),
            QString::fromUtf8("\xF0\x9F\x8E\x93"),
    };
    return emojis;
}

FolderEditForm::FolderEditForm(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_icon(defaultFolderIcon)
{
    setObjectName(QStringLiteral("folderEditForm"));
    setFixedWidth(formWidth);
    setAttribute(Qt::WA_StyledBackground, false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    m_title = makeListTitle(listText(isCreate() ? QStringLiteral("folders.new.folder") : QStringLiteral("folders.edit_title")), this);
    m_title->setFont(appFont(18, QFont::Medium));
    column->addWidget(m_title);

    // The icon button and the name.
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    m_iconButton = new QToolButton(this);
    m_iconButton->setObjectName(QStringLiteral("folderIconButton"));
    m_iconButton->setFixedSize(56, 36);
    m_iconButton->setCursor(Qt::PointingHandCursor);
    m_iconButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The button toggles on m_showIconPicker, so that flag has to follow the popover even when the
    // popover closes by itself; eventFilter() sees to that.
    connect(m_iconButton, &QToolButton::clicked, this, [this] { setShowIconPicker(!m_showIconPicker); });
    nameRow->addWidget(m_iconButton);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("folderNameField"));
    m_name->setPlaceholderText(listText(QStringLiteral("folders.folder.name")));
    m_name->setFont(appFont(13, QFont::Normal));
    nameRow->addWidget(m_name, 1);
    column->addLayout(nameRow);

    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("folderDescriptionField"));
    m_description->setPlaceholderText(listText(QStringLiteral("folders.new.folder.desc")));
    m_description->setFont(appFont(13, QFont::Normal));
    column->addWidget(m_description);

    // The receiving field: in the window, focusable, not to be seen.
    m_receiver = new QLineEdit(this);
    m_receiver->setObjectName(QStringLiteral("emojiReceiver"));
    m_receiver->setFixedSize(1, 1);
    m_receiver->setFrame(false);
    m_receiver->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: transparent; border: none; }"));
    m_receiver->setAttribute(Qt::WA_InputMethodEnabled, true);
    // This also fires when the field is cleared from code, with an empty text that
    // receiverTextChanged() ignores.
    connect(m_receiver, &QLineEdit::textChanged, this, &FolderEditForm::receiverTextChanged);
    // The field is in no layout, so it is placed by hand and takes no room in the column.
    m_receiver->move(0, 0);

    // The owner, only when creating and only for a user with teams.
    m_ownerRow = new QWidget(this);
    auto *ownerLayout = new QHBoxLayout(m_ownerRow);
    ownerLayout->setContentsMargins(0, 0, 0, 0);
    auto *ownerLabel = new QLabel(listText(QStringLiteral("app.field.owner")), m_ownerRow);
    ownerLabel->setFont(appFont(13, QFont::Normal));
    setLabelColour(ownerLabel, ColorToken::text);
    ownerLayout->addWidget(ownerLabel);
    m_owner = new QComboBox(m_ownerRow);
    m_owner->setObjectName(QStringLiteral("ownerPicker"));
    ownerLayout->addWidget(m_owner, 1);
    // QComboBox emits activated only for a choice made by the user, so refilling the box in
    // refreshOwnerPicker() does not overwrite m_teamId.
    connect(m_owner, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_owner->itemData(index);
        // The personal entry carries an empty id, which becomes an absent team here.
        m_teamId = id.isValid() && !id.toString().isEmpty() ? std::optional<QString>(id.toString()) : std::nullopt;
    });
    column->addWidget(m_ownerRow);
    // Teams may arrive or change while the form exists; the refill then shows or hides the row and
    // keeps the chosen team if it is still listed.
    if (m_options.teams)
        connect(m_options.teams, &TeamsViewModel::teamsChanged, this, &FolderEditForm::refreshOwnerPicker);

    // Cancel and save, of equal width.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancel = new QPushButton(listText(QStringLiteral("app.action.cancel")), this);
    m_cancel->setObjectName(QStringLiteral("folderFormCancel"));
    // Inside a dialog, a push button is auto-default unless told otherwise, and Enter in a text
    // field could then press it.
    m_cancel->setAutoDefault(false);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_save = new QPushButton(listText(isCreate() ? QStringLiteral("folders.create") : QStringLiteral("folders.save_changes")), this);
    m_save->setObjectName(QStringLiteral("folderFormSave"));
    m_save->setAutoDefault(false);
    m_save->setCursor(Qt::PointingHandCursor);
    for (QPushButton *button : {m_cancel, m_save}) {
        button->setFont(appFont(13, QFont::Medium));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button, 1);
    }
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_options.onCancel)
            m_options.onCancel();
    });
    connect(m_save, &QPushButton::clicked, this, &FolderEditForm::save);
    connect(m_name, &QLineEdit::textChanged, this, &FolderEditForm::refreshSaveEnabled);
    column->addLayout(buttons);

    // The icon popover: a 5-column grid, a divider and the browse button.
    m_popover = new QFrame(this, Qt::Popup);
    m_popover->setObjectName(QStringLiteral("folderIconPopover"));
    auto *popColumn = new QVBoxLayout(m_popover);
    popColumn->setContentsMargins(8, 8, 8, 8);
    popColumn->setSpacing(4);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    for (qsizetype i = 0; i < folderEmojis().size(); ++i) {
        const QString emoji = folderEmojis().at(i);
        auto *button = new QToolButton(m_popover);
        button->setObjectName(QStringLiteral("folderEmojiButton"));
        button->setText(emoji);
        button->setFixedSize(32, 32);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QToolButton::clicked, this, [this, emoji] {
            setIcon(emoji);
            setShowIconPicker(false);
        });
        // Row and column follow from the index: entry 7 lands in row 1, column 2, both counted
        // from 0.
        grid->addWidget(button, int(i / 5), int(i % 5));
        m_emojiButtons.append(button);
    }
    popColumn->addLayout(grid);
    auto *divider = new QFrame(m_popover);
    divider->setFrameShape(QFrame::HLine);
    popColumn->addWidget(divider);
    m_browse = new QToolButton(m_popover);
    m_browse->setObjectName(QStringLiteral("browseEmoji"));
    m_browse->setAutoRaise(true);
    m_browse->setCursor(Qt::PointingHandCursor);
    m_browse->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_browse->setText(listText(QStringLiteral("folders.browse_emoji")));
    m_browse->setFont(appFont(11, QFont::Normal));
    m_browse->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_browse, &QToolButton::clicked, this, &FolderEditForm::browseEmoji);
    popColumn->addWidget(m_browse);
    // Dismissing the popover by clicking elsewhere closes it too.
    m_popover->installEventFilter(this);

    // The fields, buttons and popover in the colours of the look, again at each change of look while
    // the form shows (the desktop's switch).
    const auto paint = [this, divider] {
        m_iconButton->setStyleSheet(
                QStringLiteral(
                        "QToolButton { background: %1; border: 1px solid %2; border-radius: 8px; font-size: 18px; }")
                        .arg(css(colour(ColorToken::surfaceSecondary)), css(colour(ColorToken::borderSubtle))));
        for (QLineEdit *field : {m_name, m_description}) {
            field->setStyleSheet(folder_edit_form::fieldStyle());
            // The text colours through the palette: a style sheet's text colour gives the
            // placeholder that colour at half strength, too faint on the field; the look's tertiary
            // text reads there.
            QPalette palette = field->palette();
            palette.setColor(QPalette::Text, colour(ColorToken::text));
            palette.setColor(QPalette::PlaceholderText, colour(ColorToken::textTertiary));
            field->setPalette(palette);
        }
        m_cancel->setStyleSheet(
                QStringLiteral(
                        "QPushButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 10px; }")
                        .arg(css(colour(ColorToken::surfaceSecondary)), css(colour(ColorToken::textMuted))));
        m_save->setStyleSheet(
                QStringLiteral(
                        "QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 10px; }"
                        "QPushButton:disabled { background: %2; }")
                        .arg(css(colour(ColorToken::accent)), css(colour(ColorToken::accent, 0.45))));
        m_popover->setStyleSheet(
                QStringLiteral("QFrame#folderIconPopover { background: %1; border: 1px solid %2; border-radius: 8px; }")
                        .arg(css(colour(ColorToken::surface)), css(colour(ColorToken::borderSubtle))));
        divider->setStyleSheet(QStringLiteral("color: %1;").arg(css(colour(ColorToken::borderSubtle))));
        // The colour is drawn into the pixmap, so no style sheet can change it later and the icon
        // is made anew at each change of look.
        m_browse->setIcon(QIcon(
                QPixmap::fromImage(Symbols::image(QStringLiteral("face.smiling"), 12, colour(ColorToken::textMuted)))));
    };
    // The grid buttons are not coloured by this step. For the first look they get their style
    // through setIcon() in populateFromMode(); at a later change of look refreshIconPopover() has
    // to be called beside it.
    paint();
    onThemeChange(this, [this, paint] {
        paint();
        refreshIconPopover();
    });

    // This comes last because it writes to the fields, the owner picker, the save button and the
    // emoji buttons, which must all exist by then.
    populateFromMode();
}

FolderEditForm::~FolderEditForm() = default;

void FolderEditForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A minimised window that is restored shows the form again: what the person typed stays.
    if (event->spontaneous())
        return;
    // A show by the program starts afresh: unsaved text, icon and owner from an earlier showing
    // are replaced by the values of the mode.
    populateFromMode();
    // The name is what the person came to type: the sheet opens with the cursor in it, not on the
    // icon button before it.
    m_name->setFocus(Qt::OtherFocusReason);
}

bool FolderEditForm::eventFilter(QObject *watched, QEvent *event)
{
    // A click outside hides the popup without passing through setShowIconPicker(). If the flag
    // stayed true, the next click on the icon button would only try to hide the popover again. The
    // event is still handed on to the base class.
    if (watched == m_popover && event->type() == QEvent::Hide)
        m_showIconPicker = false;
    return QWidget::eventFilter(watched, event);
}

void FolderEditForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour(ColorToken::bg));
}

void FolderEditForm::populateFromMode()
{
    // In edit mode an absent description shows as an empty field and an absent icon as the default
    // folder emoji; save() has to turn these shown values back into what it sends.
    if (const Mode &folder = m_options.mode) {
        m_name->setText(folder->name);
        m_description->setText(folder->description.value_or(QString()));
        setIcon(folder->icon.value_or(defaultFolderIcon));
    } else {
        m_name->clear();
        m_description->clear();
        setIcon(defaultFolderIcon);
    }
    // Cleared before the picker is refilled, since refreshOwnerPicker() would otherwise select the
    // team chosen last time.
    m_teamId.reset();
    refreshOwnerPicker();
    // Setting a field to the text it already has emits no textChanged, so the save button is
    // brought up to date explicitly.
    refreshSaveEnabled();
}

QString FolderEditForm::name() const
{
    return m_name->text();
}

QString FolderEditForm::description() const
{
    return m_description->text();
}

void FolderEditForm::setIcon(const QString &icon)
{
    // m_icon holds the bare icon, which is what save() sends and the popover compares; the arrow
    // is added to the button's text only. It must be set before the popover is refreshed.
    m_icon = icon;
    m_iconButton->setText(icon + QStringLiteral(" \u25BE"));
    refreshIconPopover();
}

void FolderEditForm::setTeamId(const std::optional<QString> &teamId)
{
    // With the owner row shown, an id that matches no listed team falls back to personal. With the
    // row hidden the id is kept, so a team set before the teams have loaded is selected once they
    // arrive.
    m_teamId = teamId;
    refreshOwnerPicker();
}

void FolderEditForm::refreshOwnerPicker()
{
    const bool shown = isCreate() && m_options.teams && !m_options.teams->teams().isEmpty();
    m_ownerRow->setVisible(shown);
    m_owner->clear();
    if (!shown)
        return;
    // Personal is added first and so has index 0, which the selection below relies on.
    m_owner->addItem(listText(QStringLiteral("app.owner.personal")), QString());
    for (const Authorized::TeamSummary &team : m_options.teams->teams())
        m_owner->addItem(team.name, team.id);
    // With two teams, the second one is at index 2. A team no longer listed gives -1: the box then
    // shows personal and m_teamId is cleared, so that what is saved agrees with what is shown.
    const int index = m_teamId ? m_owner->findData(*m_teamId) : 0;
    m_owner->setCurrentIndex(index < 0 ? 0 : index);
    if (index < 0)
        m_teamId.reset();
}

void FolderEditForm::refreshSaveEnabled()
{
    // Spaces count as a name.
    m_save->setEnabled(!m_name->text().isEmpty());
}

void FolderEditForm::refreshIconPopover()
{
    for (QToolButton *button : m_emojiButtons) {
        // An icon typed through the receiving field may match none of the buttons, and then none
        // is highlighted.
        const bool current = button->text() == m_icon;
        button->setStyleSheet(current ? QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; font-size: 18px; }")
                                                .arg(css(colour(ColorToken::accent, 0.2)))
                                      : QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 6px; font-size: 18px; }"));
        button->setChecked(current);
        button->setProperty("current", current);
    }
}

void FolderEditForm::setShowIconPicker(bool show)
{
    m_showIconPicker = show;
    if (show) {
        // The popover is sized to its content before it appears, then placed with its top left
        // corner at the icon button's lower left. A popup is a window of its own, so the position
        // has to be global.
        m_popover->adjustSize();
        m_popover->move(m_iconButton->mapToGlobal(QPoint(0, m_iconButton->height())));
        m_popover->show();
    } else {
        m_popover->hide();
    }
}

void FolderEditForm::browseEmoji()
{
    // The popover is closed first because an open popup takes the keyboard input that the
    // receiving field needs. The delay lets it go away, and the guarded pointer covers a form
    // destroyed meanwhile.
    setShowIconPicker(false);
    QPointer<FolderEditForm> self(this);
    Scheduler::shared().schedule(0.2, [self] {
        if (self)
            self->setOpenSystemEmojiPicker(true);
    });
}

void FolderEditForm::setOpenSystemEmojiPicker(bool open)
{
    m_openEmojiPicker = open;
    if (!open)
        return;
    // Starting from an empty field makes the next text to arrive the new character alone, with
    // nothing left over in front of it.
    m_receiver->clear();
    // Focus on the next turn, once the popover has gone.
    QPointer<QLineEdit> receiver(m_receiver);
    // The field is guarded here too, as the form that owns it may be gone before the scheduled
    // step runs.
    Scheduler::shared().schedule(0, [receiver] {
        if (receiver) {
            receiver->activateWindow();
            receiver->setFocus(Qt::OtherFocusReason);
        }
    });
}

void FolderEditForm::receiverTextChanged(const QString &text)
{
    if (text.isEmpty())
        return;
    // Any character that arrives is taken, typed or pasted; only the first of several is kept.
    QPointer<FolderEditForm> self(this);
    // One emoji can take several UTF-16 units, such as a surrogate pair followed by a variation
    // selector, so the cut is made at a grapheme offset; left(1) could keep half a character.
    const QString grapheme = text.left(Graphemes::offsetAfter(text, 1));
    // The field is still reporting its change at this point, so clearing it waits for a later
    // turn. The character is cut out beforehand and carried by value.
    Scheduler::shared().schedule(0, [self, grapheme] {
        if (!self)
            return;
        self->setIcon(grapheme);
        self->m_openEmojiPicker = false;
        // Keeps this clear() from calling receiverTextChanged() once more.
        const QSignalBlocker blocker(self->m_receiver);
        self->m_receiver->clear();
    });
}

void FolderEditForm::save()
{
    const QString name = m_name->text();
    // Checked here as well as on the button, so a call that does not come from a click cannot save
    // a nameless folder either.
    if (name.isEmpty())
        return;
    const QString text = m_description->text();
    const bool isDefaultIcon = m_icon == defaultFolderIcon;
    // The default emoji is sent as no icon at all, which reads back the same, because the form and
    // the card both show that emoji for a folder without one.
    std::optional<QString> icon = isDefaultIcon ? std::nullopt : std::optional<QString>(m_icon);
    QPointer<FolderEditForm> self(this);
    // A copy, so that the completion below can still report after the form has been destroyed; for
    // the same reason it captures no pointer to the form.
    auto onSave = m_options.onSave;
    if (isCreate()) {
        const std::optional<QString> description = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        const std::optional<QString> teamId = m_teamId;
        QPointer<TeamsViewModel> teams(m_options.teams);
        // Asks for the team's folders again before reporting, whether or not a folder came back.
        // The folder is passed on as received, so onSave has to cope with an absent one.
        const auto completion = [teams, teamId, onSave](std::optional<Authorized::Folder> folder) {
            if (teamId && teams)
                teams->fetchTeamFolders(*teamId, true);
            if (onSave)
                onSave(folder);
        };
        // Without a folders model nothing can be created, and the caller hears of it at once
        // through an absent folder.
        if (!m_options.folders) {
            completion(std::nullopt);
            return;
        }
        m_options.folders->createFolder(name, description, icon, teamId, completion);
        return;
    }
    // Editing: an emptied description is sent as empty (cleared); absent would leave the old one.
    // Going back to the plain folder emoji from another icon is sent as that emoji, since an
    // absent icon leaves the old one too.
    const Authorized::Folder &folder = *m_options.mode;
    // A folder with another icon that is set back to the default gets the emoji sent explicitly. A
    // folder that had no icon, or already had the default one, gets an absent icon and so stays as
    // it is.
    if (isDefaultIcon && folder.icon && *folder.icon != defaultFolderIcon)
        icon = defaultFolderIcon;
    if (m_options.folders)
        m_options.folders->updateFolder(folder.id, name, std::optional<QString>(text), icon);
    // An edit reports right after handing over the update, without waiting for its result, and
    // with no folder. An absent folder therefore does not by itself tell onSave that something
    // failed.
    if (onSave)
        onSave(std::nullopt);
}

} // namespace murvane::LibraryViews
