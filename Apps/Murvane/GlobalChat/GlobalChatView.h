// The global chat: a header (title with rename in place, AI model menu, new chat, optional expand
// and close), the chips of the chosen scopes, the conversation, the input bar, and the scope picker
// floating over the lower part. Hosted by the window's chat sheet, the home ask dock and the chat
// detail; every host shares the signed-in user's one model.
//
//   auto *chat = new GlobalChat::MainView({.viewModel = graph->globalChatViewModel(),
//                                          .previews = graph->recordingModel()->previews(),
//                                          .onClose = [router] { router->dismissSheet(); },
//                                          .loadsHistoryOnAppear = true}, sheet);
#pragma once

#include "Murvane/Chat/Views/ChatInputBar.h"
#include "Murvane/Chat/Views/ChatMessagesList.h"
#include "Murvane/GlobalChat/GlobalChatViewModel.h"
#include "Murvane/GlobalChat/ScopeViews.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace murvane {
class ElidedLabel;
}

namespace murvane::Recordings {
class Previews;
}

class QGraphicsOpacityEffect;

namespace murvane::GlobalChat {

class MainView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        ViewModel *viewModel = nullptr;
        // The user's recordings: the picker's recordings and tags.
        Recordings::Previews *previews = nullptr;
        // The user's folders and templates for the picker.
        std::function<QList<Authorized::Folder>()> folders;
        std::function<QList<Authorized::Template>()> templates;
        std::function<void()> onClose;
        bool loadsHistoryOnAppear = false;
        bool focusesInputOnAppear = false;
        std::function<void()> onExpand;
    };

    // The scope picker comes up from the chat's bottom edge fading in, and goes back the same way,
    // over this (ease in and out; at once under reduced motion).
    static constexpr double pickerTransitionSeconds = 0.15;

    explicit MainView(Options options, QWidget *parent = nullptr);

    // The title shown: the selected chat's in the history, else the default title.
    QString chatTitle() const;
    bool isEditingTitle() const { return m_isEditingTitle; }
    void beginEditingTitle();
    void commitTitle();
    void cancelTitle();
    // The recordings the picker offers: the local ones matching the filter (the first 20 without
    // one), then the server's results not among them.
    QList<RecordingChoice> pickerRecordings() const;
    // The tags of the user's recordings, each once, in order of first appearance.
    QStringList pickerTags() const;
    QString placeholder() const;

    Chat::ChatMessagesList *messagesList() const { return m_list; }
    QAbstractButton *closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void sync();
    void syncPicker();
    void placePicker();
    void rebuildList();
    void track(const QString &info, int major, int minor, int patch, const QString &action,
               std::optional<int> feature, std::optional<QString> metadata = std::nullopt,
               std::optional<int> characters = std::nullopt);

    Options m_options;
    QPointer<ViewModel> m_model;
    bool m_isEditingTitle = false;
    ElidedLabel *m_title = nullptr;
    QLineEdit *m_titleField = nullptr;
    QToolButton *m_modelMenu = nullptr;
    QLabel *m_modelName = nullptr;
    QAbstractButton *m_newChat = nullptr;
    QAbstractButton *m_expand = nullptr;
    QAbstractButton *m_close = nullptr;
    ScopeChipsBar *m_chips = nullptr;
    QWidget *m_listHolder = nullptr;
    Chat::ChatMessagesList *m_list = nullptr;
    Chat::ChatInputBar *m_input = nullptr;
    ScopePicker *m_picker = nullptr;
    QGraphicsOpacityEffect *m_pickerOpacity = nullptr;
    // How far the picker is in (0: gone below the chat's bottom edge, 1: in its place) and where it
    // is going.
    double m_pickerPresence = 0;
    bool m_pickerWanted = false;
    std::optional<QString> m_listChatId;
};

// The main window's chat sheet (750 x 550): the global chat with its close button; every way of
// closing it runs `onClose`.
class Sheet : public QDialog
{
    Q_OBJECT
public:
    Sheet(MainView::Options options, QWidget *parent = nullptr);
    MainView *view() const { return m_view; }
    void reject() override;

private:
    std::function<void()> m_onClose;
    MainView *m_view = nullptr;
};

} // namespace murvane::GlobalChat
