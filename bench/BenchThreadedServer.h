// What the benchmarks with a loopback backend share: the HTTP server on a thread of its own, so
// that its reading and writing is not counted as the GUI's work.
#pragma once

#include <MurvaneTestSupport/HttpServer.h>

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QUrl>

#include <functional>

namespace bench {

class ThreadedHttpServer
{
public:
    // Runs on the server's thread before the constructor returns: adds the routes and gives the
    // address the client is to use. `context` lives on that thread; work queued to it runs there.
    using SetUp = std::function<QUrl(murvane::test::HttpServer &server, QObject *context)>;

    explicit ThreadedHttpServer(const SetUp &setUp)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
                &m_context,
                [this, &setUp] {
                    m_server = new murvane::test::HttpServer;
                    m_url = setUp(*m_server, &m_context);
                },
                Qt::BlockingQueuedConnection);
    }
    ~ThreadedHttpServer()
    {
        QMetaObject::invokeMethod(
                &m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ThreadedHttpServer(const ThreadedHttpServer &) = delete;
    ThreadedHttpServer &operator=(const ThreadedHttpServer &) = delete;

    QUrl url() const { return m_url; }

private:
    QThread m_thread;
    QObject m_context; // lives on the thread; its calls run there
    murvane::test::HttpServer *m_server = nullptr;
    QUrl m_url;
};

} // namespace bench
