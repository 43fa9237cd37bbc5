// The scope picker (folders, tags, templates and recordings, filtered by the text after "@") and
// the bar of chips of the chosen scopes.
#pragma once

#include "Murvane/GlobalChat/ScopeOption.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace murvane::GlobalChat {

class ScopePicker : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        QList<Authorized::Folder> folders;
        QStringList tags;
        QList<Authorized::Template> templates;
        QList<RecordingChoice> recordings;
        QString filterText;
    };

    explicit ScopePicker(std::function<void(const ScopeOption &)> onSelect, QWidget *parent = nullptr);
    void setContent(Content content);
    const Content &content() const { return m_content; }

    static QList<Authorized::Folder> filteredFolders(const Content &content);
    static QStringList filteredTags(const Content &content);
    // Only templates that have an id can aim a chat.
    static QList<Authorized::Template> filteredTemplates(const Content &content);
    static bool hasNoResults(const Content &content);

    // The height of the box for its content, at most 300 points, with the shadow's margin.
    int preferredHeight() const;
    static constexpr int shadow = 8;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    std::function<void(const ScopeOption &)> m_onSelect;
    Content m_content;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_list = nullptr;
};

class ScopeChipsBar : public QWidget
{
    Q_OBJECT
public:
    explicit ScopeChipsBar(QWidget *parent = nullptr);
    // `onRemove` empty, or `locked`: the chips have no remove button.
    void setScopes(const QList<ScopeOption> &scopes, bool locked, std::function<void(const ScopeOption &)> onRemove);

protected:
    // A wheel turn (up and down too) moves the chips sideways.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The chips scroll sideways, without a scroll bar: many of them never widen the window.
    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QList<QWidget *> m_chips;
};

} // namespace murvane::GlobalChat
