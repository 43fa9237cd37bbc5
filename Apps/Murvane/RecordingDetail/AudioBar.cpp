/*
 * Shows and drives a recording's playback in one row. Clicks and drags call the player, and its
 * change signals all lead to refresh(), which reads the whole state again instead of tracking
 * single changes, then refits the gaps. The player is optional: without one the loading view
 * stands in for the play button and the texts use default values. The buttons also report an
 * analytics event through track(), while scrubbing does not. A download is handed, with the chosen
 * folder, to a callback from the options.
 */
#include "Murvane/RecordingDetail/AudioBar.h"

#include "Murvane/RecordingDetail/DetailPanelValues.h"
#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/UIKit/FileDialogFolder.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvanePlatform/AudioPlayback/StreamingAudioPlayer.h"

#include <QNetworkAccessManager>
#include "MurvaneUI/FontStore.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace murvane::RecordingDetail {

namespace AudioBarFile {

// Used with a minus sign for going back. The symbols gobackward.15 and goforward.15 name the same
// number, so the three change together.
constexpr double kSkipSeconds = 15;

// The track and its played part; a press or drag seeks.
class Scrubber final : public QWidget
{
public:
    // The callback gets the pointer's x and the current width, and the owner turns them into a
    // time. It is called without a check, so it must be set.
    Scrubber(MurvanePlayerAsync *player, std::function<void(double, double)> scrub, QWidget *parent)
        : QWidget(parent)
        , m_player(player)
        , m_scrub(std::move(scrub))
    {
        setObjectName(QStringLiteral("audioScrubber"));
        // Taller than the drawn track, which gives the pointer more room to hit it.
        setFixedHeight(28);
        // Short in a narrow column: the row's other controls keep their widths before it does.
        setMinimumWidth(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centred vertically: at a height of 28 the track runs from 12 to 16.
        const QRectF track(0, height() / 2.0 - 2, width(), 4);
        QPainterPath trackPath;
        trackPath.addRoundedRect(track, 2, 2);
        painter.fillPath(trackPath, paletteColor(ColorToken::borderSubtle));
        // The slider value is used as a fraction from 0 to 1, despite its name: 0.25 on a 200 wide
        // track fills 50. The clamp keeps the fill inside the track.
        const double played = m_player ? std::clamp(m_player->sliderPercentage(), 0.0, 1.0) : 0.0;
        if (played > 0) {
            QPainterPath playedPath;
            playedPath.addRoundedRect(QRectF(track.left(), track.top(), track.width() * played, 4), 2, 2);
            painter.fillPath(playedPath, paletteColor(ColorToken::accent));
        }
    }
    void mousePressEvent(QMouseEvent *event) override { m_scrub(event->position().x(), width()); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Qt keeps sending moves to the pressed widget after the pointer leaves it, so x can be
        // below 0 or beyond the width; it is passed on as it is.
        if (event->buttons() & Qt::LeftButton)
            m_scrub(event->position().x(), width());
    }

private:
    QPointer<MurvanePlayerAsync> m_player;
    std::function<void(double, double)> m_scrub;
};

// A symbol button drawn in a token colour; a filled circle behind it for the play button.
class SymbolButton final : public QToolButton
{
public:
    SymbolButton(QString symbol, QSize size, int symbolSide, ColorToken tint, QWidget *parent,
                 std::optional<ColorToken> circle = std::nullopt)
        : QToolButton(parent)
        , m_symbol(std::move(symbol))
        , m_symbolSide(symbolSide)
        , m_tint(tint)
        , m_circle(circle)
    {
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
    }
    void setSymbol(const QString &symbol)
    {
        // The symbol is painted by hand, so a change needs a repaint of its own.
        m_symbol = symbol;
        update();
    }
    const QString &symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = paletteColor(m_tint);
        // On a circle the symbol is white and the tint given to the constructor has no effect; the
        // play button's text colour is such a case.
        if (m_circle) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(paletteColor(*m_circle));
            painter.drawEllipse(QRectF(rect()));
            tint = Qt::white;
        }
        // The square is moved so that its centre meets the button's: a side of 11 in a 28 by 28
        // button starts at 8.5 and ends at 19.5.
        const QRectF box(QPointF(0, 0), QSizeF(m_symbolSide, m_symbolSide));
        Symbols::draw(painter, m_symbol, box.translated(QRectF(rect()).center() - box.center()), tint);
    }

private:
    QString m_symbol;
    int m_symbolSide;
    ColorToken m_tint;
    std::optional<ColorToken> m_circle;
};

// The speed: its label, 5 points of room left and right and 2 above and below, in a 1 point
// rounded outline. (A QToolButton adds two spaces' width to its text: at 10 points that button was
// 14 points wider than this, taken from the scrubber in a narrow column.)
class SpeedButton final : public QToolButton
{
public:
    explicit SpeedButton(QWidget *parent)
        : QToolButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Padding and outline count on both sides, adding 12 to the width and 6 to the height: a
        // label 20 wide makes a button 32 wide.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2 * (kPadding.width() + 1),
                metrics.height() + 2 * (kPadding.height() + 1)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(paletteColor(ColorToken::borderSubtle), 1));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so half a point of inset keeps the 1 point outline
        // inside the widget, where it is not clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.setPen(paletteColor(ColorToken::textMuted));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static constexpr QSize kPadding{5, 2};
};

} // namespace AudioBarFile

AudioBar::AudioBar(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    using namespace AudioBarFile;
    setObjectName(QStringLiteral("audioBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto *play = new SymbolButton(QStringLiteral("play.fill"), QSize(28, 28), 11, ColorToken::text, this,
                                  ColorToken::accent);
    play->setObjectName(QStringLiteral("audioPlay"));
    m_play = play;
    connect(play, &QToolButton::clicked, this, &AudioBar::togglePlayback);
    row->addWidget(play);
    // The same size as the play button, whose place it takes in refresh(), so the swap does not
    // move the rest of the row.
    m_loading = new LoadingView({}, 2.0, withOpacity(palette().color(QPalette::WindowText), 0.75), this);
    m_loading->setFixedSize(28, 28);
    row->addWidget(m_loading);

    m_scrubber = new Scrubber(m_options.player, [this](double x, double width) { scrub(x, width); }, this);
    // The one item with a stretch: spare width goes to the scrubber.
    row->addWidget(m_scrubber, 1);

    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("audioTime"));
    m_time->setTextFormat(Qt::PlainText);
    // Digits of equal width keep the label from changing size as the seconds run.
    m_time->setFont(appFont(10, QFont::Normal, FontDesign::monospaced));
    m_time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_time);

    auto *back = new SymbolButton(QStringLiteral("gobackward.15"), QSize(24, 28), 12, ColorToken::textTertiary, this);
    back->setObjectName(QStringLiteral("audioSkipBackward"));
    back->setAccessibleName(detailText(QStringLiteral("recording.detail.audio.skip_backward")));
    connect(back, &QToolButton::clicked, this, &AudioBar::skipBackward);
    row->addWidget(back);
    auto *forward = new SymbolButton(QStringLiteral("goforward.15"), QSize(24, 28), 12, ColorToken::textTertiary, this);
    forward->setObjectName(QStringLiteral("audioSkipForward"));
    forward->setAccessibleName(detailText(QStringLiteral("recording.detail.audio.skip_forward")));
    connect(forward, &QToolButton::clicked, this, &AudioBar::skipForward);
    row->addWidget(forward);

    m_speed = new SpeedButton(this);
    m_speed->setObjectName(QStringLiteral("audioSpeed"));
    m_speed->setFont(appFont(10, QFont::Medium, FontDesign::monospaced));
    connect(m_speed, &QToolButton::clicked, this, &AudioBar::changePlaybackSpeed);
    row->addWidget(m_speed);

    // Decided once, at construction; the button is not added afterwards.
    if (m_options.audioLink) {
        auto *download = new SymbolButton(QStringLiteral("arrow.down.circle"), QSize(24, 28), 14,
                                          ColorToken::textTertiary, this);
        download->setObjectName(QStringLiteral("audioDownload"));
        download->setToolTip(detailText(QStringLiteral("app.action.download_audio")));
        // The button has no text, so a screen reader needs the name.
        download->setAccessibleName(download->toolTip());
        connect(download, &QToolButton::clicked, this, &AudioBar::downloadAudio);
        m_download = download;
        row->addWidget(download);
    }

    if (MurvanePlayerAsync *player = m_options.player) {
        // One loop can connect these signals because they share one signature; a signal with other
        // parameters would need its own connect.
        for (auto signal : {&MurvanePlayerAsync::isPlayingChanged, &MurvanePlayerAsync::isReadyChanged,
                            &MurvanePlayerAsync::playingTimeChanged, &MurvanePlayerAsync::sliderPercentageChanged,
                            &MurvanePlayerAsync::totalDurationChanged, &MurvanePlayerAsync::playbackRateChanged})
            connect(player, signal, this, &AudioBar::refresh);
    }
    // Must come after the controls are made, since refresh() uses them without checking for null.
    refresh();
    // The time and the speed button carry the theme's colours.
    onThemeChange(this, [this] { refresh(); });
}

void AudioBar::refresh()
{
    MurvanePlayerAsync *player = m_options.player;
    // Both a missing player and one that is still preparing count as not ready.
    const bool ready = player && player->isReady();
    m_play->setVisible(ready);
    m_loading->setVisible(!ready);
    const bool playing = player && player->isPlaying();
    // The cast relies on the constructor having put a SymbolButton in m_play; the header knows
    // just the base class.
    static_cast<AudioBarFile::SymbolButton *>(m_play)->setSymbol(playing ? QStringLiteral("pause.fill")
                                                                         : QStringLiteral("play.fill"));
    m_play->setAccessibleName(detailText(playing ? QStringLiteral("recording.detail.audio.pause")
                                                 : QStringLiteral("recording.detail.audio.play")));
    m_time->setText(playbackTimeText());
    QPalette timePalette = m_time->palette();
    // Set again on each refresh, because the palette holds a resolved colour that a change of
    // theme leaves behind.
    timePalette.setColor(QPalette::WindowText, paletteColor(ColorToken::textTertiary));
    m_time->setPalette(timePalette);
    // A new label is a new width (setText lays the row out again); a new look only a repaint.
    m_speed->setText(speedLabel());
    m_speed->update();
    m_scrubber->update();
    // Last, since the visibility and text changes above alter the widths it measures.
    fitGaps();
}

void AudioBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitGaps();
}

// The gaps between the controls: 10 while the row has room for them and the scrubber's usual 80,
// narrower (down to 4) in a narrow column (the detail beside the list at a large scale factor), so
// that the time and the buttons keep their widths side by side; squeezed below them, the layout
// drew the time over the scrubber, cut.
void AudioBar::fitGaps()
{
    // The cast relies on the row layout the constructor installs.
    auto *row = static_cast<QHBoxLayout *>(layout());
    int controls = 0;
    // Starts at -1 because n visible items have n - 1 gaps between them.
    int gaps = -1;
    for (int index = 0; index < row->count(); ++index) {
        // Hidden widgets count as empty items, so whichever of the play button and the loading
        // view is hidden adds neither width nor a gap.
        QLayoutItem *item = row->itemAt(index);
        if (item->isEmpty())
            continue;
        ++gaps;
        // The scrubber is left out of the sum; the 80 below reserves its room.
        if (item->widget() != m_scrubber)
            controls += item->minimumSize().width();
    }
    if (gaps <= 0)
        return;
    // Say the other controls need 202 and there are 6 gaps. A width of 330 leaves 48, a gap of 8;
    // a width of 300 leaves 18, where 3 is raised to 4; a width of 400 leaves 118, where 19 is
    // held at 10.
    const int room = width() - controls - 80;
    const int gap = std::clamp(room / gaps, 4, 10);
    // Setting the spacing lays the row out again, so an unchanged gap is left alone.
    if (row->spacing() != gap)
        row->setSpacing(gap);
}

QString AudioBar::playbackTimeText() const
{
    const MurvanePlayerAsync *player = m_options.player;
    // The qualified name is needed: inside the class, the method of the same name hides the free
    // function.
    return RecordingDetail::playbackTimeText(player ? player->playingTime() : QStringLiteral("00:00"),
                                             player ? player->totalDuration() : 0, m_options.recordingDuration);
}

QString AudioBar::speedLabel() const
{
    return speedText(m_options.player ? m_options.player->playbackRate() : 1.0);
}

void AudioBar::track(const QString &info, const QString &feature, const QString &action, const QVariantMap &extra)
{
    QVariantMap properties{{QStringLiteral("meta.info"), info},
                           {QStringLiteral("meta.introduced_in"), QStringLiteral("3.1.0")},
                           {QStringLiteral("feature"), feature},
                           {QStringLiteral("screen"), QStringLiteral("recording")},
                           {QStringLiteral("placement"), QStringLiteral("recording")},
                           {QStringLiteral("action"), action},
                           {QStringLiteral("recording_id"), m_options.recordingId}};
    // Entries in extra replace those above that have the same key.
    properties.insert(extra);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_recording"), analytics::withMicrophoneName(properties)));
}

void AudioBar::togglePlayback()
{
    MurvanePlayerAsync *player = m_options.player;
    if (!player)
        return;
    // Read before the toggle, as the event describes what the click asked for: a playing track
    // reports audio_pause with stop, a paused one audio_play with start.
    const bool wasPlaying = player->isPlaying();
    player->togglePlay();
    track(QStringLiteral("Toggle Playback"), wasPlaying ? QStringLiteral("audio_pause") : QStringLiteral("audio_play"),
          wasPlaying ? QStringLiteral("stop") : QStringLiteral("start"));
}

void AudioBar::skipBackward()
{
    // The total duration goes along so that skipTarget() can take the track's end into account.
    // The event below is sent with or without a player.
    if (MurvanePlayerAsync *player = m_options.player)
        player->seek(skipTarget(player->position(), -AudioBarFile::kSkipSeconds, player->totalDuration()));
    track(QStringLiteral("Skip Backward"), QStringLiteral("audio_backward"), QStringLiteral("backward"));
}

void AudioBar::skipForward()
{
    if (MurvanePlayerAsync *player = m_options.player)
        player->seek(skipTarget(player->position(), AudioBarFile::kSkipSeconds, player->totalDuration()));
    track(QStringLiteral("Skip Forward"), QStringLiteral("audio_forward"), QStringLiteral("forward"));
}

void AudioBar::changePlaybackSpeed()
{
    if (MurvanePlayerAsync *player = m_options.player)
        player->cyclePlaybackRate();
    // Called directly as well as through playbackRateChanged, so the label is up to date before
    // the event goes out.
    refresh();
    // Shares the audio_play feature with starting playback; the action and the metadata entry tell
    // the two apart.
    track(QStringLiteral("Change Playback Speed"), QStringLiteral("audio_play"), QStringLiteral("select"),
          {{QStringLiteral("metadata"), QStringLiteral("speed")}});
}

void AudioBar::scrub(double x, double width)
{
    // No event here, because a drag calls this for each mouse move.
    if (MurvanePlayerAsync *player = m_options.player)
        player->seek(scrubSeconds(x, width, player->totalDuration()));
}

void AudioBar::downloadAudio()
{
    // The method is public and can be called when there is no download button.
    if (!m_options.audioLink)
        return;
    // One chooser at a time. The dialog deletes itself on closing, which clears this QPointer and
    // lets the next click open a new one.
    if (m_chooser)
        return;
    auto *dialog = new QFileDialog(window(), detailText(QStringLiteral("app.action.download_audio")));
    dialog->setObjectName(QStringLiteral("audioFolderChooser"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    FileDialogFolder::follow(*dialog);
    // Copies for the handler: the dialog belongs to the window and can outlive this bar, so the
    // handler must not reach back into it.
    const QString id = m_options.recordingId;
    const QUrl link = *m_options.audioLink;
    auto download = m_options.download;
    connect(dialog, &QFileDialog::fileSelected, dialog, [id, link, download](const QString &directory) {
        if (download && !directory.isEmpty())
            download(id, link, directory);
    });
    m_chooser = dialog;
    dialog->open();
    // Sent when the chooser opens, so it also counts choosers that the user then cancels.
    track(QStringLiteral("Download Audio"), QStringLiteral("audio_download"), QStringLiteral("export"));
}

} // namespace murvane::RecordingDetail
