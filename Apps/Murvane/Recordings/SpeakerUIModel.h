// One transcript speaker as the views show it: its label, its colour and whether it still lacks a
// proper name.
#pragma once

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"

#include <QColor>
#include <QString>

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
    const QColor &color() const { return m_color; }
    QString displayName() const;

    // The ten base speaker colours, in order.
    static const QList<QColor> &speakerPalette();

private:
    bool m_isUnnamed = false;
    QColor m_color;
};

} // namespace murvane::MurvaneModelsUI
