/*
 * Builds the context menu of one recording and wires its items to the recordings model, the
 * clipboard, the toasts and analytics. What the menu holds is settled once, when it is built, from
 * the preview's id and processing state and from the callbacks that are set. The handlers run
 * later, so they work on captured copies and guarded pointers and not on the struct itself. Folder
 * moves and link copies are also reported as analytics events, while starring and deleting only go
 * to the model here.
 */
#include "Murvane/Tiles/RecordingRowContextMenu.h"

#include "Murvane/Localization/NotesListTexts.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsValues.h"
#include "Murvane/Recordings/ToastPresenter.h"
#include "Murvane/UIKit/MenuItemText.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/AppURLs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>

namespace murvane::NotesList {

namespace recording_row_context_menu {

// The feature, action and id vary from call to call, while screen and placement are fixed to the
// recordings list. Without `metadata` the key is left out altogether and not sent empty, as
// happens when a link is copied.
void trackRecordingEvent(const QString &info, const QString &feature, const QString &action, const QString &id,
                         const std::optional<QString> &metadata)
{
    QVariantMap properties{{QStringLiteral("meta.info"), info},
                           {QStringLiteral("meta.introduced_in"), QStringLiteral("3.0.0")},
                           {QStringLiteral("feature"), feature},
                           {QStringLiteral("screen"), QStringLiteral("recordings")},
                           {QStringLiteral("placement"), QStringLiteral("recordings")},
                           {QStringLiteral("action"), action},
                           {QStringLiteral("recording_id"), id}};
    if (metadata)
        properties.insert(QStringLiteral("metadata"), *metadata);
    AnalyticsTracker::trackEvent(
            AnalyticsEvent(QStringLiteral("app_recording"), analytics::withMicrophoneName(std::move(properties))));
}

// The colour is looked up when the icon is made and baked into its pixmap, so an icon already
// built does not follow a later palette change.
QIcon menuItemSymbol(const QString &symbol, ColorToken token = ColorToken::textMuted)
{
    return QIcon(QPixmap::fromImage(Symbols::image(symbol, 14, paletteColor(token))));
}

} // namespace recording_row_context_menu

using namespace recording_row_context_menu;

// Without a preview the menu comes back empty, yet never null, so a caller can use the result
// unchecked. The menu belongs to `parent` and owns its actions and submenu.
QMenu *RecordingRowContextMenu::build(QWidget *parent) const
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("recordingContextMenu"));
    if (!preview)
        return menu;
    // The preview and the model can be destroyed while the menu is open. QPointer turns null when
    // that happens, and each handler tests it before use; the id is copied so that it outlives the
    // preview.
    QPointer<Recordings::Preview> shown(preview);
    QPointer<Recordings::Model> model(recordingsModel);
    const QString id = preview->id();
    const bool processing = preview->isEffectivelyProcessing();

    if (onEnterSelectionMode && !isSelectionMode) {
        menu->addAction(menuItemSymbol(QStringLiteral("checkmark.circle")),
                        menuItemText(text(QStringLiteral("recording.bulk.select"))), onEnterSelectionMode);
        menu->addSeparator();
    }
    // A recording still being processed gets no title, link or delete item; moving and starring
    // stay available.
    if (!processing && onEditTitle)
        menu->addAction(menuItemSymbol(QStringLiteral("pencil")),
                        menuItemText(text(QStringLiteral("recording.menu.edit_title"))), onEditTitle);

    // Kept on this computer, not uploaded: folders and the web link are the backend's, which does
    // not have the recording yet.
    const bool notUploaded = Recordings::isUncreatedRecordingId(id);
    if (!notUploaded) {
        QMenu *move = menu->addMenu(menuItemSymbol(QStringLiteral("folder")),
                                    menuItemText(text(QStringLiteral("recording.menu.move_to_folder"))));
        move->setObjectName(QStringLiteral("moveToFolderMenu"));
        // No folder is passed as nullopt, which takes the recording out of the one it is in.
        // `menu` is the context object of this connection, so the handler goes away with the menu.
        move->addAction(menuItemText(text(QStringLiteral("recording.menu.no_folder"))), menu, [model, id] {
            if (model)
                model->moveRecording(id, std::nullopt, true);
            trackRecordingEvent(QStringLiteral("Remove From Folder"), QStringLiteral("recording_edit"),
                                QStringLiteral("edit"), id, QStringLiteral("move_to_folder"));
        });
        move->addSeparator();
        for (const Authorized::Folder &folder : folders) {
            // The folder's id is captured by value because `folder` is only a reference into the
            // list being looped over, and the handler runs long after the loop has ended.
            QAction *item = move->addAction(menuItemText(folder.name), menu, [model, id, folderId = folder.id] {
                if (model)
                    model->moveRecording(id, folderId, true);
                trackRecordingEvent(QStringLiteral("Move To Folder"), QStringLiteral("recording_edit"),
                                    QStringLiteral("edit"), id, QStringLiteral("move_to_folder"));
            });
            // Carries the folder's id on the action, so an item can be matched to its folder
            // without relying on the name shown.
            item->setData(folder.id);
        }
    }

    const bool starred = preview->starred();
    menu->addAction(menuItemSymbol(starred ? QStringLiteral("star.fill") : QStringLiteral("star")),
                    menuItemText(text(starred ? QStringLiteral("recording.menu.unstar")
                                              : QStringLiteral("recording.menu.star"))),
                    menu, [shown, model, id] {
                        // The star is read again at the click, so the flip starts from its current
                        // value and not from the one the label was built with. The preview changes
                        // first, so the card has the new state before the model is told of it.
                        if (!shown)
                            return;
                        const bool next = !shown->starred();
                        shown->setStarred(next);
                        if (model)
                            model->toggleStar(id, next);
                    });

    if (!processing) {
        menu->addSeparator();
        Recordings::ToastPresenter *presenter = toasts;
        if (!notUploaded) {
            menu->addAction(
                    menuItemSymbol(QStringLiteral("link")),
                    menuItemText(text(QStringLiteral("recording.export.copy_link"))), menu, [id, presenter] {
                        QGuiApplication::clipboard()->clear();
                        QGuiApplication::clipboard()->setText(AppURLs::noteWebURL(id).toString(QUrl::FullyEncoded));
                        if (presenter)
                            presenter->showToast(Recordings::ToastStyle::success,
                                                 text(QStringLiteral("app.action.copied")), std::nullopt);
                        trackRecordingEvent(QStringLiteral("Copy Recording Link"), QStringLiteral("recording_share"),
                                            QStringLiteral("copy"), id, std::nullopt);
                    });
            menu->addSeparator();
        }
        // Deleting also removes the local copies: it asks first, as the bulk delete does.
        std::function<bool()> ask = confirmDelete;
        // The handler holds its own copy of the callback, as this struct may be gone by the time
        // of the click. Returning false from it cancels the deletion; with no callback set, the
        // deletion goes ahead unasked.
        QAction *remove
                = menu->addAction(menuItemSymbol(QStringLiteral("trash"), ColorToken::danger),
                                  menuItemText(text(QStringLiteral("app.action.delete"))), menu, [model, id, ask] {
                                      if (ask && !ask())
                                          return;
                                      if (model)
                                          model->removeRecording(id, true);
                                  });
        remove->setObjectName(QStringLiteral("deleteRecording"));
    }
    return menu;
}

} // namespace murvane::NotesList
