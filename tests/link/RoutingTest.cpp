// The dispatcher's routing, with the dispatcher open on a pseudo-terminal: each
// packet goes to the endpoint its flags name, and a link reset reaches both.
#include "PacketBuilder.h"
#include "PtyPair.h"
#include "RecordingEndpoint.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using linktest::Bytes;
using linktest::Concat;
using linktest::MakeAnswer;
using linktest::MakePacket;
using linktest::RecordingEndpoint;

namespace {

// Polls `condition` until it holds or a generous time is up.
bool Eventually(const std::function<bool()>& condition) {
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class Routing : public ::testing::Test {
protected:
    // The endpoints are registered before the receiver runs, as the client does.
    void Open(RecordingEndpoint* server) {
        comm().SetClient(&client);
        comm().SetServer(server);
        ASSERT_TRUE(comm().Open(pty.SlavePath().c_str()));
    }
    void TearDown() override {
        comm().Close();
        comm().SetClient(nullptr);
        comm().SetServer(nullptr);
    }
    static dtp::CDtpComm& comm() { return dtp::CDtpComm::Instance(); }

    testsupport::PtyPair pty;
    RecordingEndpoint client;
    const Bytes request = MakePacket(0, 0);
    const Bytes first = MakeAnswer(16, dtp::DTP_FLAG_TO_CLIENT, 0, 7);
};

TEST_F(Routing, PacketsForTheServerSideNeedAServerEndpoint) {
    Open(nullptr);
    pty.Send(Concat({request, first}));
    ASSERT_TRUE(Eventually([&] { return !client.Packets().empty(); }));
    EXPECT_EQ(client.Packets(), std::vector<Bytes>{first});
    EXPECT_EQ(client.Resets(), 0);
}

TEST_F(Routing, EachPacketGoesToTheEndpointItsFlagNames) {
    RecordingEndpoint server;
    Open(&server);
    pty.Send(Concat({request, first}));
    ASSERT_TRUE(Eventually([&] { return !client.Packets().empty(); }));
    EXPECT_EQ(server.Packets(), std::vector<Bytes>{request});
    EXPECT_EQ(client.Packets(), std::vector<Bytes>{first});
}

TEST_F(Routing, ResetReachesBothEndpoints) {
    RecordingEndpoint server;
    Open(&server);
    Bytes bad = first;
    bad[14] ^= 0x01;
    pty.Send(bad);
    ASSERT_TRUE(Eventually([&] { return client.Resets() > 0 && server.Resets() > 0; }));
    EXPECT_TRUE(client.Packets().empty());
    EXPECT_EQ(client.Resets(), 1);
    EXPECT_EQ(server.Resets(), 1);
}

} // namespace
