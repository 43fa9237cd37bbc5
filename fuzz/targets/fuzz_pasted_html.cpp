// Rich text another program put on the clipboard, pasted into a note editor: whatever the HTML, the
// note then holds only text (no image, table object or checkbox the paste brought), every link in
// it opens a web page or a mail (and is the link the note records), and one undo takes the whole
// paste back.
#include "FuzzSupport.h"

#include "Murvane/Notes/FormatShortcutTextView.h"
#include "Murvane/Notes/NoteRichText.h"
#include "Murvane/Notes/NoteTextFormat.h"

#include <QApplication>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

using namespace murvane;

namespace {

class PastingView final : public FormatShortcutTextView
{
public:
    using FormatShortcutTextView::insertFromMimeData;
};

void ensureWidgets()
{
    static int argc = 1;
    static char name[] = "murvane-fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication *application = QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)application;
}

void pastedNoteHoldsOnlyText(const QTextDocument &note, const QString &html)
{
    for (QTextBlock block = note.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment piece = it.fragment();
            const QTextCharFormat format = piece.charFormat();
            fuzz::check(!piece.text().contains(QChar::ObjectReplacementCharacter) && format.objectType() == 0,
                        "a paste brings no object", html);
            if (!format.isAnchor())
                continue;
            const QString href = format.anchorHref();
            fuzz::check(NoteRenderer::isOpenableLink(QUrl(href, QUrl::StrictMode)), "a pasted link is openable",
                        html + u'\n' + href);
            fuzz::check(format.property(noteLinkProperty).toString() == href, "a pasted link is the note's link",
                        html + u'\n' + href);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureWidgets();
    const QString html = fuzz::text(data, size);
    PastingView view;
    QMimeData clipboard;
    clipboard.setHtml(html);
    view.insertFromMimeData(&clipboard);
    pastedNoteHoldsOnlyText(*view.document(), html);
    view.undo();
    fuzz::check(view.document()->isEmpty(), "one undo takes the whole paste back", html);
    return 0;
}
