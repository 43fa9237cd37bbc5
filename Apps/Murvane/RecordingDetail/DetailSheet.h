// Modal cards over a detail panel: a view inside the panel publishes a request, the panel's host
// collects the requests (the last present one in publishing order wins) and its overlay dims the
// panel and shows the card. The host also collects the composer heights of the tab views (largest
// wins, 0 when none), which the floating controls keep clear of.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane::RecordingDetail {

struct DetailSheetRequest
{
    QString id;
    // Makes the card's content; the card takes the content's own size.
    std::function<QWidget *(QWidget *parent)> content;
    // Called when the user dismisses the card; the publisher withdraws its request in it.
    std::function<void()> dismiss;

    // Requests are the same card exactly when their ids are equal.
    friend bool operator==(const DetailSheetRequest &a, const DetailSheetRequest &b) { return a.id == b.id; }
};

class DetailSheetHost : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // A publisher's request, or none to withdraw it. Publishers keep their first place in the order.
    void publish(QObject *publisher, std::optional<DetailSheetRequest> request);
    const std::optional<DetailSheetRequest> &current() const { return m_current; }

    void publishComposerHeight(QObject *publisher, double height);
    double composerHeight() const { return m_composerHeight; }

Q_SIGNALS:
    // Only when the shown card changes (a new id, or none).
    void currentChanged();
    void composerHeightChanged();

private:
    struct Entry
    {
        QPointer<QObject> publisher;
        std::optional<DetailSheetRequest> request;
        double composerHeight = 0;
    };
    Entry &entry(QObject *publisher);
    void collect();

    QList<Entry> m_entries;
    std::optional<DetailSheetRequest> m_current;
    double m_composerHeight = 0;
};

// Covers its area while the host has a request: a dim layer (a click dismisses) and the card in the
// middle (Escape dismisses).
class DetailSheetOverlay : public QWidget
{
    Q_OBJECT
public:
    DetailSheetOverlay(DetailSheetHost *host, QWidget *area);

    // The request's dismiss, as a click on the dim layer or Escape runs it.
    void dismiss();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void place();
    void animatePresence(double target);
    void applyPresence();

    QPointer<DetailSheetHost> m_host;
    QPointer<QWidget> m_card;
    // The card in its frame (room for the shadow), and a card on its way out.
    QPointer<QWidget> m_frame;
    QPointer<QWidget> m_leaving;
    double m_presence = 0;
    QString m_shownId;
};

} // namespace murvane::RecordingDetail
