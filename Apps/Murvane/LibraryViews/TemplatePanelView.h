// The detail column's template editor: header with kind badge, name, status pill and meta line;
// the settings fields with their floating lists and the kind picker; tags with the add-tag card; the
// AI instruction with its word count and suggestion chips; linked meetings with the picker of the
// next two weeks; the save bar in edit mode; the unsaved-draft prompt and the delete confirmation.
// The widgets only show `TemplatePanelState` and hand it the user's actions.
#pragma once

#include "Murvane/LibraryViews/TemplatePanelState.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
class QVBoxLayout;

namespace murvane {
class AuthorizedViewModel;
}

namespace murvane::LibraryViews {

class BoxButton;

class TemplatePanelView : public QWidget
{
    Q_OBJECT
public:
    explicit TemplatePanelView(TemplatePanelState::Options options, QWidget *parent = nullptr);
    ~TemplatePanelView() override;

    TemplatePanelState *state() const { return m_state; }
    // Rebuilds at once what a change would rebuild on the next turn (tests, renders).
    void refreshNow();

    // Named parts, for tests.
    QWidget *fieldTrigger(SettingFieldKind field) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void scheduleRefresh();
    void rebuild();
    void buildContent();
    QWidget *buildHeader(const Authorized::Template &shown);
    QWidget *buildSettings();
    QWidget *buildSettingField(SettingFieldKind field, const QString &labelKey);
    QWidget *buildValueView(SettingFieldKind field, bool editing);
    QWidget *buildList(SettingFieldKind field);
    QWidget *buildTags();
    QWidget *buildPrompt(const Authorized::Template &shown);
    QWidget *buildMeetings();
    QWidget *buildPicker();
    QWidget *buildSaveBar();
    QWidget *buildKindPicker();
    void placeOverlays();
    QString structureKey() const;
    void updateLiveTexts();
    void syncAlerts();
    void clearFocus();

    TemplatePanelState *m_state;
    bool m_refreshPending = false;
    bool m_visible = false;
    QVBoxLayout *m_root;
    QPointer<QWidget> m_notFound;
    QPointer<QWidget> m_content;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_saveBar;
    QPointer<QLineEdit> m_nameField;
    QPointer<QPlainTextEdit> m_promptEditor;
    QPointer<QWidget> m_openList;
    QPointer<QWidget> m_kindPicker;
    QPointer<QWidget> m_kindBadge;
    QPointer<QWidget> m_addTagCard;
    QPointer<QWidget> m_closeLayer;
    QPointer<QWidget> m_meetingsStack;
    QPointer<QMessageBox> m_alert;
    QHash<int, QPointer<QWidget>> m_triggers;
    int m_scrollOffset = 0;
    QString m_structureKey;
};

// The editor for a template id over the signed-in graph's models.
TemplatePanelView *makeTemplatePanel(const QString &templateId, AuthorizedViewModel *graph, Router *router,
                                     QWidget *parent);

} // namespace murvane::LibraryViews
