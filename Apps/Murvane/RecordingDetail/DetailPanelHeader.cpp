#include "Murvane/RecordingDetail/DetailPanelHeader.h"

#include "Murvane/RecordingDetail/AudioBar.h"
#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/Recordings/AnalysisUIModel.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneUI/FontStore.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace murvane::RecordingDetail {

namespace DetailPanelHeaderFile {

const QColor kStarYellow = QColor::fromRgbF(0.984f, 0.749f, 0.141f);
const QColor kProcessingYellow = QColor(0xF5, 0xB7, 0x00);

// A button that paints one symbol, tinted by a token or a fixed colour.
class HeaderSymbolButton final : public QToolButton
{
public:
    HeaderSymbolButton(QString symbol, QSize size, int side, std::function<QColor()> tint, QWidget *parent)
        : QToolButton(parent)
        , m_symbol(std::move(symbol))
        , m_side(side)
        , m_tint(std::move(tint))
    {
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
    }
    const QString &symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(QPointF(0, 0), QSizeF(m_side, m_side));
        Symbols::draw(painter, m_symbol, box.translated(QRectF(rect()).center() - box.center()), m_tint());
    }

private:
    QString m_symbol;
    int m_side;
    std::function<QColor()> m_tint;
};

// The rounded box the audio slot's rows sit in.
class RowBox final : public QWidget
{
public:
    explicit RowBox(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, paletteColor(ColorToken::surfaceSecondary));
        painter.setPen(QPen(paletteColor(ColorToken::borderSubtle), 1));
        painter.drawPath(path);
    }
};

// A tag chip (plain text); the delete badge shows while the pointer is over it.
class TagChip final : public QWidget
{
public:
    TagChip(const QString &tag, std::function<void()> onDelete, QWidget *parent)
        : QWidget(parent)
        , m_tag(tag)
        , m_onDelete(std::move(onDelete))
    {
        setObjectName(QStringLiteral("tagChip"));
        setFont(appFont(12, QFont::Medium));
        setToolTip(tag.toHtmlEscaped());
        const int width = QFontMetrics(font()).horizontalAdvance(tag) + 20;
        setFixedSize(width + 6, 28);
        setAttribute(Qt::WA_Hover);
    }
    const QString &tag() const { return m_tag; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF chip(0, 6, width() - 6, 22);
        QPainterPath path;
        path.addRoundedRect(chip, 11, 11);
        painter.fillPath(path, paletteColor(ColorToken::surfaceSecondary));
        painter.setPen(paletteColor(ColorToken::textMuted));
        painter.drawText(chip, Qt::AlignCenter, m_tag);
        if (underMouse()) {
            const QRectF badge(width() - 12, 0, 12, 12);
            painter.setPen(Qt::NoPen);
            painter.setBrush(paletteColor(ColorToken::bg));
            painter.drawEllipse(badge);
            Symbols::draw(painter, QStringLiteral("xmark.circle.fill"), badge, paletteColor(ColorToken::textTertiary));
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (underMouse() && QRectF(width() - 14, 0, 14, 14).contains(event->position()) && m_onDelete)
            m_onDelete();
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString m_tag;
    std::function<void()> m_onDelete;
};

// The separator dot of the metadata line.
class Dot final : public QWidget
{
public:
    explicit Dot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(2, 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(paletteColor(ColorToken::text, 0.28));
        painter.drawEllipse(QRectF(rect()));
    }
};

QHBoxLayout *row(QWidget *owner, int spacing)
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace DetailPanelHeaderFile

DetailPanelHeader::DetailPanelHeader(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_recording(m_options.recording)
{
    setObjectName(QStringLiteral("detailHeader"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 20, 24, 4);
    m_layout->setSpacing(0);
    if (MurvaneModelsUI::Recording *recording = m_recording) {
        for (auto signal : {&MurvaneModelsUI::Recording::titleChanged, &MurvaneModelsUI::Recording::starredChanged,
                            &MurvaneModelsUI::Recording::folderIdChanged, &MurvaneModelsUI::Recording::tagsChanged,
                            &MurvaneModelsUI::Recording::progressChanged, &MurvaneModelsUI::Recording::audioInfoChanged,
                            &MurvaneModelsUI::Recording::analysisChanged, &MurvaneModelsUI::Recording::eventChanged,
                            &MurvaneModelsUI::Recording::dateChanged, &MurvaneModelsUI::Recording::sourceChanged})
            connect(recording, signal, this, &DetailPanelHeader::refresh, Qt::QueuedConnection);
    }
    refresh();
}

void DetailPanelHeader::clearSlots()
{
    m_titleField = nullptr;
    m_titleLabel = nullptr;
    m_audioBar = nullptr;
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void DetailPanelHeader::refresh()
{
    clearSlots();
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return;
    if (recording->folderId() && !recording->folderId()->isEmpty()) {
        m_layout->addWidget(buildBreadcrumb());
        m_layout->addSpacing(8);
    }
    m_layout->addWidget(buildTitleRow());
    m_layout->addSpacing(8);
    m_layout->addWidget(buildMetadataLine());
    m_layout->addSpacing(12);
    m_layout->addWidget(buildTagRow());
    m_layout->addSpacing(16);
    m_layout->addWidget(buildAudioSlot());
    if (m_options.belongsToTeam && m_options.belongsToTeam())
        m_layout->addSpacing(12);
}

QWidget *DetailPanelHeader::buildBreadcrumb()
{
    using namespace DetailPanelHeaderFile;
    auto *crumb = new QWidget(this);
    crumb->setObjectName(QStringLiteral("breadcrumb"));
    auto *layout = row(crumb, 4);
    const QString folderId = *m_recording->folderId();
    std::optional<QString> name = m_options.folderName ? m_options.folderName(folderId) : std::nullopt;
    auto *folder = new QToolButton(crumb);
    folder->setObjectName(QStringLiteral("breadcrumbFolder"));
    // A tool button shows its text as is (no mnemonic markup beyond "&", doubled here).
    folder->setText(name.value_or(QStringLiteral("Folder")).replace(u'&', QStringLiteral("&&")));
    folder->setFont(appFont(11, QFont::Normal));
    folder->setAutoRaise(true);
    folder->setCursor(Qt::PointingHandCursor);
    folder->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; color: %1; }")
                                  .arg(paletteColor(ColorToken::textTertiary).name(QColor::HexArgb)));
    connect(folder, &QToolButton::clicked, this, [this, folderId] {
        if (m_options.openFolder)
            m_options.openFolder(folderId);
    });
    layout->addWidget(folder);
    auto *chevron = new HeaderSymbolButton(QStringLiteral("chevron.right"), QSize(8, 8), 8,
                                           [] { return paletteColor(ColorToken::text, 0.28); }, crumb);
    chevron->setEnabled(false);
    layout->addWidget(chevron);
    auto *title = new QLabel(crumb);
    title->setTextFormat(Qt::PlainText);
    title->setText(m_recording->title());
    title->setFont(appFont(11, QFont::Normal));
    QPalette p = title->palette();
    p.setColor(QPalette::WindowText, paletteColor(ColorToken::text, 0.28));
    title->setPalette(p);
    layout->addWidget(title);
    layout->addStretch(1);
    return crumb;
}

QWidget *DetailPanelHeader::buildTitleRow()
{
    using namespace DetailPanelHeaderFile;
    MurvaneModelsUI::Recording *recording = m_recording;
    auto *titleRow = new QWidget(this);
    titleRow->setObjectName(QStringLiteral("titleRow"));
    auto *layout = row(titleRow, 8);
    QFont titleFont = appFont(22, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    if (recording->isInProgress()) {
        auto *status = new QWidget(titleRow);
        status->setObjectName(QStringLiteral("processingStatus"));
        auto *statusRow = row(status, 8);
        auto *text = new QLabel(detailText(QStringLiteral("recording.status.processing")), status);
        text->setFont(titleFont);
        QPalette p = text->palette();
        p.setColor(QPalette::WindowText, kProcessingYellow);
        text->setPalette(p);
        statusRow->addWidget(text);
        auto *loading = new LoadingView({}, 4.0, kProcessingYellow, status);
        loading->setFixedSize(18, 18);
        statusRow->addWidget(loading);
        if (!beingRecordedNow()) {
            auto *percent = new QLabel(
                    QString::number(std::max(5, progressPercent(recording->progress(), true))) + u'%', status);
            percent->setObjectName(QStringLiteral("processingPercent"));
            percent->setFont(titleFont);
            percent->setPalette(p);
            statusRow->addWidget(percent);
        }
        layout->addWidget(status, 0, Qt::AlignTop);
    } else if (m_isEditing) {
        m_titleField = new QLineEdit(titleRow);
        m_titleField->setObjectName(QStringLiteral("titleField"));
        m_titleField->setPlaceholderText(detailText(QStringLiteral("recording.detail.recording_title")));
        m_titleField->setFont(titleFont);
        m_titleField->setFrame(false);
        m_titleField->setText(m_editedTitle);
        m_titleField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                                            .arg(paletteColor(ColorToken::text).name(QColor::HexArgb)));
        connect(m_titleField, &QLineEdit::textEdited, this, [this](const QString &text) { m_editedTitle = text; });
        connect(m_titleField, &QLineEdit::returnPressed, this, &DetailPanelHeader::commitEditing);
        m_titleField->installEventFilter(this);
        layout->addWidget(m_titleField, 1, Qt::AlignTop);
        m_titleField->setFocus();
    } else {
        m_titleLabel = new TokenLabel(recording->title(), ColorToken::text, titleFont, titleRow);
        m_titleLabel->setObjectName(QStringLiteral("title"));
        m_titleLabel->setWordWrap(true);
        m_titleLabel->setMaximumHeight(QFontMetrics(titleFont).lineSpacing() * 3 + 2);
        m_titleLabel->installEventFilter(this);
        layout->addWidget(m_titleLabel, 1, Qt::AlignTop);
    }
    layout->addSpacing(12);
    layout->addStretch(0);

    auto *debug = new HeaderSymbolButton(QStringLiteral("ant"), QSize(28, 28), 13,
                                         [] { return paletteColor(ColorToken::textTertiary); }, titleRow);
    debug->setObjectName(QStringLiteral("debugButton"));
    connect(debug, &QToolButton::clicked, this, [this] {
        if (m_recording && m_options.copyIdentifier)
            m_options.copyIdentifier(m_recording->id());
    });
    layout->addWidget(debug, 0, Qt::AlignTop);

    const bool starred = recording->starred();
    auto *star = new HeaderSymbolButton(starred ? QStringLiteral("star.fill") : QStringLiteral("star"), QSize(32, 28),
                                        14,
                                        [starred] { return starred ? kStarYellow : paletteColor(ColorToken::textMuted); },
                                        titleRow);
    star->setObjectName(QStringLiteral("starButton"));
    connect(star, &QToolButton::clicked, this, &DetailPanelHeader::toggleStarred);
    layout->addWidget(star, 0, Qt::AlignTop);

    auto *more = new HeaderSymbolButton(QStringLiteral("ellipsis"), QSize(32, 28), 14,
                                        [] { return paletteColor(ColorToken::textMuted); }, titleRow);
    more->setObjectName(QStringLiteral("moreButton"));
    connect(more, &QToolButton::clicked, this, [this, more] {
        QMenu *menu = buildMoreMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    layout->addWidget(more, 0, Qt::AlignTop);
    return titleRow;
}

QWidget *DetailPanelHeader::buildMetadataLine()
{
    using namespace DetailPanelHeaderFile;
    MurvaneModelsUI::Recording *recording = m_recording;
    auto *line = new QWidget(this);
    line->setObjectName(QStringLiteral("metadataLine"));
    auto *layout = row(line, 8);
    const QList<MetadataItem> items
            = metadataLine(recording->date(), recording->durationRepresentable(), recording->event(), recording->source());
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            layout->addWidget(new Dot(line), 0, Qt::AlignVCenter);
        const MetadataItem &item = items[i];
        if (!item.symbol.isEmpty()) {
            auto *badge = new QWidget(line);
            auto *badgeRow = row(badge, 3);
            auto *symbol = new HeaderSymbolButton(item.symbol, QSize(10, 10), 9,
                                                  [] { return paletteColor(ColorToken::textTertiary); }, badge);
            symbol->setEnabled(false);
            badgeRow->addWidget(symbol);
            badgeRow->addWidget(new TokenLabel(item.text, ColorToken::textTertiary, appFont(12, QFont::Normal), badge));
            layout->addWidget(badge);
        } else {
            layout->addWidget(new TokenLabel(item.text, ColorToken::textTertiary, appFont(12, QFont::Normal), line));
        }
    }
    layout->addStretch(1);
    return line;
}

QWidget *DetailPanelHeader::buildTagRow()
{
    using namespace DetailPanelHeaderFile;
    auto *tags = new QWidget(this);
    tags->setObjectName(QStringLiteral("tagRow"));
    auto *layout = row(tags, 6);
    if (const auto &list = m_recording->tags()) {
        for (const QString &tag : *list)
            layout->addWidget(new TagChip(tag, {}, tags));
    }
    layout->addStretch(1);
    tags->setMinimumHeight(28);
    return tags;
}

QWidget *DetailPanelHeader::buildAudioSlot()
{
    using namespace DetailPanelHeaderFile;
    MurvaneModelsUI::Recording *recording = m_recording;
    auto *box = new RowBox(this);
    auto *layout = row(box, 8);
    const AudioSlot slot = audioSlot();
    switch (slot) {
    case AudioSlot::preparing: {
        box->setObjectName(QStringLiteral("audioPreparing"));
        layout->setContentsMargins(12, 8, 12, 8);
        auto *busy = new QProgressBar(box);
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(16, 16);
        layout->addWidget(busy);
        layout->addWidget(new TokenLabel(detailText(QStringLiteral("recording.detail.audio.preparing")),
                                         ColorToken::textTertiary, appFont(12, QFont::Normal), box));
        layout->addStretch(1);
        break;
    }
    case AudioSlot::player: {
        box->setObjectName(QStringLiteral("audioPlayerRow"));
        layout->setContentsMargins(12, 6, 12, 6);
        layout->setSpacing(10);
        std::optional<QUrl> link;
        if (recording->audioInfo())
            link = recording->audioInfo()->link;
        m_audioBar = new AudioBar({.player = m_options.player,
                                   .recordingId = recording->id(),
                                   .recordingDuration = recording->duration(),
                                   .audioLink = link,
                                   .download = m_options.downloadAudio},
                                  box);
        layout->addWidget(m_audioBar, 1);
        break;
    }
    case AudioSlot::unavailable: {
        box->setObjectName(QStringLiteral("audioUnavailable"));
        layout->setContentsMargins(12, 8, 12, 8);
        auto *symbol = new HeaderSymbolButton(QStringLiteral("waveform.slash"), QSize(14, 14), 12,
                                              [] { return paletteColor(ColorToken::textTertiary); }, box);
        symbol->setEnabled(false);
        layout->addWidget(symbol);
        layout->addWidget(new TokenLabel(detailText(recording->audioUnavailableMessageKey()), ColorToken::textTertiary,
                                         appFont(12, QFont::Normal), box));
        layout->addStretch(1);
        break;
    }
    }
    return box;
}

bool DetailPanelHeader::beingRecordedNow() const
{
    return m_recording && m_options.sessions && isBeingRecordedNow(m_options.sessions(), m_recording->id());
}

bool DetailPanelHeader::isAudioPreparing() const
{
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return false;
    return RecordingDetail::isAudioPreparing(recording->progress(),
                                             recording->isServerAudioAvailable() || recording->hasDurableAudioCopy(),
                                             recording->analysis() != nullptr);
}

AudioSlot DetailPanelHeader::audioSlot() const
{
    MurvaneModelsUI::Recording *recording = m_recording;
    const bool hasAudio = recording && (recording->isServerAudioAvailable() || recording->hasDurableAudioCopy());
    return RecordingDetail::audioSlot(beingRecordedNow(), hasAudio, isAudioPreparing());
}

void DetailPanelHeader::startEditing()
{
    if (!m_recording)
        return;
    m_editedTitle = m_recording->title();
    m_isEditing = true;
    refresh();
}

void DetailPanelHeader::commitEditing()
{
    if (!m_isEditing || !m_recording)
        return;
    if (m_titleField)
        m_editedTitle = m_titleField->text();
    const std::optional<QString> title = titleToCommit(m_editedTitle);
    m_isEditing = false;
    if (title && m_options.updateTitle)
        m_options.updateTitle(m_recording->id(), *title);
    refresh();
}

void DetailPanelHeader::cancelEditing()
{
    if (!m_isEditing)
        return;
    m_isEditing = false;
    refresh();
}

void DetailPanelHeader::toggleStarred()
{
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return;
    const bool starred = !recording->starred();
    recording->setStarred(starred);
    if (m_options.toggleStar)
        m_options.toggleStar(recording->id(), starred);
}

QStringList DetailPanelHeader::moreMenuRows() const
{
    QStringList rows;
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return rows;
    const bool live = beingRecordedNow();
    if (!live && !recording->isInProgress())
        rows << QStringLiteral("recording.menu.edit_title");
    rows << QStringLiteral("recording.menu.move_to_folder");
    if (!live)
        rows << (recording->starred() ? QStringLiteral("recording.menu.unstar") : QStringLiteral("recording.menu.star"));
    if (m_options.onDelete && !live)
        rows << QStringLiteral("app.action.delete");
    return rows;
}

QMenu *DetailPanelHeader::buildMoreMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("moreMenu"));
    menu->setMinimumWidth(180);
    for (const QString &key : moreMenuRows()) {
        if (key == QStringLiteral("app.action.delete"))
            menu->addSeparator();
        QAction *action = menu->addAction(detailText(key).replace(u'&', QStringLiteral("&&")));
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, key] {
            if (key == QStringLiteral("recording.menu.edit_title"))
                startEditing();
            else if (key == QStringLiteral("recording.menu.move_to_folder")) {
                if (m_options.onMoveToFolder)
                    m_options.onMoveToFolder();
            } else if (key == QStringLiteral("app.action.delete")) {
                if (m_options.onDelete)
                    m_options.onDelete();
            } else {
                toggleStarred();
            }
        });
    }
    return menu;
}

bool DetailPanelHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_titleLabel && event->type() == QEvent::MouseButtonDblClick) {
        startEditing();
        return true;
    }
    if (watched == m_titleField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancelEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DetailPanelHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
}

} // namespace murvane::RecordingDetail
