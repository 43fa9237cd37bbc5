// The description of a calendar event: its HTML made plain text whose web addresses are links,
// collapsed to 12 lines with a button to show more or less when it is long.
#pragma once

#include "MurvaneExtensions/AttributedString.h"

#include <QString>
#include <QWidget>

class QPushButton;

namespace murvane {

namespace NoteRenderer {
class NoteTextView;
}

namespace LinkifiedText {
// The plain text with its links; the last two descriptions built are kept.
AttributedString linkedText(const QString &rawNotes);
// More than 700 characters, or at least 12 line feeds.
bool needsToggle(const QString &text);
} // namespace LinkifiedText

class LinkifiedTextView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int collapsedLines = 12;

    explicit LinkifiedTextView(const QString &rawNotes, QWidget *parent = nullptr);

    // A new description collapses the view.
    void setRawNotes(const QString &rawNotes);
    const QString &rawNotes() const { return m_rawNotes; }
    void setExpanded(bool expanded);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int collapsedHeight() const;
    void rebuild();
    void applyExpansion();

    QString m_rawNotes;
    bool m_expanded = false;
    NoteRenderer::NoteTextView *m_text = nullptr;
    QPushButton *m_toggle = nullptr;
};

} // namespace murvane
