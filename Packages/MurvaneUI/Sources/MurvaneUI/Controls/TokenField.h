// A one-line field of separate entries (names, addresses): while the user edits it, it is plain text
// with the entries separated by commas; otherwise each entry is drawn as a rounded token.
#pragma once

#include <QLineEdit>
#include <QList>
#include <QRectF>
#include <QStringList>

namespace murvane {

class TokenField : public QLineEdit
{
    Q_OBJECT
public:
    explicit TokenField(QWidget *parent = nullptr);

    // The entries of the text: split at commas and line breaks, trimmed, empty ones left out.
    QStringList tokens() const;

    // Where each token is drawn while the field is not being edited (those that fit).
    QList<QRectF> tokenRects() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace murvane
