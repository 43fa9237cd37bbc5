/*
 * Builds a dialog page with a search field, a list of folder rows and an empty state, and swaps
 * that page for an inline form while a folder is being created. A change of the search text or of
 * the folder model leads to rebuildRows, which drops the rows and makes new ones from the model.
 * Clicks on a folder, the close button and Escape end in the callbacks of the options, so the
 * owner decides what happens to the dialog. A folder made in the form first brings the list back
 * and is then reported through the same callback as a clicked row.
 */
#include "Murvane/NotesList/MoveToFolderSheet.h"

#include "Murvane/Localization/NotesListTexts.h"
#include "Murvane/Recordings/FolderGridView.h"
#include "Murvane/Recordings/FolderNameSheet.h"
#include "Murvane/Tiles/RecordingRowContextMenu.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneUI/FontStore.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace murvane::NotesList {

namespace {

// The outline every row of the list is drawn in.
QPainterPath rowShape(const QRect &rect)
{
    // The half-pixel inset centres a 1 px pen on whole pixels: in a row 100 px wide the outline
    // runs from 0.5 to 99.5 and fills the first and last pixel column instead of being cut at the
    // widget's edge.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    return shape;
}

// The emoji of a row in a rounded tile.
class IconTile : public QLabel
{
public:
    IconTile(const QString &icon, QWidget *parent)
        : QLabel(icon, parent)
    {
        // The icon comes from folder data, so it is set as plain text; by default a QLabel would
        // look for markup in it.
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setFont(appFont(18, QFont::Normal));
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(tile, paletteColor(ColorToken::surfaceSecondary));
        // The label opens its own painter on this widget, and a widget can have one active painter
        // at a time, so this one has to end first. The tile is filled before the label paints so
        // that the emoji lies on top.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// A row of the picker: icon tile, title over a second line, and the count at the end. The whole
// rounded rectangle takes the click.
class FolderRow : public QAbstractButton
{
public:
    FolderRow(const QString &icon, const QString &title, const QString &secondLine, std::optional<qint64> count,
              QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->setSpacing(12);
        // Mouse events pass through the child widgets to the row, so a press on the icon, a text
        // or the count is a press on the button itself.
        auto transparent = [](QWidget *widget) {
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
            return widget;
        };
        layout->addWidget(transparent(new IconTile(icon, this)));
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        auto *titleLabel = new ElidingTokenLabel(title, ColorToken::text, appFont(13, QFont::DemiBold), this);
        titleLabel->setObjectName(QStringLiteral("rowTitle"));
        column->addWidget(transparent(titleLabel));
        // Without a second line no label is made: an empty one would still take its height and the
        // column's spacing, and the title would sit above the middle.
        if (!secondLine.isEmpty()) {
            auto *second
                    = new ElidingTokenLabel(secondLine, ColorToken::textTertiary, appFont(11, QFont::Normal), this);
            second->setObjectName(QStringLiteral("rowSecondLine"));
            column->addWidget(transparent(second));
        }
        // The stretch gives the text column all spare width, which pushes the count to the right
        // edge and leaves the title to elide when the row is narrow.
        layout->addLayout(column, 1);
        // An absent count makes no label, while a count of 0 is shown as "0".
        if (count) {
            auto *trailing = new TokenLabel(QString::number(*count), ColorToken::textTertiary,
                                            appFont(11, QFont::Normal), this);
            trailing->setObjectName(QStringLiteral("rowCount"));
            layout->addWidget(transparent(trailing));
        }
    }

    // The layout decides the size. The icon tile sets the lowest height: 36 px and two margins of
    // 14 px make 64 px.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    // Draws just the fill and the outline. Qt paints child widgets after their parent, so the
    // labels come out on top of it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = rowShape(rect());
        // Three per cent white: 255 * 0.03 is 7.65, rounded to an alpha of 8.
        painter.fillPath(shape, QColor(255, 255, 255, qRound(255 * 0.03)));
        painter.setPen(QPen(paletteColor(ColorToken::borderSubtle), 1));
        painter.drawPath(shape);
    }
};

// The last row: "+" and the create text, in a dashed outline; its colours are taken when it paints.
class CreateFolderRow : public QAbstractButton
{
public:
    CreateFolderRow(const QString &label, QWidget *parent)
        : QAbstractButton(parent)
    {
        // The label is kept as the button's own text, which both the size hint and the painting
        // read; the "+" is put in front in each of them and has to stay the same in both.
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFont(appFont(13, QFont::Normal));
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The 28 px are the 14 px that paintEvent keeps free on the left and on the right; the
        // same sum in the height matches the margins of a folder row.
        return {metrics.horizontalAdvance(QStringLiteral("+  ") + text()) + 28, metrics.height() + 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = rowShape(rect());
        QPen dashed(paletteColor(ColorToken::borderSubtle), 1);
        // Dash lengths count in pen widths, so with the 1 px pen this is 6 px drawn and 4 px left
        // out. A wider pen would stretch the pattern too.
        dashed.setDashPattern({6, 4});
        painter.setPen(dashed);
        painter.drawPath(shape);
        painter.setPen(paletteColor(ColorToken::textTertiary));
        painter.setFont(font());
        painter.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         QStringLiteral("+  ") + text());
    }
};

// The empty state's button: white text on the accent, taken when it paints.
class AccentButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Leaves 16 px on each side of the text and 10 px above and below it; paintEvent centres
        // the text, so these margins exist only through this hint.
        return {metrics.horizontalAdvance(text()) + 32, metrics.height() + 20};
    }

protected:
    // Draws the whole button without calling the style, so the accent shape is not mixed with a
    // native button frame.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, paletteColor(ColorToken::accent));
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

// A system symbol in a token's colour, taken when it paints.
class SymbolView : public QWidget
{
public:
    SymbolView(QString symbol, int side, ColorToken token, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_token(token)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(painter, m_symbol, QRectF(rect()), paletteColor(m_token));
    }

private:
    QString m_symbol;
    ColorToken m_token;
};

// The singular text is for exactly 1. A count of 0 takes the general key like 2 or 50, with the
// number as its argument.
QString folderCountText(qint64 count)
{
    return text(count == 1 ? QStringLiteral("folders.recordings_count.one")
                           : QStringLiteral("folders.recordings_count"),
                {QString::number(count)});
}

} // namespace

// The options are moved into the member before the body runs, so the code below has to read
// m_options and not the parameter.
MoveToFolderSheet::MoveToFolderSheet(Options options, QWidget *parent)
    : QDialog(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("moveToFolderSheet"));
    setWindowTitle(text(QStringLiteral("recording.bulk.move_to")));
    setMinimumSize(360, 320);
    resize(420, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *header = new QHBoxLayout;
    auto *title = new TokenLabel(text(QStringLiteral("recording.bulk.move_to")), ColorToken::text,
                                 appFont(18, QFont::Medium), this);
    header->addWidget(title, 1);
    auto *close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFlat(true);
    // The button reports to the owner and does not call close(). The callback is tested first
    // because calling an empty std::function throws.
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_options.onCancel)
            m_options.onCancel();
    });
    header->addWidget(close);
    layout->addLayout(header);

    // The picker: search, rows and the empty state; the folder form takes its place while a
    // folder is being created.
    m_picker = new QWidget(this);
    auto *picker = new QVBoxLayout(m_picker);
    picker->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(m_picker);
    m_search->setPlaceholderText(text(QStringLiteral("folders.search_placeholder")));
    // The signal's text is not passed on: rebuildRows reads the field itself, so a rebuild started
    // by the folder model applies the same filter.
    connect(m_search, &QLineEdit::textChanged, this, &MoveToFolderSheet::rebuildRows);
    picker->addWidget(m_search);

    auto *scroll = new QScrollArea(m_picker);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(8, 0, 8, 8);
    m_rowsLayout->setSpacing(4);
    // The scroll area puts the rows widget under its viewport here. rebuildRows relies on that
    // nesting when it goes two parents up to reach the scroll area.
    scroll->setWidget(m_rows);
    picker->addWidget(scroll, 1);

    auto *empty = new QWidget(m_picker);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(24, 24, 24, 24);
    emptyLayout->setSpacing(16);
    auto *emptySymbol = new SymbolView(QStringLiteral("folder"), 36, ColorToken::textTertiary, empty);
    auto *emptyTexts = new QVBoxLayout;
    emptyTexts->setSpacing(4);
    auto *emptyTitle = new TokenLabel(text(QStringLiteral("folders.empty_listt.folders")), ColorToken::text,
                                      appFont(13, QFont::DemiBold), empty);
    emptyTitle->setObjectName(QStringLiteral("emptyStateTitle"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto *emptyDescription = new TokenLabel(text(QStringLiteral("folders.empty_list.description")),
                                            ColorToken::textMuted, appFont(11, QFont::Normal), empty);
    emptyDescription->setObjectName(QStringLiteral("emptyStateDescription"));
    emptyDescription->setAlignment(Qt::AlignCenter);
    emptyDescription->setWordWrap(true);
    emptyTexts->addWidget(emptyTitle);
    emptyTexts->addWidget(emptyDescription);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    emptyLayout->addLayout(emptyTexts);
    auto *emptyCreate = new AccentButton(QStringLiteral("+  ") + text(QStringLiteral("folders.create")), empty);
    emptyCreate->setObjectName(QStringLiteral("emptyStateCreate"));
    emptyCreate->setCursor(Qt::PointingHandCursor);
    // This button is outside the rows widget, so it is made once and survives rebuilds, while the
    // create row of the list is made anew each time.
    connect(emptyCreate, &QPushButton::clicked, this, [this] { setCreatingInline(true); });
    emptyLayout->addWidget(emptyCreate, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_emptyCreate = emptyCreate;
    m_emptyState = empty;
    // Has the same stretch as the scroll area. rebuildRows shows one of the two at a time, and the
    // visible one fills the space.
    picker->addWidget(empty, 1);
    layout->addWidget(m_picker, 1);

    if (m_options.folders)
        connect(m_options.folders, &FoldersViewModel::foldersChanged, this, &MoveToFolderSheet::rebuildRows);
    // Has to come last, as it uses the search field, the rows layout and the empty state made
    // above. Without a folder model it shows the empty state.
    rebuildRows();
}

// Matches anywhere in the name and keeps the order of the folders: "wo" finds both "Work" and
// "Homework". Spaces count, so "a " needs an "a" followed by a space in the name.
QList<Authorized::Folder> MoveToFolderSheet::filteredFolders(const QList<Authorized::Folder> &folders,
                                                             const QString &search)
{
    // Characters as the user sees them: "é" typed as e and an accent is one, and so is "📅".
    if (Graphemes::count(search) < 2)
        return folders;
    // The search and each name go through the same two steps, lower case and then composed form.
    // Otherwise an accented letter stored as one code point would not match the same letter typed
    // as a base and an accent.
    const QString needle = search.toLower().normalized(QString::NormalizationForm_C);
    QList<Authorized::Folder> kept;
    for (const Authorized::Folder &folder : folders) {
        if (folder.name.toLower().normalized(QString::NormalizationForm_C).contains(needle))
            kept.append(folder);
    }
    return kept;
}

void MoveToFolderSheet::rebuildRows()
{
    // Clearing comes before the early return below, so no old rows stay behind when the last
    // folder disappears.
    clearLayoutLater(m_rowsLayout);
    const QList<Authorized::Folder> all = m_options.folders ? m_options.folders->folders() : QList<Authorized::Folder>();
    // Visibility follows the unfiltered list. A search without a hit therefore keeps its field on
    // screen, where it can be changed, and does not bring up the empty state.
    m_emptyState->setVisible(all.isEmpty());
    m_search->setVisible(!all.isEmpty());
    // The rows' parent is the viewport and its parent is the scroll area, so this hides the whole
    // area and frees its space for the empty state.
    m_rows->parentWidget()->parentWidget()->setVisible(!all.isEmpty());
    if (all.isEmpty())
        return;
    // The pick is captured by value because the row is clicked long after this function has
    // returned. An empty pick stands for taking the recordings out of their folder; otherwise it
    // is the folder's id.
    auto addRow = [this](const QString &objectName, QAbstractButton *row, std::optional<QString> pick) {
        row->setObjectName(objectName);
        connect(row, &QAbstractButton::clicked, this, [this, pick] {
            if (m_options.onPick)
                m_options.onPick(pick);
        });
        m_rowsLayout->addWidget(row);
    };
    if (m_options.allowNoFolder)
        addRow(QStringLiteral("noFolder"),
               new FolderRow(QStringLiteral("📥"), text(QStringLiteral("folders.remove.from.folder")), QString(),
                             std::nullopt, m_rows),
               std::nullopt);
    for (const Authorized::Folder &folder : filteredFolders(all, m_search->text())) {
        // The description when there is one, else the count; the count also ends the row.
        const qint64 count = folder.recordingCount.value_or(0);
        // An absent description and an empty one are treated alike: both give way to the count
        // text.
        const QString description = folder.description.value_or(QString());
        addRow(folder.id,
               new FolderRow(folder.icon.value_or(QStringLiteral("📁")), folder.name,
                             description.isEmpty() ? folderCountText(count) : description, count, m_rows),
               folder.id);
    }
    // Does not go through addRow, since its click opens the form and picks nothing. It follows the
    // filtered folders, so it can still be reached when the search finds none.
    auto *create = new CreateFolderRow(text(QStringLiteral("folders.add.new.folder")), m_rows);
    create->setObjectName(QStringLiteral("createFolderRow"));
    connect(create, &QAbstractButton::clicked, this, [this] { setCreatingInline(true); });
    m_rowsLayout->addWidget(create);
    // Takes up the height left below the rows, which would otherwise be spread over them when
    // there are few.
    m_rowsLayout->addStretch(1);
}

// Switches between the list and the folder form. The form is made anew each time it opens, so it
// never shows input from an earlier try.
void MoveToFolderSheet::setCreatingInline(bool creating)
{
    // Repeated calls do nothing: a close reported after a finished creation has already returned
    // to the list, and a second request to create does not replace a form being filled in.
    if (m_isCreatingInline == creating)
        return;
    m_isCreatingInline = creating;
    // This can run inside a callback of the form itself, so the form is hidden now and deleted
    // once control is back in the event loop. Clearing the pointer at once keeps later calls from
    // touching it.
    if (m_form) {
        m_form->hide();
        m_form->deleteLater();
        m_form = nullptr;
    }
    m_picker->setVisible(!creating);
    if (!creating) {
        // Gives back the list's lower minimum, so the user can shrink the sheet again; its current
        // size stays as the form left it.
        setMinimumSize(360, 320);
        return;
    }
    // The answer to a creation can arrive after the sheet has been deleted. The callbacks hold
    // this guarded pointer, which turns null then, instead of a bare this.
    QPointer<MoveToFolderSheet> self(this);
    FoldersViewModel *folders = m_options.folders;
    Recordings::AddFolderSheet::Options form;
    form.onCreate = [self, folders](const QString &name, const std::optional<QString> &description) {
        if (!folders)
            return;
        folders->createFolder(name, description, [self](std::optional<Authorized::Folder> created) {
            if (!self)
                return;
            // Back to the list first; a folder made is the pick, a failure picks nothing.
            self->setCreatingInline(false);
            // The pick is reported last, since the owner may take the sheet down in answer to it
            // and nothing after it uses the sheet.
            if (created && self->m_options.onPick)
                self->m_options.onPick(created->id);
        });
    };
    form.onClose = [self] {
        if (self)
            self->setCreatingInline(false);
    };
    // The form asks the model whenever it wants to know, so no second busy flag has to be kept in
    // step here. Without a model the answer is false.
    form.isCreating = [folders] { return folders && folders->isCreatingFolder(); };
    m_form = new Recordings::AddFolderSheet(std::move(form), this);
    m_form->setObjectName(QStringLiteral("inlineFolderForm"));
    layout()->addWidget(m_form);
    m_form->show();
    // The form sizes itself: the sheet grows to hold it.
    setMinimumSize(QSize(360, 320).expandedTo(m_form->minimumSizeHint().expandedTo(m_form->minimumSize()) + QSize(32, 56)));
    // The sheet grows but never shrinks here. At 420 x 480 with a form that needs 500 x 300, the
    // minimum becomes 532 x 356 and the sheet 532 x 480.
    resize(size().expandedTo(minimumSize()));
}

void MoveToFolderSheet::keyPressEvent(QKeyEvent *event)
{
    // Return in the search or in the new folder's name is no click on the close button: the
    // search does nothing with it and the form handles its own. A focused row takes Return itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Escape takes this way: QDialog answers it by calling reject(), which is overridden below.
    QDialog::keyPressEvent(event);
}

// Leaves out QDialog::reject(), which would hide the dialog and emit its finished signals. A close
// request from the window system also ends up here through QDialog's close handling.
void MoveToFolderSheet::reject()
{
    // Escape is the close button: the list decides whether the sheet goes.
    if (m_options.onCancel)
        m_options.onCancel();
}

} // namespace murvane::NotesList
