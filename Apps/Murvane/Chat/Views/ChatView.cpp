/*
 * Places a message list above an input bar and wires both to one chat model. The constructor fills
 * in the handlers the host left out, hands them to the two widgets, and then keeps the bar's
 * streaming state in step with the model's service.
 */
#include "Murvane/Chat/Views/ChatView.h"

#include <QVBoxLayout>

namespace murvane::Chat {

ChatView::ChatView(Options options, QWidget *parent) : QWidget(parent), m_model(options.viewModel)
{
    // The callbacks capture this guarded pointer and not the view, so they do nothing once the
    // model has been destroyed.
    QPointer<ViewModel> model = m_model;
    if (!options.onCommandClick)
        options.onCommandClick = [model](const MessageCommand &command) {
            if (model)
                model->performCommand(command);
        };
    if (!options.onFeedback)
        options.onFeedback = [model](const QString &id, const std::optional<QString> &feedback) {
            if (model)
                model->sendFeedback(id, feedback);
        };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = new ChatMessagesList({.viewModel = model,
                                   .onCategoryClick = options.onCategoryClick,
                                   .onCommandClick = options.onCommandClick,
                                   .onFeedback = options.onFeedback},
                                  this);
    column->addWidget(m_list, 1);
    ChatInputBar::Options bar = std::move(options.inputBar);
    bar.placeholder = options.placeholder;
    // With the model gone, the default sender returns false, which means the text was not taken.
    if (options.onSend)
        bar.onSend = std::move(options.onSend);
    else
        bar.onSend = [model](const QString &text) { return model ? model->sendMessage(text) : false; };
    bar.onStop = [model] {
        if (model)
            model->streamingService()->cancel();
    };
    m_input = new ChatInputBar(std::move(bar), this);
    auto *inputHolder = new QVBoxLayout;
    inputHolder->setContentsMargins(12, 6, 12, 14);
    inputHolder->addWidget(m_input);
    column->addLayout(inputHolder);
    if (model) {
        // The signal reports changes only, so a view opened while an answer is already streaming
        // needs the state set once by hand.
        m_input->setStreaming(model->streamingService()->isStreaming());
        connect(model->streamingService(), &StreamingChatService::isStreamingChanged, this, [this] {
            if (m_model)
                m_input->setStreaming(m_model->streamingService()->isStreaming());
        });
    }
}

} // namespace murvane::Chat
