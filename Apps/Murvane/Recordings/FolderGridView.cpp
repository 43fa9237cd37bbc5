// The folder picker sheet and its card grid.
#include "Murvane/Recordings/FolderGridView.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Recordings/FolderNameSheet.h"

#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QEnterEvent>
#include <QEvent>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace murvane::Recordings {

namespace {

constexpr int kFolderGridColumns = 3;
constexpr int kFolderCardWidth = 148;
constexpr int kFolderCardHeight = 112;

QColor folderGridColor(ColorToken token)
{
    return PaletteResolver::resolve(token, Theme::isDark());
}

} // namespace

// ---- Card ----------------------------------------------------------------------------------------

FolderCard::FolderCard(Authorized::Folder folder, bool showTitle, QWidget *parent)
    : QAbstractButton(parent)
    , m_folder(std::move(folder))
    , m_showTitle(showTitle)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_folder.name);
    // The name is the user's text: shown as it is, never read as markup.
    setToolTip(QStringLiteral("<qt>") + m_folder.name.toHtmlEscaped() + QStringLiteral("</qt>"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FolderCard::sizeHint() const
{
    return {kFolderCardWidth, kFolderCardHeight};
}

void FolderCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FolderCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FolderCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(folderGridColor(ColorToken::borderSubtle), 1));
    painter.setBrush(folderGridColor(m_hovered || isDown() ? ColorToken::surfaceHover : ColorToken::surface));
    painter.drawRoundedRect(card, 12, 12);

    // The folder's own icon (an emoji), else a drawn folder in the folder's colour.
    const QRectF iconRect(14, 14, 32, 32);
    if (m_folder.icon && !m_folder.icon->trimmed().isEmpty()) {
        QFont emoji = font();
        emoji.setPixelSize(24);
        painter.setFont(emoji);
        painter.setPen(folderGridColor(ColorToken::text));
        painter.drawText(iconRect, Qt::AlignCenter, m_folder.icon->trimmed());
    } else {
        QColor tint(m_folder.color.value_or(QString()));
        if (!tint.isValid())
            tint = folderGridColor(ColorToken::accent);
        QPainterPath shape;
        shape.moveTo(iconRect.left() + 2, iconRect.top() + 8);
        shape.lineTo(iconRect.left() + 12, iconRect.top() + 8);
        shape.lineTo(iconRect.left() + 15, iconRect.top() + 11);
        shape.lineTo(iconRect.right() - 2, iconRect.top() + 11);
        shape.lineTo(iconRect.right() - 2, iconRect.bottom() - 4);
        shape.lineTo(iconRect.left() + 2, iconRect.bottom() - 4);
        shape.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawPath(shape);
    }

    if (!m_showTitle)
        return;
    // Names come from the user or the backend: drawn as plain text, elided to the card.
    const QRectF textRect(14, 56, width() - 28, 22);
    QFont title = font();
    title.setPixelSize(13);
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(folderGridColor(ColorToken::text));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(title).elidedText(m_folder.name, Qt::ElideRight, int(textRect.width())));
    if (m_folder.recordingCount) {
        QFont detail = font();
        detail.setPixelSize(11);
        painter.setFont(detail);
        painter.setPen(folderGridColor(ColorToken::textMuted));
        const qint64 count = *m_folder.recordingCount;
        painter.drawText(QRectF(14, 78, width() - 28, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         count == 1 ? tr("1 note") : tr("%1 notes").arg(count));
    }
}

// ---- Card grid -----------------------------------------------------------------------------------

FolderCardView::FolderCardView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(12);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (m_options.foldersVM)
        connect(m_options.foldersVM, &FoldersViewModel::foldersChanged, this, &FolderCardView::rebuild);
    rebuild();
}

QList<FolderCard *> FolderCardView::cards() const
{
    QList<FolderCard *> shown;
    for (int i = 0; i < m_grid->count(); ++i) {
        if (auto *card = qobject_cast<FolderCard *>(m_grid->itemAt(i)->widget()))
            shown.append(card);
    }
    return shown;
}

void FolderCardView::rebuild()
{
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_addCard = nullptr;
    if (!m_options.foldersVM)
        return;
    int index = 0;
    for (const Authorized::Folder &folder : m_options.foldersVM->folders()) {
        if (m_options.excludedFolderIds.contains(folder.id))
            continue;
        auto *card = new FolderCard(folder, m_options.showFolderTitle, this);
        const QString id = folder.id;
        connect(card, &QAbstractButton::clicked, this, [this, id] {
            if (m_options.selectedFolder)
                m_options.selectedFolder(id);
        });
        card->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(card, &QWidget::customContextMenuRequested, this, [this, card](const QPoint &at) {
            QMenu menu(card);
            connect(menu.addAction(murvane::localized(QStringLiteral("app.action.open"))), &QAction::triggered, card,
                    &QAbstractButton::click);
            menu.addSeparator();
            const Authorized::Folder folder = card->folder();
            connect(menu.addAction(murvane::localized(QStringLiteral("app.action.rename"))), &QAction::triggered, this,
                    [this, folder] { openRenameSheet(folder); });
            menu.addSeparator();
            connect(menu.addAction(murvane::localized(QStringLiteral("folders.delete.folder"))), &QAction::triggered, this,
                    [this, folder] { deleteFolder(folder); });
            menu.exec(card->mapToGlobal(at));
        });
        m_grid->addWidget(card, index / kFolderGridColumns, index % kFolderGridColumns);
        ++index;
    }
    auto *add = new QPushButton(QStringLiteral("+  ") + murvane::localized(QStringLiteral("folders.add.new.folder")), this);
    add->setFixedSize(102, 66);
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QPushButton::clicked, this, &FolderCardView::openCreateSheet);
    m_addCard = add;
    m_grid->addWidget(add, index / kFolderGridColumns, index % kFolderGridColumns);
}

void FolderCardView::openCreateSheet()
{
    openSheet(std::nullopt);
}

void FolderCardView::openRenameSheet(const Authorized::Folder &folder)
{
    openSheet(folder);
}

void FolderCardView::deleteFolder(const Authorized::Folder &folder)
{
    if (m_options.foldersVM)
        m_options.foldersVM->deleteFolder(folder.id, true, {});
}

void FolderCardView::closeSheet()
{
    if (!m_sheet)
        return;
    m_sheet->close();
    m_sheet->deleteLater();
    m_sheet = nullptr;
}

void FolderCardView::openSheet(std::optional<Authorized::Folder> renaming)
{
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
        if (!m_sheet || !folders)
            return;
        // The folder the sheet was opened for, whatever happened to the list meanwhile.
        const QString id = m_sheet->property("folderId").toString();
        if (id.isEmpty())
            return;
        folders->updateFolder(id, name, description.value_or(QString()));
        closeSheet();
    };
    sheet.onClose = [this] { closeSheet(); };
    sheet.isCreating = [folders] { return folders && folders->isCreatingFolder(); };
    const QString id = sheet.mode.renaming ? sheet.mode.renaming->id : QString();
    m_sheet = new AddFolderSheet(std::move(sheet), window());
    m_sheet->setProperty("folderId", id);
    m_sheet->setWindowFlag(Qt::Dialog);
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->show();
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
    insetLayout->addWidget(m_cards);
    insetLayout->addStretch();
    m_scroll->setWidget(inset);
    // The sheet's own card shows through (the scroll area would fill the grid's background).
    inset->setAutoFillBackground(false);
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
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColors();
}

void FolderGridView::placeCloseButton()
{
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    m_close->move(rightToLeft ? 20 : width() - 20 - m_close->width(), 20);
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
