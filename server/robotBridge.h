#pragma once

#include "hubBackend.h"
#include "store.h"

class AdminApi;
class Publisher;
class RobotHub;

// The robot-link hub's view of the store: live sessions, farewells and the
// chat history. Store failures refuse the sign-on or lose one history line;
// they never take the hub down.
class StoreHubBackend : public HubBackend
{
public:
    explicit StoreHubBackend(Store &store) : m_store(store) {}

    std::optional<LinkAccount> accountForLinkKey(const QString &userId, const QString &linkKey) override;
    void endSession(const QString &userId, const QString &linkKey) override;
    void storeChatLine(const QString &userId, const QString &nickname, const QString &text) override;

private:
    Store &m_store;
};

// How published items reach the linked clients, and the operator's robot verbs.
namespace robotBridge {

struct Push
{
    QString title;
    QString message; // line breaks become "|" on the wire
};

Push noticePush(const Notice &notice);
Push callOpenedPush(const TradeCall &call);
Push callClosedPush(const TradeCall &call);

// Whether a linked account is told of the item: it may see the item (scope
// and level) and holds the permission digit of the board that shows it.
bool admitsNotice(const LinkAccount &account, const Notice &notice);
bool admitsCall(const LinkAccount &account, const TradeCall &call);

// Pushes every call and announcement the publisher publishes.
void connectPublisher(Publisher &publisher, RobotHub &hub);

// robot/message, robot/signout, robot/status, chat/admin and chat/kick.
void addAdminVerbs(AdminApi &admin, RobotHub &hub, Store &store);

} // namespace robotBridge
