// The chat views' world: the window tests' sealed theme, clock and scheduler, with a client signed
// in against the loopback server.
#pragma once

#include "ChatTestSupport.h"

#include "../Support/WindowTestFixture.h"

namespace murvane::test::chat {

class ChatWindowTest : public WindowTest
{
public:
    ChatWindowTest() : m_activity(activity)
    {
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
    }

    HttpServer server;
    FakeSystemActivity activity;
    std::shared_ptr<Authorized::Client> client = signedInClient();

private:
    ScopedSystemActivity m_activity;
};

} // namespace murvane::test::chat
