// The tags and contexts the error-report context hands over, kept instead of reaching a scope.
#pragma once

#include "Murvane/AppServices/ErrorReportContextService.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace murvane::test {

// Swaps the shared service's two sinks for lambdas that fill its own maps, and puts the earlier
// ones back on destruction.
class ErrorScopeCapture
{
public:
    ErrorScopeCapture()
        : m_service(ErrorReportContextService::shared())
        , m_tagSink(m_service.tagSink)
        , m_contextSink(m_service.contextSink)
    {
        // A key sent again replaces its earlier value.
        m_service.tagSink = [this](const QString &value, const QString &key) { tags[key] = value; };
        m_service.contextSink = [this](const QVariantMap &context, const QString &key) { contexts[key] = context; };
    }
    ~ErrorScopeCapture()
    {
        // The lambdas hold this object's address, so they must go before it does; nested captures
        // must end in reverse order.
        m_service.tagSink = m_tagSink;
        m_service.contextSink = m_contextSink;
    }
    // Empty if no context came under that key.
    QVariantMap state() const { return contexts.value("murvane_state"); }

    QMap<QString, QString> tags;
    QMap<QString, QVariantMap> contexts;

private:
    // Stays declared before the saved sinks, whose initialisers read through it.
    ErrorReportContextService &m_service;
    std::function<void(const QString &, const QString &)> m_tagSink;
    std::function<void(const QVariantMap &, const QString &)> m_contextSink;
};

} // namespace murvane::test
