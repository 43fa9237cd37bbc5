// The engine list and the model rows of the transcription section.
#include "Murvane/Settings/SettingsModelRows.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Settings/SettingsSection.h"
#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneRecording/TranscriberDefaults.h"
#include "MurvaneTranscription/ClientTranscriptionEngine.h"
#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvane::Settings {

namespace SettingsModelRowsParts {

// The side of a small symbol button's target (a delete's 11 pt trash), whatever its symbol's size.
constexpr int deleteTargetSide = 24;

// The colour goes into the label's own copy of the palette as WindowText, the role a QLabel draws
// its text with, so the other palette roles stay as they were. Callers that need the colour to
// change later set the same role again.
QLabel *tinted(const QString &text, double size, QFont::Weight weight, const QColor &color)
{
    QLabel *label = settingsLabel(text, size, weight);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The label is two pixels larger than the image each way, so a 14 px symbol sits centred in a 16
// px square and two symbols of the same side can replace each other without moving the text beside
// them.
QLabel *symbol(const QString &name, int side, const QColor &color)
{
    auto *label = new QLabel;
    label->setPixmap(QPixmap::fromImage(Symbols::image(name, side, color)));
    label->setFixedSize(side + 2, side + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A plain button (no chrome) in the accent colour, with an optional leading symbol.
QPushButton *plainButton(const QString &title, double size, const std::optional<QString> &icon = std::nullopt)
{
    auto *button = new QPushButton(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    setAppFont(button, size, QFont::Normal);
    // The accent is used twice, for the title through the style sheet and for the icon through the
    // rendered image, so both must be made from this one value to match.
    const QColor accent = paletteColor(ColorToken::accent);
    // HexArgb writes the colour as #AARRGGBB, which keeps its alpha; the shorter #RRGGBB form
    // would drop it.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; }")
                                  .arg(accent.name(QColor::HexArgb)));
    if (icon) {
        button->setIcon(QIcon(QPixmap::fromImage(Symbols::image(*icon, 12, accent))));
        // The icon size equals the side the image was rendered at, so Qt has no larger default
        // size to fit it into.
        button->setIconSize({12, 12});
    }
    return button;
}

// Serves both the Whisper rows and the speech model row. The widget shows one fixed moment and has
// no way to be updated: each progress change needs a new one, which the owners get by redrawing.
QWidget *downloadProgress(double progress)
{
    auto *area = new QWidget;
    auto *line = new QHBoxLayout(area);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *bar = new QProgressBar;
    bar->setRange(0, 1000);
    // The bar counts in thousandths and the text in whole percents, both cut downwards: 0.375 sets
    // the bar to 375 and the text to 37%. The clamp keeps values outside 0 to 1 from reaching
    // setValue, which ignores numbers beyond the range.
    bar->setValue(int(std::clamp(progress, 0.0, 1.0) * 1000));
    bar->setTextVisible(false);
    bar->setFixedSize(80, 6);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, paletteColor(ColorToken::accent));
    bar->setPalette(palette);
    line->addWidget(bar);
    QLabel *percent = tinted(downloadPercentText(progress), 11, QFont::Normal, paletteColor(ColorToken::textMuted));
    // A fixed width keeps the bar in place while the text grows from one digit to three. With the
    // 80 px bar and the 8 px gap the whole takes 120 px, which has to fit the fixed trailing
    // widths of the rows (140 and 160).
    percent->setFixedWidth(32);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    percent->setObjectName(QStringLiteral("settingsDownloadPercent"));
    line->addWidget(percent);
    return area;
}

// The warning, the retry button and up to three lines of the message, trailing-aligned.
QWidget *failureArea(const QString &message, std::function<void()> retry, QAbstractButton **button)
{
    auto *area = new QWidget;
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    top->addStretch(1);
    top->addWidget(symbol(QStringLiteral("exclamationmark.triangle"), 11, Color::Murvane::red()));
    QPushButton *retryButton = plainButton(localizedKey("app.action.retry"), 11);
    // The button is also the connection's context, so the callback is dropped together with the
    // button. The callback may lead to this area being replaced, which is why replaced widgets go
    // through retire() and are not deleted on the spot.
    QObject::connect(retryButton, &QPushButton::clicked, retryButton, std::move(retry));
    top->addWidget(retryButton);
    column->addLayout(top);
    QLabel *text = tinted(message, 10, QFont::Normal, paletteColor(ColorToken::textMuted));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Word wrap alone would let a long message stretch the row, so the height stops at three lines
    // and the rest is cut off. The measure uses the label's own font, so it has to come after
    // tinted() has set it.
    text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * 3);
    text->setObjectName(QStringLiteral("settingsFailureMessage"));
    column->addWidget(text);
    if (button)
        *button = retryButton;
    return area;
}

// The engine list's mark: a ring, with a dot inside when chosen (the desktop's icon themes have no
// such symbol).
class RadioMark : public QWidget
{
public:
    // The mark never changes after construction; a new selection or colour means a new mark, which
    // the picker makes by rebuilding its rows.
    RadioMark(bool selected, QColor color)
        : m_selected(selected)
        , m_color(std::move(color))
    {
        // The ring spans 1.5 to 14.5 across and 3.5 to 16.5 down, and half of its 1.4 pen adds 0.7
        // on each side, so the drawing ends at 15.2 and 17.2, inside 16 by 18. A wider pen or ring
        // needs a larger size here, or the edge is clipped.
        setFixedSize(16, 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF ring(1.5, 3.5, 13, 13);
        painter.setPen(QPen(m_color, 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_color);
            // Taking 3.5 off each side of the 13 px ring leaves a 6 px dot around the same centre,
            // (8, 10).
            painter.drawEllipse(ring.adjusted(3.5, 3.5, -3.5, -3.5));
        }
    }

private:
    bool m_selected;
    QColor m_color;
};

// Two frames are needed because a background fills the whole frame it is set on: the inner one is
// the one pixel line, and the outer one holds the margins that shorten it at either end. The outer
// one is also a single widget, which clearLayout() can retire like a row.
QFrame *indentedDivider(int leading, int trailing)
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(paletteColor(ColorToken::borderSubtle).name(QColor::HexArgb)));
    line->setContentsMargins(0, 0, 0, 0);
    auto *holder = new QFrame;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(leading, 0, trailing, 0);
    layout->addWidget(line);
    return holder;
}

// Downloads only when a fresh status says the model is not installed; after any other status, such
// as installed, downloading or not supported, it ends without doing more. The pointer is taken by
// value so that it lives in the coroutine's frame, not in the caller's, which may be gone before
// the task resumes.
QCoro::Task<void> checkAndInstallModel(QPointer<SpeechAnalyzerModelManager> manager)
{
    if (!manager)
        co_return;
    co_await manager->refreshStatus();
    // The manager can be destroyed while the refresh is awaited, so the pointer is tested again
    // before it is used.
    if (manager && manager->status().kind == SpeechAnalyzerModelManager::ModelStatus::Kind::notInstalled)
        co_await manager->downloadModel();
}

// The direct way, for the Download button: that button is shown only when the status is already
// known to be notInstalled, so the status is not asked for again.
QCoro::Task<void> installModel(QPointer<SpeechAnalyzerModelManager> manager)
{
    if (manager)
        co_await manager->downloadModel();
}

} // namespace SettingsModelRowsParts

using namespace SettingsModelRowsParts;

void retire(QWidget *widget)
{
    // A click inside the widget may be what replaces it: it goes once that click has returned.
    widget->hide();
    // Leaving the parent at once matters as much as the later deletion: the old widget drops out
    // of its layout and is no longer found by findChild(), so a new row with the same object name
    // cannot be confused with it.
    widget->setParent(nullptr);
    widget->deleteLater();
}

// Items taken from a layout belong to the caller, hence the delete, while their widgets are
// retired separately. Only widgets added directly are handled: a nested layout would be deleted as
// an item and leave its widgets behind, so rows and dividers are put in as widgets.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            retire(widget);
        delete item;
    }
}

QString downloadPercentText(double progress)
{
    // The conversion cuts, it does not round: 0.999 gives 99%, so 100% appears only once the
    // progress has reached 1. Values below 0 give 0%.
    return QStringLiteral("%1%").arg(int(std::clamp(progress, 0.0, 1.0) * 100));
}

GroupedBox::GroupedBox(QWidget *parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout(this))
{
    // The box adds no margins or spacing of its own, so its users set what they need on rows(), as
    // the engine picker does.
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
}

void GroupedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The colour is looked up at each paint and not stored, so a repaint is enough to show the
    // current palette.
    painter.setBrush(paletteColor(ColorToken::textMuted, 0.05));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

ClickableRow::ClickableRow(std::function<void()> clicked, QWidget *parent)
    : QWidget(parent)
    , m_clicked(std::move(clicked))
{
    setCursor(Qt::PointingHandCursor);
}

void ClickableRow::mouseReleaseEvent(QMouseEvent *event)
{
    // As with a button, a press that is dragged off the row and released elsewhere does nothing,
    // which lets the person change their mind.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
    // The row is still used after the click callback has run, and that callback may have caused
    // the list to be rebuilt. This works because retire() only schedules the deletion; deleting
    // rows directly would leave this line with a destroyed object.
    QWidget::mouseReleaseEvent(event);
}

// An engine without a case gives an empty text, so its row shows a blank description line. Adding
// an engine to the selectable ones calls for a case here.
QString TranscriptionEnginePicker::description(ClientTranscriptionEngine engine)
{
    switch (engine) {
    case ClientTranscriptionEngine::whisperBase:
        return QStringLiteral("Private, runs offline. Wide language coverage with larger models.");
    case ClientTranscriptionEngine::appleSpeech:
        return QStringLiteral("On-device, fast. The languages of the installed speech models.");
    case ClientTranscriptionEngine::openai:
        return QStringLiteral("57 languages, reliable accuracy.");
    case ClientTranscriptionEngine::elevenlabs:
        return QStringLiteral("99 languages, highest accuracy.");
    case ClientTranscriptionEngine::mistral:
        return QStringLiteral("Fast. 9 languages.");
    default:
        return {};
    }
}

// Returns the provider whose key is still to be added, or nothing if the engine can be used,
// either because it needs no key or because the key is there. With keys {openai}, mistral returns
// mistral and openai returns nothing. An engine that needs a key but has no case here is treated
// as needing none.
std::optional<Authorized::IntegrationProvider>
TranscriptionEnginePicker::requiredKeyProvider(ClientTranscriptionEngine engine,
                                               const QSet<Authorized::IntegrationProvider> &keys)
{
    std::optional<Authorized::IntegrationProvider> provider;
    switch (engine) {
    case ClientTranscriptionEngine::openai: provider = Authorized::IntegrationProvider::openai; break;
    case ClientTranscriptionEngine::elevenlabs: provider = Authorized::IntegrationProvider::elevenlabs; break;
    case ClientTranscriptionEngine::mistral: provider = Authorized::IntegrationProvider::mistral; break;
    default: return std::nullopt;
    }
    if (keys.contains(*provider))
        return std::nullopt;
    return provider;
}

TranscriptionEnginePicker::TranscriptionEnginePicker(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(highlightBleed, 0, highlightBleed, 0);
    auto *box = new GroupedBox;
    box->rows()->setContentsMargins(0, 4, 0, 4);
    box->rows()->setSpacing(4);
    // Only the rows' layout is kept, since rebuild() empties and fills it again; the box around it
    // stays for the picker's life.
    m_list = box->rows();
    outer->addWidget(box);
    rebuild();
}

// A click on an engine only calls onSelect and does not move the mark; the mark moves when the
// owner answers with this call. An unchanged value returns early, so the rows are not replaced for
// nothing.
void TranscriptionEnginePicker::setSelection(ClientTranscriptionEngine selection)
{
    if (m_options.selection == selection)
        return;
    m_options.selection = selection;
    rebuild();
}

// Keys decide more than the look: each row fixes at build time whether its click selects the
// engine or asks for a key, so a changed set has to rebuild the rows.
void TranscriptionEnginePicker::setKeys(const QSet<Authorized::IntegrationProvider> &keys)
{
    if (m_options.keys == keys)
        return;
    m_options.keys = keys;
    rebuild();
}

void TranscriptionEnginePicker::rebuild()
{
    clearLayout(m_list);
    // The list holds plain pointers to rows that have just been retired, so it must be emptied
    // together with the layout.
    m_rows.clear();
    // The speech engine is the desktop's own (the installed speech models), offered on every system.
    const QList<ClientTranscriptionEngine> &list = ClientTranscriptionEngines::selectableCases();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const ClientTranscriptionEngine engine = list[i];
        const std::optional<Authorized::IntegrationProvider> missing = requiredKeyProvider(engine, m_options.keys);
        const bool selected = engine == m_options.selection;
        // The engine and the missing provider are captured by value, as both are locals of this
        // loop. A row with a missing key never selects its engine; its click asks for that
        // provider's key instead, and either callback may be unset.
        auto *row = new ClickableRow([this, engine, missing] {
            if (missing) {
                if (m_options.onAddToken)
                    m_options.onAddToken(*missing);
            } else if (m_options.onSelect) {
                m_options.onSelect(engine);
            }
        });
        row->setObjectName(QStringLiteral("settingsEngine_") + murvane::rawValue(engine));
        // Painted: the engines read as a group of radio buttons, by their names.
        row->setAccessibleName(ClientTranscriptionEngines::displayName(engine));
        row->setAccessibleDescription(description(engine));
        NSAccessibility::setAccessibilityRole(row, QAccessible::RadioButton);
        NSAccessibility::setAccessibilityChecked(row, selected);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(12);
        const double dim = missing ? 0.6 : 1.0;
        // A chosen engine keeps the accent mark even if its key is missing, and is only dimmed, so
        // the current choice stays visible after a key has been removed.
        QColor markColor = selected ? paletteColor(ColorToken::accent) : paletteColor(ColorToken::textMuted, missing ? 0.4 : 1.0);
        line->addWidget(new RadioMark(selected, withOpacity(markColor, dim)), 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        auto *title = new QHBoxLayout;
        title->setSpacing(6);
        QLabel *name = tinted(ClientTranscriptionEngines::displayName(engine), 13, selected ? QFont::DemiBold : QFont::Normal,
                              withOpacity(paletteColor(missing ? ColorToken::textMuted : ColorToken::text), dim));
        name->setObjectName(QStringLiteral("settingsEngineName"));
        title->addWidget(name);
        if (missing) {
            QLabel *badge = tinted(localizedKey("settings.recording.transcription_engine.byok_required"), 10, QFont::Medium,
                                   withOpacity(paletteColor(ColorToken::accent), dim));
            badge->setObjectName(QStringLiteral("settingsEngineKeyBadge"));
            badge->setContentsMargins(6, 2, 6, 2);
            // The badge is drawn only when a key is missing, so dim is 0.6 here and the
            // background's opacity comes to 0.12 × 0.6 = 0.072.
            badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;")
                                         .arg(paletteColor(ColorToken::accent, 0.12 * dim).name(QColor::HexArgb)));
            title->addWidget(badge);
        }
        title->addStretch(1);
        column->addLayout(title);
        QLabel *text = tinted(description(engine), 11, QFont::Normal, withOpacity(paletteColor(ColorToken::textMuted), dim));
        text->setWordWrap(true);
        column->addWidget(text);
        line->addLayout(column, 1);
        m_list->addWidget(row);
        m_rows.append(row);
        // Dividers go between rows and not after the last: four engines get three. The text starts
        // at 12 + 16 + 12 = 40 px (margin, mark, spacing), so an inset of 36 begins the line just
        // left of it.
        if (i + 1 < list.size())
            m_list->addWidget(indentedDivider(36, 0));
    }
}

// Whisper rows.

WhisperModelRow::WhisperModelRow(Options options, QWidget *parent)
    : ClickableRow(
              [this] {
                  using Kind = WhisperModelManager::DownloadState::Kind;
                  // The base model can be chosen before it is downloaded; any other variant reacts
                  // to a click only once it is downloaded. The lambda is handed to the base class
                  // before m_options is constructed, which works because it reads the options only
                  // when a click arrives, never during construction.
                  if ((m_options.state.kind == Kind::downloaded || m_options.variant == WhisperModelManager::ModelVariant::base)
                      && m_options.onSelect)
                      m_options.onSelect();
              },
              parent)
    , m_options(std::move(options))
{
    using Kind = WhisperModelManager::DownloadState::Kind;
    // WhisperModelList::row() finds the row by this name, so the prefix and the caseName() part
    // must stay the same in both places.
    setObjectName(QStringLiteral("settingsWhisper_") + WhisperModelManager::caseName(m_options.variant));
    // Painted: the models read as radio buttons, by their names; their buttons name the model too.
    setAccessibleName(WhisperModelManager::displayName(m_options.variant));
    NSAccessibility::setAccessibilityRole(this, QAccessible::RadioButton);
    NSAccessibility::setAccessibilityChecked(this, m_options.isSelected);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(12);
    line->addWidget(m_options.isSelected ? symbol(QStringLiteral("checkmark.circle.fill"), 14, paletteColor(ColorToken::accent))
                                         : symbol(QStringLiteral("circle"), 14, paletteColor(ColorToken::textMuted, 0.5)));
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(tinted(WhisperModelManager::displayName(m_options.variant), 13,
                            m_options.isSelected ? QFont::DemiBold : QFont::Normal, paletteColor(ColorToken::text)));
    if (m_options.isRecommended) {
        QLabel *badge = tinted(localizedKey("settings.recording.whisper.recommended"), 10, QFont::Medium, paletteColor(ColorToken::accent));
        badge->setObjectName(QStringLiteral("settingsWhisperRecommended"));
        badge->setContentsMargins(6, 2, 6, 2);
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(paletteColor(ColorToken::accent, 0.12).name(QColor::HexArgb)));
        title->addWidget(badge);
    }
    title->addStretch(1);
    column->addLayout(title);
    column->addWidget(tinted(WhisperModelManager::sizeLabel(m_options.variant) + QStringLiteral(" \u00b7 ")
                                     + localized(WhisperModelManager::subtitleKey(m_options.variant)),
                             11, QFont::Normal, paletteColor(ColorToken::textMuted)));
    line->addLayout(column, 1);

    // The trailing area. The base model downloads like the others here (none ships with the
    // application), so only its click rule stays its own.
    m_trailing = new QWidget;
    m_trailing->setObjectName(QStringLiteral("whisperModelTrailing"));
    // The same width in every state keeps the titles' column from shifting when a row goes from a
    // button to a progress bar, which needs 120 of these 140 px.
    m_trailing->setFixedWidth(140);
    auto *trailing = new QHBoxLayout(m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(8);
    trailing->addStretch(1);
    // The state is the one the row was built with; a change reaches the screen through a new row
    // made by WhisperModelList::refresh(). Each kind adds its widgets after the stretch, so they
    // sit at the right edge.
    switch (m_options.state.kind) {
    case Kind::downloading:
        trailing->addWidget(downloadProgress(m_options.state.progress));
        break;
    case Kind::failed:
        // Retrying is the same request as a first download. The lambda is always callable and
        // tests onDownload inside, which gives failureArea() the callable it requires.
        trailing->addWidget(failureArea(
                m_options.state.error,
                [this] {
                    if (m_options.onDownload)
                        m_options.onDownload();
                },
                nullptr));
        break;
    case Kind::downloaded: {
        // The system's green as a text: the bright green reads on the dark page; on the light one
        // (1.9:1 there) the palette's own green for texts.
        const auto green = [] { return Theme::isDark() ? Color::Murvane::green() : paletteColor(ColorToken::success); };
        QLabel *done = tinted(localizedKey("settings.recording.downloaded"), 11, QFont::Normal, green());
        done->setObjectName(QStringLiteral("settingsWhisperState"));
        // The label's palette holds a colour fixed when it was set, so it has to be set again when
        // the theme changes; green() picks the right one for the theme of that moment.
        onThemeChange(done, [done, green] {
            QPalette palette = done->palette();
            palette.setColor(QPalette::WindowText, green());
            done->setPalette(palette);
        });
        trailing->addWidget(done);
        auto *remove = new QPushButton;
        remove->setFlat(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
        remove->setIcon(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("trash"), 11, readableOnPage(paletteColor(ColorToken::textMuted, 0.6), 3.0)))));
        remove->setIconSize({11, 11});
        // The 11 pt symbol in a target a pointer hits without aiming (the button is as small as its
        // symbol otherwise).
        remove->setFixedSize(deleteTargetSide, deleteTargetSide);
        remove->setObjectName(QStringLiteral("settingsWhisperDelete"));
        // The button shows only a symbol, so without this name a screen reader would have no text
        // to read for it.
        remove->setAccessibleName(QStringLiteral("Delete %1").arg(WhisperModelManager::displayName(m_options.variant)));
        // The button handles its own mouse click, so deleting a model does not also reach the
        // row's click and select it.
        QObject::connect(remove, &QPushButton::clicked, remove, [this] {
            if (m_options.onDelete)
                m_options.onDelete();
        });
        trailing->addWidget(remove);
        break;
    }
    case Kind::notDownloaded: {
        QPushButton *download = plainButton(localizedKey("settings.recording.download"), 11, QStringLiteral("arrow.down.circle"));
        // Several rows can show the same Download title at once; adding the model's name tells
        // them apart when they are read aloud.
        download->setAccessibleName(download->text() + u' ' + WhisperModelManager::displayName(m_options.variant));
        QObject::connect(download, &QPushButton::clicked, download, [this] {
            if (m_options.onDownload)
                m_options.onDownload();
        });
        trailing->addWidget(download);
        break;
    }
    }
    line->addWidget(m_trailing);
}

WhisperModelList::WhisperModelList(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(highlightBleed, 8, highlightBleed, 0);
    column->setSpacing(0);
    QLabel *hint = tinted(localizedKey("settings.recording.whisper.hint"), 11, QFont::Normal, paletteColor(ColorToken::textMuted));
    hint->setWordWrap(true);
    hint->setContentsMargins(4, 0, 4, 8);
    column->addWidget(hint);
    m_box = new GroupedBox;
    column->addWidget(m_box);
    // Each change of a download state, progress included, redraws the whole list. Without a
    // manager the list is still drawn, once, from the defaults in refresh().
    if (m_options.manager)
        connect(m_options.manager, &WhisperModelManager::downloadStatesChanged, this, &WhisperModelList::refresh);
    refresh();
}

void WhisperModelList::refresh()
{
    clearLayout(m_box->rows());
    // With no manager the hash is empty, and the lookup below then gives notDownloaded for each
    // variant. The same default covers a variant the manager has no entry for.
    const QHash<WhisperModelManager::ModelVariant, WhisperModelManager::DownloadState> states =
            m_options.manager ? m_options.manager->downloadStates() : decltype(states){};
    // The selection is asked for at each refresh and not stored, so a choice made elsewhere shows
    // at the next refresh; with no function set, the base model counts as selected.
    const WhisperModelManager::ModelVariant selected =
            m_options.selected ? m_options.selected() : WhisperModelManager::ModelVariant::base;
    const auto &variants = WhisperModelManager::allCases();
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const WhisperModelManager::ModelVariant variant = variants[i];
        // Binds a variant to one of the list's callbacks, with both copied so that the row does
        // not depend on the list's options. The result is never empty, so the row's own checks
        // pass even for an unset callback, and the test that counts is the one inside.
        const auto call = [](const std::function<void(WhisperModelManager::ModelVariant)> &action,
                             WhisperModelManager::ModelVariant v) {
            return [action, v] {
                if (action)
                    action(v);
            };
        };
        // Designated initialisers must follow the order in which the options declare their fields,
        // so a new field goes in at its matching place.
        m_box->rows()->addWidget(new WhisperModelRow({.variant = variant,
                                                      .isSelected = variant == selected,
                                                      .isRecommended = variant == m_options.recommended,
                                                      .state = states.value(variant, WhisperModelManager::DownloadState::notDownloaded()),
                                                      .onSelect = call(m_options.onSelect, variant),
                                                      .onDownload = call(m_options.onDownload, variant),
                                                      .onDelete = call(m_options.onDelete, variant)}));
        if (i + 1 < variants.size())
            m_box->rows()->addWidget(indentedDivider(8, 8));
    }
}

// Gives null if there is no such row. The pointer is good only until the next refresh, which
// replaces every row, so it should be looked up again rather than kept.
WhisperModelRow *WhisperModelList::row(WhisperModelManager::ModelVariant variant) const
{
    return findChild<WhisperModelRow *>(QStringLiteral("settingsWhisper_") + WhisperModelManager::caseName(variant));
}

// The speech model row.

SpeechAnalyzerModelRow::SpeechAnalyzerModelRow(SpeechAnalyzerModelManager &manager, QString languageId, QWidget *parent)
    : QWidget(parent)
    , m_manager(&manager)
    , m_languageId(std::move(languageId))
{
    setObjectName(QStringLiteral("settingsSpeechModelRow"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(highlightBleed, 8, highlightBleed, 0);
    auto *box = new GroupedBox;
    outer->addWidget(box);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(12);
    box->rows()->addLayout(line);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(tinted(localizedKey("settings.recording.model"), 13, QFont::Medium, paletteColor(ColorToken::text)));
    m_languageName = tinted(QString(), 11, QFont::Normal, paletteColor(ColorToken::textMuted));
    column->addWidget(m_languageName);
    line->addLayout(column, 1);
    auto *statusArea = new QWidget;
    statusArea->setFixedWidth(160);
    m_statusSlot = new QHBoxLayout(statusArea);
    m_statusSlot->setContentsMargins(0, 0, 0, 0);
    // The stretch is added once and stays first; each status widget is appended after it and so
    // ends up at the right edge.
    m_statusSlot->addStretch(1);
    line->addWidget(statusArea);
    connect(&manager, &SpeechAnalyzerModelManager::statusChanged, this, [this] { refresh(); });
    connect(&manager, &SpeechAnalyzerModelManager::currentLocaleChanged, this, [this] { refresh(); });
    // Construction only draws the status the manager already has. Choosing the locale and starting
    // a download wait until the row is first shown, so building the page alone starts nothing.
    refresh();
}

void SpeechAnalyzerModelRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again each time the page is hidden and shown, but the automatic check and
    // download should run for the first one only.
    if (m_appeared)
        return;
    m_appeared = true;
    // The locale has to be set before the check, because the check asks the manager for the status
    // and may start a download for whatever language is current.
    selectLocale();
    checkAndInstall();
}

// A changed language runs the same two steps in the same order as the first show, without waiting
// for the row to be visible. The same id returns early and starts no second check.
void SpeechAnalyzerModelRow::setLanguageId(const QString &languageId)
{
    if (languageId == m_languageId)
        return;
    m_languageId = languageId;
    selectLocale();
    checkAndInstall();
}

void SpeechAnalyzerModelRow::selectLocale()
{
    if (!m_manager)
        return;
    // An empty id and "unknown" both mean that no language was chosen, so the system's locale is
    // used, in QLocale's form such as en_US. Any other id is passed on as it is: "de" stays "de".
    const bool system = m_languageId.isEmpty() || m_languageId == QLatin1String("unknown");
    m_manager->setCurrentLocale(system ? QLocale::system().name() : m_languageId);
    // The stored value is read back from the manager instead of reusing the id, so the
    // transcriber's default matches the locale the manager holds. It must therefore follow
    // setCurrentLocale().
    TranscriberDefaults::setSpeechAnalyzerLocale(m_manager->currentLocale());
}

void SpeechAnalyzerModelRow::checkAndInstall()
{
    // Nothing waits for the task; what it changes comes back through the manager's statusChanged
    // signal, which runs refresh(). The task gets the manager and not this row, so the row may go
    // away while it runs.
    runDetached(checkAndInstallModel(m_manager));
}

void SpeechAnalyzerModelRow::refresh()
{
    if (!m_manager)
        return;
    m_languageName->setText(m_manager->currentLanguageDisplayName());
    // Taking the old widget from its parent also removes it from m_statusSlot, so the slot holds
    // just the stretch and one status at a time.
    if (m_status)
        retire(m_status);
    m_status = nullptr;
    // m_action points to a button that is the old status widget or lies inside it, so it is
    // cleared along with it. Only the failed and notInstalled states set it again; in the others
    // there is nothing to press and it stays null.
    m_action = nullptr;
    using Kind = SpeechAnalyzerModelManager::ModelStatus::Kind;
    const SpeechAnalyzerModelManager::ModelStatus status = m_manager->status();
    QPointer<SpeechAnalyzerModelManager> manager = m_manager;
    switch (status.kind) {
    case Kind::downloading:
        m_status = downloadProgress(status.fraction);
        break;
    case Kind::failed:
        m_status = failureArea(status.message, [this] { checkAndInstall(); }, &m_action);
        break;
    case Kind::notSupported:
        m_status = tinted(localizedKey("settings.recording.not_available"), 11, QFont::Normal, paletteColor(ColorToken::textMuted));
        break;
    case Kind::notInstalled: {
        QPushButton *download = plainButton(localizedKey("settings.recording.download"), 11, QStringLiteral("arrow.down.circle"));
        // The lambda holds a guarded pointer to the manager and nothing of the row, and
        // installModel() does nothing if the manager has gone by then.
        connect(download, &QPushButton::clicked, download, [manager] {
            runDetached(installModel(manager));
        });
        m_status = download;
        m_action = download;
        break;
    }
    case Kind::installed:
        m_status = tinted(localizedKey("settings.recording.installed"), 11, QFont::Normal, Color::Murvane::green());
        break;
    }
    // Each kind above must set m_status, as it is used here without a test; a new kind without a
    // case would reach this line with null.
    m_status->setObjectName(QStringLiteral("settingsSpeechModelStatus"));
    m_statusSlot->addWidget(m_status);
}

} // namespace murvane::Settings
