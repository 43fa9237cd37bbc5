// The folder picker sheet and its card grid.
#include "Murvane/Recordings/FolderGridView.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Recordings/FolderNameSheet.h"
#include "Murvane/UIKit/ItemListLayout.h"

#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/CardShadow.h"

#include <QEnterEvent>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace murvane::Recordings {

namespace {

// Resolved at each call against the appearance in use, so painting code that calls it picks up a
// theme switch at its next repaint.
QColor folderGridColor(ColorToken token)
{
    return PaletteResolver::resolve(token, Theme::isDark());
}

// The window the grid presents the name sheet in: borderless, the sheet centred over the window it
// belongs to, and the sheet's shadow painted around it (the window background's colour at 35 %,
// 24 points soft, 12 points down). Where translucent pixels cannot blend (X11 without a compositing
// manager) the window is the sheet's card alone, cut to its rounded corners, without a shadow.
class FolderSheetWindow final : public QWidget
{
public:
    static constexpr int shadowRadius = 24;
    static constexpr int shadowOffset = 12;
    static constexpr double shadowOpacity = 0.35;
    static constexpr double cornerRadius = 16;
    // Each ring's strength (of 255): the 24 rings under the card come to a little over 35 %.
    static constexpr int ringAlpha = 5;

    FolderSheetWindow(AddFolderSheet *sheet, QWidget *owner)
        : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint)
        , m_sheet(sheet)
        , m_blends(CardShadow::blends())
    {
        setObjectName(QStringLiteral("folderSheetWindow"));
        setWindowModality(Qt::WindowModal);
        if (m_blends)
            setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QVBoxLayout(this);
        // margins() depends on m_blends, which the initialiser list has already set.
        layout->setContentsMargins(margins());
        layout->addWidget(sheet);
        // The shadow's colour is read while painting, so a palette change needs no more than a
        // repaint.
        connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, qOverload<>(&QWidget::update));
    }

    // Sized to the sheet and centred over the window it belongs to.
    void present()
    {
        // The size has to be settled first, because the centring below uses this window's own
        // rect.
        adjustSize();
        // The owner may be any widget inside a window, so its top-level window is looked up.
        // Without an owner the position is left to the window system.
        if (const QWidget *over = parentWidget() ? parentWidget()->window() : nullptr)
            move(over->geometry().center() - rect().center());
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_blends)
            return;
        // Rings of one faint strength, each a point wider: deepest under the card, gone 24 out. They
        // are laid as strength alone and coloured once, so the many faint layers keep the colour.
        QImage shadow(size() * devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
        // The image is allocated in device pixels, and with the ratio set the painter works in
        // points: at a ratio of 2, a 300-point width is 600 pixels.
        shadow.setDevicePixelRatio(devicePixelRatio());
        // A new QImage has undefined content, so it must be cleared before translucent layers are
        // laid on it.
        shadow.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is drawn onto the window.
            QPainter rings(&shadow);
            rings.setRenderHint(QPainter::Antialiasing);
            const QColor ring(0, 0, 0, ringAlpha);
            const QRectF card = QRectF(m_sheet->geometry()).translated(0, shadowOffset);
            // Each ring is a filled shape, so the layers overlap: all 24 cover the card, while
            // between 10 and 11 points out only the 14 with a spread of 11 to 24 do. That makes
            // the fade. The corner radius grows with the spread, which keeps the rings parallel to
            // the card.
            for (int spread = shadowRadius; spread >= 1; --spread) {
                QPainterPath layer;
                layer.addRoundedRect(card.adjusted(-spread, -spread, spread, spread), cornerRadius + spread,
                                     cornerRadius + spread);
                rings.fillPath(layer, ring);
            }
            // SourceIn keeps the strength already laid and replaces only the colour, so the black
            // of the rings does not show in the result.
            rings.setCompositionMode(QPainter::CompositionMode_SourceIn);
            rings.fillRect(QRectF(rect()), folderGridColor(ColorToken::bg));
        }
        // The rings' strength is whole steps of 1/255: the layers under the card reach 35 % exactly.
        const double deepest = 1 - std::pow(1 - ringAlpha / 255.0, shadowRadius);
        QPainter painter(this);
        // Twenty-four layers of 5/255 add up to 1 - (1 - 5/255)^24, about 0.378. Drawing at 0.35 /
        // 0.378, about 0.93, brings the deepest part down to 0.35.
        painter.setOpacity(shadowOpacity / deepest);
        painter.drawImage(QPointF(0, 0), shadow);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Repeated at each resize, so that the cut is made for the size the window has now.
        CardShadow::cutWindowToCard(this, cornerRadius);
    }

private:
    QMargins margins() const
    {
        if (!m_blends)
            return {};
        // Room for the widest ring, which reaches 24 beyond a card moved 12 down: 12 above the
        // sheet, 36 below it and 24 at each side. Changing the radius or the offset changes these
        // with it, so the shadow is not clipped.
        return {shadowRadius, shadowRadius - shadowOffset, shadowRadius, shadowRadius + shadowOffset};
    }

    AddFolderSheet *m_sheet;
    bool m_blends;
};

// The folder symbol: a tab and a body, drawn in the given colour.
void drawFolderSymbol(QPainter &painter, const QRectF &box, const QColor &colour)
{
    // The offsets are fixed points, not shares of the box. In the 24 by 24 box FolderCard passes,
    // the outline runs from 2 to 22 across and from 6 to 19 down, with the body's top edge at 9.
    QPainterPath shape;
    shape.moveTo(box.left() + 2, box.top() + 6);
    shape.lineTo(box.left() + 10, box.top() + 6);
    shape.lineTo(box.left() + 13, box.top() + 9);
    shape.lineTo(box.right() - 2, box.top() + 9);
    shape.lineTo(box.right() - 2, box.bottom() - 5);
    shape.lineTo(box.left() + 2, box.bottom() - 5);
    shape.closeSubpath();
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

// A font shrunk (down to 0.8 of its size) until the text fits, else elided at that size.
QString fittedText(QFont &font, const QString &text, int width)
{
    // The font needs a pixel size: one set in points reports -1, the loop is skipped and the text
    // is elided at its present size.
    const int full = font.pixelSize();
    // A font of 16 is tried at 16, 15, 14, 13 and 12, since int(12.8) is 12. The caller's font is
    // changed in place, so it must be set on the painter after this call.
    for (int size = full; size >= int(full * 0.8); --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            return text;
    }
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace

// ---- Card ----------------------------------------------------------------------------------------

FolderCard::FolderCard(Authorized::Folder folder, QWidget *parent)
    : QAbstractButton(parent)
    , m_folder(std::move(folder))
    , m_menuButton(new QToolButton(this))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_folder.name);
    // The name is the user's text: shown as it is, never read as markup.
    setToolTip(m_folder.name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(cardHeight);

    // The card's own menu: rename, then delete.
    m_menuButton->setObjectName(QStringLiteral("folderCardMenu"));
    m_menuButton->setText(QStringLiteral("⋯"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setFixedSize(20, 24);
    // A press opens the menu at once. The button is a child widget and takes that press itself, so
    // the card under it is not clicked.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_menuButton->setCursor(Qt::PointingHandCursor);
    // setMenu does not take ownership; the button as parent is what frees the menu.
    auto *menu = new QMenu(m_menuButton);
    // The card only passes the choice on as a signal. FolderCardView decides what renaming or
    // deleting does.
    connect(menu->addAction(murvane::localized(QStringLiteral("app.action.rename"))), &QAction::triggered, this,
            &FolderCard::renameRequested);
    menu->addSeparator();
    connect(menu->addAction(murvane::localized(QStringLiteral("folders.delete.folder"))), &QAction::triggered, this,
            &FolderCard::deleteRequested);
    m_menuButton->setMenu(menu);
}

// Lowers the whole text, then raises the first character after each stretch of white space: "team
// NOTES" becomes "Team Notes". Only white space starts a word, so "follow-up" becomes "Follow-up".
// Without a description the line is empty.
QString FolderCard::descriptionLine(const std::optional<QString> &description)
{
    if (!description)
        return QString();
    QString cased = description->toLower();
    bool wordStart = true;
    for (qsizetype i = 0; i < cased.size(); ++i) {
        const QChar c = cased.at(i);
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            cased[i] = c.toUpper();
            wordStart = false;
        }
    }
    return cased;
}

QSize FolderCard::sizeHint() const
{
    return {FolderCardView::minimumColumnWidth, cardHeight};
}

void FolderCard::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // At the end of the top row: 12 from the trailing edge, centred on the 28-point symbol.
    m_menuButton->move(width() - 12 - m_menuButton->width(), 12 + (28 - m_menuButton->height()) / 2);
}

void FolderCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1-point pen straddles its path, so the half-point inset keeps the whole outline inside the
    // widget instead of clipping its outer half.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(folderGridColor(ColorToken::border), 1));
    painter.setBrush(folderGridColor(isDown() ? ColorToken::surfaceHover : ColorToken::surface));
    painter.drawRoundedRect(card, 12, 12);

    // The menu symbol follows the appearance in use (read here: the theme may not be set up when
    // the card is made).
    const QColor muted = folderGridColor(ColorToken::textMuted);
    // Setting a palette makes the button repaint, so it is set only when the colour differs and
    // not at each paint of the card.
    if (m_menuButton->palette().color(QPalette::ButtonText) != muted) {
        QPalette tint = m_menuButton->palette();
        tint.setColor(QPalette::ButtonText, muted);
        m_menuButton->setPalette(tint);
    }
    const QRectF symbol(12, 12, 28, 28);
    drawFolderSymbol(painter, symbol.adjusted(2, 3, -2, -1), folderGridColor(ColorToken::text));
    // Names and descriptions come from the user or the backend: drawn as plain text.
    const int textLeft = 12 + 28 + 8;
    // What is left between the symbol and the menu button: at a width of 244 that is 244 - 48 - 8
    // - 20 - 12 = 156. The floor of 0 keeps a very narrow card from giving a negative width.
    const int textWidth = std::max(0, width() - textLeft - 8 - m_menuButton->width() - 12);
    QFont title = font();
    title.setPixelSize(16);
    title.setWeight(QFont::DemiBold);
    const QString name = fittedText(title, m_folder.name, textWidth);
    painter.setFont(title);
    painter.setPen(folderGridColor(ColorToken::text));
    painter.drawText(QRectF(textLeft, 12, textWidth, 28), Qt::AlignLeft | Qt::AlignVCenter, name);

    QFont detail = font();
    detail.setPixelSize(12);
    // This line lies below the menu button, so it may use the full width less 12 at each side.
    const QString line = fittedText(detail, descriptionLine(m_folder.description), width() - 24);
    painter.setFont(detail);
    painter.setPen(folderGridColor(ColorToken::textMuted));
    // With a card height of 66 this box starts at 42 and is 16 high, so it ends 8 points above the
    // card's lower edge.
    painter.drawText(QRectF(12, 12 + 28 + 2, width() - 24, height() - 12 - 28 - 2 - 12 + 4),
                     Qt::AlignLeft | Qt::AlignVCenter, line);
}

// ---- Card grid -----------------------------------------------------------------------------------

namespace {

// Cards in adaptive columns: as many columns of at least 244 points as fit, each at most 480, in
// rows of 72 points; a folder card fills its cell, the create card keeps its width.
class CardGridLayout final : public ItemListLayout
{
public:
    explicit CardGridLayout(QWidget *parent)
        : ItemListLayout(parent)
    {
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // columnsFor gives at least one column, so the division below is always defined.
        const int columns = FolderCardView::columnsFor(width).first;
        // Rounds up: 5 items in 2 columns take (5 + 1) / 2 = 3 rows.
        const int rows = (int(m_items.size()) + columns - 1) / columns;
        // Spacing lies between rows only. The max keeps an empty layout at height 0, where rows -
        // 1 would be negative.
        return rows * FolderCardView::rowHeight + std::max(0, rows - 1) * FolderCardView::rowSpacing;
    }
    QSize sizeHint() const override
    {
        // At the minimum column width there is exactly one column, so this hint is the height of
        // all the cards stacked.
        return {FolderCardView::minimumColumnWidth, heightForWidth(FolderCardView::minimumColumnWidth)};
    }
    // A minimum width of 0 lets the grid become narrower than one column; its single column then
    // shrinks with it.
    QSize minimumSize() const override { return {0, FolderCardView::rowHeight}; }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        // Uses the same column rule as heightForWidth. If the two differed, the rows would not fit
        // the height that was asked for.
        const auto [columns, columnWidth] = FolderCardView::columnsFor(rect.width());
        const bool rightToLeft = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
        for (int index = 0; index < m_items.size(); ++index) {
            QLayoutItem *item = m_items.at(index);
            const int x = (index % columns) * (columnWidth + FolderCardView::columnSpacing);
            // The added term centres a 66-point card in its 72-point row, 3 points from the top.
            const int y = (index / columns) * (FolderCardView::rowHeight + FolderCardView::rowSpacing)
                    + (FolderCardView::rowHeight - FolderCard::cardHeight) / 2;
            // Only a FolderCard stretches to the column. The create card is another type and keeps
            // the width of its size hint.
            const bool fills = qobject_cast<FolderCard *>(item->widget()) != nullptr;
            const int width = fills ? columnWidth : item->sizeHint().width();
            // QRect::right() is the last column inside the rectangle, hence the + 1. Right to
            // left, a first cell 244 wide in a 500-wide grid starting at 0 is placed at 500 - 0 -
            // 244 = 256.
            item->setGeometry(QRect(rightToLeft ? rect.right() + 1 - x - width : rect.left() + x, rect.top() + y, width,
                                    FolderCard::cardHeight));
        }
    }
};

// The last card: a plus in a circle over "New folder", 102 by 66.
class AddFolderCard final : public QAbstractButton
{
public:
    explicit AddFolderCard(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("addFolderCard"));
        // paintEvent draws this same string as the caption, so the announced and the visible text
        // cannot differ.
        setAccessibleName(murvane::localized(QStringLiteral("folders.add.new.folder")));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(102, FolderCard::cardHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(folderGridColor(ColorToken::border), 1));
        painter.setBrush(folderGridColor(isDown() ? ColorToken::surfaceHover : ColorToken::surface));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QColor tertiary = folderGridColor(ColorToken::textTertiary);
        // With its radius of 10 the circle spans 16 to 36 from the top; the caption's box takes up
        // 35 to 51.
        const QPointF centre(width() / 2.0, 26);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tertiary);
        painter.drawEllipse(centre, 10, 10);
        // The plus is drawn in the card's surface colour over the filled circle, which makes it
        // look cut out. It therefore has to come after the ellipse.
        painter.setPen(QPen(folderGridColor(ColorToken::surface), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + QPointF(-5, 0), centre + QPointF(5, 0));
        painter.drawLine(centre + QPointF(0, -5), centre + QPointF(0, 5));
        QFont caption = font();
        caption.setPixelSize(9);
        painter.setFont(caption);
        painter.setPen(tertiary);
        painter.drawText(QRectF(0, 35, width(), 16), Qt::AlignCenter, accessibleName());
    }
};

} // namespace

FolderCardView::FolderCardView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_title(new QLabel(this))
    , m_gridArea(new QWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(16);
    m_title->setObjectName(QStringLiteral("foldersTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont title = m_title->font();
    title.setPixelSize(14);
    title.setBold(true);
    m_title->setFont(title);
    m_title->setVisible(m_options.showFolderTitle);
    layout->addWidget(m_title);
    layout->addWidget(m_gridArea);
    // Constructing the layout with a parent widget installs it there. m_gridArea owns it, and
    // rebuild reaches it through layout().
    new CardGridLayout(m_gridArea);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The model is optional: without one the grid holds the create card alone and is not rebuilt
    // by a signal.
    if (m_options.foldersVM)
        connect(m_options.foldersVM, &FoldersViewModel::foldersChanged, this, &FolderCardView::rebuild);
    rebuild();
}

// n columns need n * 244 plus n - 1 gaps, which is the same as width + gap >= n * (244 + gap);
// that is why the spacing is added on both sides of the division. A width of 488 plus one gap
// gives two columns of 244. One of 484 gives a single column, capped at 480.
std::pair<int, int> FolderCardView::columnsFor(int width)
{
    const int columns = std::max(1, (width + columnSpacing) / (minimumColumnWidth + columnSpacing));
    const int columnWidth = std::min(maximumColumnWidth, (width - (columns - 1) * columnSpacing) / columns);
    return {columns, std::max(0, columnWidth)};
}

int FolderCardView::heightForWidth(int width) const
{
    return layout()->heightForWidth(width);
}

QSize FolderCardView::sizeHint() const
{
    return layout()->sizeHint();
}

// Rebuilds the grid from the model's current list: it drops the old cells, makes a card for each
// folder not excluded and puts the create card last. It also runs at each foldersChanged, so
// pointers to cards must not be kept across a model change.
void FolderCardView::rebuild()
{
    for (QWidget *cell : m_cells) {
        cell->hide();
        // Deletion is deferred because a rebuild can be set off from a card's own signal, while
        // code of that card is still running. Hiding it first takes it off the screen at once.
        cell->deleteLater();
    }
    m_cells.clear();
    // takeAt hands over the layout item, which has to be deleted here. That does not delete the
    // widget, which deleteLater above takes care of.
    while (QLayoutItem *item = m_gridArea->layout()->takeAt(0))
        delete item;
    const QList<Authorized::Folder> folders = m_options.foldersVM ? m_options.foldersVM->folders()
                                                                  : QList<Authorized::Folder>();
    // The count is of every folder, the excluded ones too.
    m_title->setText(murvane::localized(QStringLiteral("folders.folders")).arg(QString::number(folders.size())));
    for (const Authorized::Folder &folder : folders) {
        if (m_options.excludedFolderIds.contains(folder.id))
            continue;
        auto *card = new FolderCard(folder, m_gridArea);
        const QString id = folder.id;
        connect(card, &QAbstractButton::clicked, this, [this, id] {
            if (m_options.selectedFolder)
                m_options.selectedFolder(id);
        });
        // The folder is captured by value, so the handler works with the data this card was built
        // from, even after the model's list has changed.
        connect(card, &FolderCard::renameRequested, this, [this, folder] { openRenameSheet(folder); });
        connect(card, &FolderCard::deleteRequested, this, [this, folder] { deleteFolder(folder); });
        card->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(card, &QWidget::customContextMenuRequested, this, [card](const QPoint &at) {
            QMenu menu(card);
            // The entries trigger the card's own click and signals, so they end in the same
            // handlers as a press on the card or its menu button.
            connect(menu.addAction(murvane::localized(QStringLiteral("app.action.open"))), &QAction::triggered, card,
                    &QAbstractButton::click);
            menu.addSeparator();
            connect(menu.addAction(murvane::localized(QStringLiteral("app.action.rename"))), &QAction::triggered, card,
                    &FolderCard::renameRequested);
            menu.addSeparator();
            connect(menu.addAction(murvane::localized(QStringLiteral("folders.delete.folder"))), &QAction::triggered,
                    card, &FolderCard::deleteRequested);
            menu.exec(card->mapToGlobal(at));
        });
        m_gridArea->layout()->addWidget(card);
        m_cells.append(card);
    }
    // Added whatever the list holds, so a folder can still be created when there are none or all
    // of them are excluded.
    auto *add = new AddFolderCard(m_gridArea);
    connect(add, &QAbstractButton::clicked, this, &FolderCardView::openCreateSheet);
    m_gridArea->layout()->addWidget(add);
    m_cells.append(add);
}

void FolderCardView::openCreateSheet()
{
    // Without a folder the sheet opens for creating; with one, for renaming that folder.
    openSheet(std::nullopt);
}

void FolderCardView::openRenameSheet(const Authorized::Folder &folder)
{
    openSheet(folder);
}

void FolderCardView::deleteFolder(const Authorized::Folder &folder)
{
    // No card is removed here. The grid changes when the model emits foldersChanged.
    if (m_options.foldersVM)
        m_options.foldersVM->deleteFolder(folder.id, true, {});
}

void FolderCardView::closeSheet()
{
    if (!m_sheet)
        return;
    if (m_sheetWindow) {
        m_sheetWindow->close();
        // This also runs from the sheet's own callbacks, so the window and the sheet inside it
        // must outlive the current call.
        m_sheetWindow->deleteLater();
    }
    // Clearing the pointer makes a second call return at once, for instance when onClose follows a
    // finished creation.
    m_sheet = nullptr;
}

void FolderCardView::openSheet(std::optional<Authorized::Folder> renaming)
{
    // An open sheet is closed first, so the view has at most one at a time.
    closeSheet();
    FoldersViewModel *folders = m_options.foldersVM;
    AddFolderSheet::Options sheet;
    sheet.mode.renaming = std::move(renaming);
    sheet.onCreate = [this, folders](const QString &name, const std::optional<QString> &description) {
        if (folders)
            folders->createFolder(name, description, {});
        closeSheet();
    };
    sheet.onRename = [this, folders](const QString &name, const std::optional<QString> &description) {
        // The folder id is kept on the sheet, so the sheet must still be there when the rename
        // arrives, and the id is read before closeSheet clears m_sheet.
        if (!m_sheet || !folders)
            return;
        // The folder the sheet was opened for, whatever happened to the list meanwhile.
        const QString id = m_sheet->property("folderId").toString();
        if (id.isEmpty())
            return;
        // A missing description is passed on as an empty string here, while creating passes the
        // empty optional itself.
        folders->updateFolder(id, name, description.value_or(QString()));
        closeSheet();
    };
    sheet.onClose = [this] { closeSheet(); };
    sheet.isCreating = [folders] { return folders && folders->isCreatingFolder(); };
    // Read before the options are moved into the sheet below. In create mode it is empty, which is
    // what makes onRename return without doing anything.
    const QString id = sheet.mode.renaming ? sheet.mode.renaming->id : QString();
    m_sheet = new AddFolderSheet(std::move(sheet));
    m_sheet->setProperty("folderId", id);
    // Owned by the top-level window, so the sheet blocks and is centred over that whole window and
    // not just this view.
    auto *presented = new FolderSheetWindow(m_sheet, window());
    m_sheetWindow = presented;
    presented->present();
}

// ---- Sheet ---------------------------------------------------------------------------------------

FolderGridView::FolderGridView(FoldersViewModel *foldersModel, std::function<void(const QString &)> selectedFolder,
                               QSet<QString> excludedFolderIds, QWidget *parent)
    : QWidget(parent)
    , m_foldersModel(foldersModel)
    , m_scroll(new QScrollArea(this))
    , m_cards(new FolderCardView({.foldersVM = foldersModel,
                                  .showFolderTitle = true,
                                  .selectedFolder = std::move(selectedFolder),
                                  .excludedFolderIds = std::move(excludedFolderIds)}))
    , m_close(new QToolButton(this))
{
    // Leaves the corners outside the rounded card that paintEvent draws see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumWidth(520);
    std::optional<int> visible;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        visible = screen->availableGeometry().height();
    setMaximumHeight(maximumHeightFor(visible));

    // The grid, inset by 20 on every side and 28 more on the trailing side, in a vertical scroller.
    auto *inset = new QWidget;
    auto *insetLayout = new QVBoxLayout(inset);
    insetLayout->setContentsMargins(20, 20, 48, 20);
    // m_cards was created without a parent. Adding it to this layout gives it to the inset, and
    // setWidget below gives the inset to the scroll area.
    insetLayout->addWidget(m_cards);
    // Takes up the spare height when the scroller is taller than the cards, so the grid stays at
    // the top.
    insetLayout->addStretch();
    // setWidget turns the widget's autoFillBackground on, so switching it off only works after
    // this call.
    m_scroll->setWidget(inset);
    // The sheet's own card shows through (the scroll area would fill the grid's background).
    inset->setAutoFillBackground(false);
    // The inset follows the viewport's width, which is what lets the number of columns change with
    // the sheet.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    // The close button over the top trailing corner: 28 by 28, 20 from the top and trailing edges.
    m_close->setText(QStringLiteral("✕"));
    m_close->setAccessibleName(tr("Close"));
    m_close->setAutoRaise(true);
    m_close->setFixedSize(28, 28);
    QFont symbol = m_close->font();
    symbol.setPixelSize(18);
    m_close->setFont(symbol);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, &FolderGridView::dismissRequested);
}

int FolderGridView::maximumHeightFor(std::optional<int> visibleScreenHeight)
{
    if (!visibleScreenHeight)
        return 560;
    // Leaves 160 points of the screen free within fixed bounds: a height of 768 gives 608, 900 is
    // capped at 680 and 480 is raised to 360. With no screen known the result is 560.
    return std::clamp(*visibleScreenHeight - 160, 360, 680);
}

QAbstractButton *FolderGridView::closeButton() const
{
    return m_close;
}

void FolderGridView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeCloseButton();
    applyColors();
    // Asked for at each showing. Cards already known are visible meanwhile, and a changed list
    // arrives through foldersChanged, so the callback has nothing to do.
    if (m_foldersModel)
        m_foldersModel->fetchFolders(false, [] {});
}

void FolderGridView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCloseButton();
}

void FolderGridView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // applyColors sets the palette of the close button and not of this widget, so it does not lead
    // back here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColors();
}

void FolderGridView::placeCloseButton()
{
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Left to right, a sheet 520 wide puts the button at 520 - 20 - 28 = 472, just where the
    // inset's trailing margin of 48 begins, so it does not cover the cards.
    m_close->move(rightToLeft ? 20 : width() - 20 - m_close->width(), 20);
    // Keeps the button above the scroll area, which fills the whole sheet and would otherwise be
    // able to cover it.
    m_close->raise();
}

void FolderGridView::applyColors()
{
    QPalette symbol = m_close->palette();
    symbol.setColor(QPalette::ButtonText, folderGridColor(ColorToken::textMuted));
    m_close->setPalette(symbol);
    update();
}

void FolderGridView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(folderGridColor(ColorToken::bg));
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
}

} // namespace murvane::Recordings
