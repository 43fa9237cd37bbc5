// A selectable, non-scrolling text of the notes views: a document we built ourselves, as high as its
// text at the width it is given. It loads no resource, and a link click opens only what
// openNoteLink allows.
#pragma once

#include <QTextBrowser>

#include <memory>

namespace murvane::NoteRenderer {

class NoteTextView : public QTextBrowser
{
    Q_OBJECT

public:
    explicit NoteTextView(std::unique_ptr<QTextDocument> document, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The width of the longest line unwrapped.
    qreal idealWidth() const;
    // Every character in one colour (links included).
    void recolor(const QColor &color);
    QVariant loadResource(int type, const QUrl &name) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<QTextDocument> m_document;
};

} // namespace murvane::NoteRenderer
