// The character format a note editor's document has at one position.
#pragma once

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace murvane::test::notes {

inline QTextCharFormat formatAt(QTextDocument &document, int position)
{
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return cursor.charFormat();
}

} // namespace murvane::test::notes
