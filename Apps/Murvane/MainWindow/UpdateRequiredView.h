// The full-window screen shown when the running version may no longer be used: soft moving colour
// blobs, the logo, the texts, the latest version and one button that opens the update address.
#pragma once

#include "MurvaneCore/Version.h"

#include <QColor>
#include <QList>
#include <QUrl>
#include <QWidget>

class QLabel;

namespace murvane {

// Softly moving, blurred colour blobs with highlights, driven by the shared clock.
class AnimatedGradientView : public QWidget
{
    Q_OBJECT

public:
    AnimatedGradientView(QList<QColor> blobColors, QList<QColor> highlightColors, float speed, float blur,
                         QWidget *parent = nullptr);

    void setColors(QList<QColor> blobColors, QList<QColor> highlightColors);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QList<QColor> m_blobColors;
    QList<QColor> m_highlightColors;
    float m_speed;
    float m_blur;
};

class UpdateRequiredView : public QWidget
{
    Q_OBJECT

public:
    UpdateRequiredView(Version latestVersion, QUrl updateURL, QWidget *parent = nullptr);

    // The address the button opens: the given one when it is an http(s) address, else the build's
    // own update page. A remote setting must not make the button start another program.
    static QUrl safeUpdateURL(const QUrl &updateURL);
    const QUrl &updateURL() const { return m_updateURL; }
    void openUpdate();
    QWidget *updateButton() const { return m_button; }
    QString versionLine() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Version m_latestVersion;
    QUrl m_updateURL;
    AnimatedGradientView *m_background;
    QWidget *m_button;
    QLabel *m_versionLabel;
};

} // namespace murvane
