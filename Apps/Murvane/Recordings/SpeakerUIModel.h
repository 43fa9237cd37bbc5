// One transcript speaker as the views show it: its label, its colour and whether it still lacks a
// proper name.
#pragma once

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"
#include "MurvaneKit/DynamicColor.h"

#include <QColor>
#include <QString>

#include <memory>
#include <optional>

namespace murvane::MurvaneModelsUI {

class Speaker
{
public:
    // A speaker the user created: never unnamed; takes palette entry `colorIndex` mod 10.
    Speaker(QString id, QString name, int colorIndex);
    // A speaker of the backend at position `index` of the transcript's speaker list.
    Speaker(const Authorized::MurvaneAnalysis::Speaker &speaker, int index);

    QString id;
    QString name;
    // Shown through the placeholder label; only when the remote setting asks for placeholder labels.
    std::optional<qint64> placeholderIndex;

    bool isUnnamed() const { return m_isUnnamed; }
    // The user gave the speaker a name: no placeholder label any more, no longer unnamed.
    void markNamed()
    {
        placeholderIndex.reset();
        m_isUnnamed = false;
    }
    // The palette colour where it reads on the current appearance's background, else the nearest
    // accent of that appearance: asked anew at each call, so it follows a change of look.
    QColor color() const { return m_color->wrappedColor(); }
    QString displayName() const;
    // The placeholder label: the format given the number as the user's locale writes it. A format
    // without a place for the number (the key itself, when no table has the text) stays as it is.
    static QString placeholderLabel(const QString &format, qint64 index);

    // The ten base speaker colours, in order.
    static const QList<QColor> &speakerPalette();

private:
    bool m_isUnnamed = false;
    std::shared_ptr<DynamicColor> m_color;
};

} // namespace murvane::MurvaneModelsUI
