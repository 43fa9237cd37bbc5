// The Integrations page of the Connections settings: category chips over a scrolling list of
// sections (notes, tasks, AI models, AI assistants), drawn from the page's model and drawn again
// whenever the model or the profile's connector list changes.
#pragma once

#include "Murvane/Integrations/IntegrationRows.h"
#include "Murvane/Integrations/IntegrationsPageModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace murvane {
class CalendarAPIService;
}

namespace murvane::Settings {

class RootView;

class IntegrationsView : public QWidget
{
    Q_OBJECT
public:
    // The view owns the model (its state lives as long as the page is shown).
    explicit IntegrationsView(Integrations::IntegrationsPageModel *model, QWidget *parent = nullptr);
    // With the calendar sources block, made once by `calendarSources` and kept across redraws; it
    // shows under "All" and "Calendars".
    IntegrationsView(Integrations::IntegrationsPageModel *model, std::function<QWidget *()> calendarSources,
                     QWidget *parent = nullptr);

    Integrations::IntegrationsPageModel &model() const { return *m_model; }
    // Draws the sections again at once (the model's changes do it on the next turn).
    void rebuild();
    // The row of a provider in the shown sections, if any.
    Integrations::IntegrationRow *row(Authorized::IntegrationProvider provider) const;
    QWidget *content() const { return m_content; }
    // Opens the page at a tool: its category chosen, its row kept in view while the page fills in,
    // until the person scrolls or picks a category.
    void reveal(Authorized::IntegrationProvider provider);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRebuild();
    void keepRevealedInView();
    QWidget *buildContent();
    void addConnectorRow(QVBoxLayout *layout, Authorized::IntegrationProvider provider);
    void addCraftRow(QVBoxLayout *layout);
    void addObsidianRow(QVBoxLayout *layout);
    void addWebhookRow(QVBoxLayout *layout);
    void addKeyRow(QVBoxLayout *layout, Authorized::IntegrationProvider provider);
    void copy(const QString &text);

    Integrations::IntegrationsPageModel *m_model;
    QWidget *m_chips = nullptr;
    QVBoxLayout *m_slot = nullptr;
    QScrollArea *m_scroll = nullptr;
    std::optional<Authorized::IntegrationProvider> m_revealed;
    QPointer<QWidget> m_content;
    std::function<QWidget *()> m_makeCalendarSources;
    QPointer<QWidget> m_calendarSources;
    bool m_rebuildScheduled = false;
};

QWidget *integrationsPage(RootView &root);

// After an identity account (or its calendar) was removed: the backend's calendars are forgotten at
// once, so no calendar of the removed account stays listed, fetched again, and `reloadSections`
// runs once the fetch has ended.
void reloadCalendarsAfterRemoval(CalendarAPIService &api, std::function<void()> reloadSections);

} // namespace murvane::Settings
