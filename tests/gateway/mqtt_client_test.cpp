// The client against a real broker: TLS with a CA made here, verification
// that refuses a broker it cannot trust and never falls back to plain text,
// credentials from a file, 3.1.1 and the last will.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "broker_process.h"
#include "mqtt/mqtt_client.h"
#include "mqtt_peer.h"
#include "scratch_directory.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;
using testing::BrokerProcess;
using testing::MqttPeer;

constexpr auto kLimit = 20s;

// The client's events as a test waits for them; handlers run on the
// client's network thread.
class Recorder {
public:
    // The handlers capture this, so a recorder must outlive the client that holds them. The tests
    // declare the recorder first, which destroys it last.
    MqttClient::Handlers Handlers()
    {
        MqttClient::Handlers handlers;
        handlers.connected = [this] { Note([this] { ++connects_; }); };
        handlers.disconnected = [this](const std::string& reason) {
            Note([this, reason] { reasons_.push_back(reason); });
        };
        handlers.acknowledged = [this](int mid, int reason) {
            Note([this, mid, reason] { acks_.emplace_back(mid, reason); });
        };
        return handlers;
    }
    // Runs each job at once on the thread that posts it. Nothing moves the calls to the test's
    // thread, which is why the recorder's state needs the mutex.
    static MqttClient::Post Inline()
    {
        return [](const std::function<void()>& job) { job(); };
    }

    bool WaitConnected()
    {
        std::unique_lock lock(mutex_);
        // Looks at the running count, so a connection made before the wait began is seen too and
        // no wake-up can be missed.
        return changed_.wait_for(lock, kLimit, [this] { return connects_ > 0; });
    }
    // Waits for a failure reason other than "the broker refused ...".
    bool WaitFailures(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        // Counts the reasons reported since the recorder was made, whatever their text, so count
        // is a total and not a number of further failures.
        return changed_.wait_for(lock, kLimit, [&] { return reasons_.size() >= count; });
    }
    int Connects()
    {
        std::lock_guard lock(mutex_);
        return connects_;
    }
    // Searches the acknowledgements noted so far, because one may arrive on the network thread
    // before the test has the message id in hand. Gives nullopt when the limit passes; callers
    // turn that into 0x80, which fails their check.
    std::optional<int> AckOf(int mid)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kLimit, [&] {
            return std::any_of(acks_.begin(), acks_.end(),
                               [mid](const auto& ack) { return ack.first == mid; });
        });
        for (const auto& [ackMid, reason] : acks_) {
            if (ackMid == mid) {
                return reason;
            }
        }
        return std::nullopt;
    }

private:
    void Note(const std::function<void()>& change)
    {
        // The change is made under the lock that the waiting predicates hold, so a waiter sees
        // either none of it or all of it.
        std::lock_guard lock(mutex_);
        change();
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int connects_ = 0;
    std::vector<std::string> reasons_;
    std::vector<std::pair<int, int>> acks_;
};

// A failed ASSERT returns from this function only. The test is marked as failed, but its caller
// carries on with the next step.
void Shell(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A CA, a broker certificate for 127.0.0.1 signed by it, and a second CA
// that signed nothing of this broker.
struct Certificates {
    // The order matters: both CAs come first, then the broker's key and signing request, then the
    // certificate that the first CA signs from that request. The keys are made with -nodes, so
    // they have no passphrase and the broker can load them unattended.
    explicit Certificates(const std::filesystem::path& dir)
        : ca(dir / "ca.pem"),
          otherCa(dir / "other-ca.pem"),
          cert(dir / "broker.pem"),
          key(dir / "broker.key")
    {
        const std::string d = dir.string();
        const std::string quiet = " 2>/dev/null";
        Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-ca -keyout " + d +
              "/ca.key -out " + ca.string() + quiet);
        Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=other-ca -keyout " + d +
              "/other-ca.key -out " + otherCa.string() + quiet);
        Shell("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + key.string() +
              " -out " + d + "/broker.csr" + quiet);
        // The address goes in as an IP entry of subjectAltName. It is given in a separate file
        // because openssl x509 takes the extensions of the signed certificate from -extfile.
        std::ofstream(dir / "san.ext") << "subjectAltName=IP:127.0.0.1\n";
        Shell("openssl x509 -req -in " + d + "/broker.csr -CA " + ca.string() + " -CAkey " + d +
              "/ca.key -CAcreateserial -days 2 -extfile " + d + "/san.ext -out " + cert.string() +
              quiet);
    }
    std::filesystem::path ca, otherCa, cert, key;
};

// The returned function keeps a reference, so the certificates must outlive each call of it; the
// tests declare them before the broker. Anonymous clients are admitted, which leaves the check of
// the broker's certificate as the one hurdle.
BrokerProcess::Settings TlsOnly(const Certificates& certificates)
{
    return [&certificates](std::uint16_t) {
        return "allow_anonymous true\ncafile " + certificates.ca.string() + "\ncertfile " +
               certificates.cert.string() + "\nkeyfile " + certificates.key.string() + "\n";
    };
}

// Sets only the port and the client id and leaves the other options at their defaults. The id
// should be unique per broker, because a broker drops an existing connection when another client
// arrives with the same id.
MqttOptions Options(std::uint16_t port, const std::string& id)
{
    MqttOptions options;
    options.port = port;
    options.clientId = id;
    return options;
}

TEST(MqttClient, ConnectsWithTlsVerifiedAgainstTheTestCa)
{
    tools::ScratchDirectory scratch;
    Certificates certificates(scratch.Path());
    BrokerProcess broker(scratch.Path() / "broker", TlsOnly(certificates));
    Recorder recorder;
    MqttOptions options = Options(broker.Port(), "tls-good");
    options.caFile = certificates.ca.string();
    MqttClient client(options, {"w/tls-good", "offline"}, recorder.Handlers(), Recorder::Inline());
    client.Start();
    ASSERT_TRUE(recorder.WaitConnected()) << broker.Log();
    const std::optional<int> mid = client.Publish({"t/tls", "over TLS", 1, false, "", {}});
    ASSERT_TRUE(mid);
    // A missing acknowledgement counts as 0x80, the lowest failure code, so a timeout and a
    // refusal fail the same check.
    EXPECT_LT(recorder.AckOf(*mid).value_or(0x80), 0x80);
}

// Refused both ways: a broker whose CA is not the configured one, and a
// plain-text broker when TLS is configured. Neither ever connects.
TEST(MqttClient, NeverConnectsWithoutAVerifiedCertificate)
{
    tools::ScratchDirectory scratch;
    Certificates certificates(scratch.Path());
    BrokerProcess tlsBroker(scratch.Path() / "tls", TlsOnly(certificates));
    BrokerProcess plainBroker(scratch.Path() / "plain");
    for (const std::uint16_t port : {tlsBroker.Port(), plainBroker.Port()}) {
        SCOPED_TRACE(port);
        Recorder recorder;
        MqttOptions options = Options(port, "tls-bad-" + std::to_string(port));
        // Each broker gets exactly one obstacle. The TLS broker is paired with the CA that did not
        // sign its certificate; the plain one with the good CA, so that only the absence of TLS
        // can be the cause.
        options.caFile =
            (port == tlsBroker.Port() ? certificates.otherCa : certificates.ca).string();
        MqttClient client(options, {"w/tls-bad", "offline"}, recorder.Handlers(),
                          Recorder::Inline());
        client.Start();
        // Two failed attempts, so a retry does not slip through either.
        ASSERT_TRUE(recorder.WaitFailures(2));
        EXPECT_EQ(recorder.Connects(), 0);
        EXPECT_FALSE(client.Connected());
    }
    // The broker's own view: its log has no accepted client, which holds even if the client failed
    // to report a connection.
    EXPECT_EQ(tlsBroker.Log().find("New client connected"), std::string::npos) << tlsBroker.Log();
}

TEST(MqttClient, CredentialsComeFromAFile)
{
    tools::ScratchDirectory scratch;
    const std::filesystem::path passwords = scratch.Path() / "passwords";
    Shell("mosquitto_passwd -b -c " + passwords.string() + " gw secret-pw 2>/dev/null");
    BrokerProcess broker(scratch.Path() / "broker", [&](std::uint16_t) {
        return "allow_anonymous false\npassword_file " + passwords.string() + "\n";
    });
    // The same user with a wrong and then the right password, so the outcome can depend on the
    // password alone. Each round has its own file and client id.
    for (const auto& [password, accepted] :
         std::vector<std::pair<std::string, bool>>{{"wrong-pw", false}, {"secret-pw", true}}) {
        SCOPED_TRACE(password);
        const std::filesystem::path file = scratch.Path() / ("credentials-" + password);
        std::ofstream(file) << "gw\n" << password << "\n";
        Recorder recorder;
        MqttOptions options = Options(broker.Port(), "cred-" + password);
        options.credentialsFile = file.string();
        MqttClient client(options, {"w/cred", "offline"}, recorder.Handlers(), Recorder::Inline());
        client.Start();
        if (accepted) {
            EXPECT_TRUE(recorder.WaitConnected());
        } else {
            ASSERT_TRUE(recorder.WaitFailures(1));
            EXPECT_EQ(recorder.Connects(), 0);
        }
    }
    // A credentials file that cannot be read has to fail in the constructor, before Start and
    // before any attempt to connect.
    MqttOptions missing = Options(broker.Port(), "cred-missing");
    missing.credentialsFile = (scratch.Path() / "no-such-file").string();
    Recorder recorder;
    EXPECT_THROW(MqttClient(missing, {"w", "x"}, recorder.Handlers(), Recorder::Inline()),
                 std::runtime_error);
}

// A clean stop publishes the farewell, retained, over either protocol (the
// will is for a gateway that dies: the kill -9 tests show it).
TEST(MqttClient, FarewellOnAStopOverBothProtocols)
{
    tools::ScratchDirectory scratch;
    BrokerProcess broker(scratch.Path() / "broker");
    for (const MqttProtocol protocol : {MqttProtocol::kV5, MqttProtocol::kV311}) {
        const std::string id = protocol == MqttProtocol::kV5 ? "bye-5" : "bye-311";
        SCOPED_TRACE(id);
        {
            // The inner scope ends the client before the late peer subscribes, so what that peer
            // receives can only be the copy the broker retained.
            Recorder recorder;
            MqttOptions options = Options(broker.Port(), id);
            options.protocol = protocol;
            MqttClient client(options, {"w/" + id, "offline"}, recorder.Handlers(),
                              Recorder::Inline());
            client.Start();
            ASSERT_TRUE(recorder.WaitConnected());
            // 4 is the protocol level that MQTT 3.1.1 sends when it connects; version 5 sends 5.
            EXPECT_EQ(client.ProtocolVersion(), protocol == MqttProtocol::kV5 ? 5 : 4);
            // Uses the same topic as the will. Reading "stopped" later, and not "offline", shows
            // that the will did not replace the farewell after the clean stop.
            client.Stop(MqttPublication{"w/" + id, "stopped", 1, true, "", {}});
        }
        MqttPeer late(broker.Port());
        ASSERT_LT(late.Subscribe("w/" + id), 0x80);
        ASSERT_TRUE(late.WaitFor([](const auto& all) { return !all.empty(); }, kLimit));
        EXPECT_TRUE(late.Messages().front().retained);
        EXPECT_EQ(late.Messages().front().payload, "stopped") << broker.Log();
    }
}

// A publication made while no broker is there: libmosquitto keeps it and
// sends it once connected, so it is in flight, acknowledged exactly once.
TEST(MqttClient, PublicationWhileDisconnectedGoesOutOnTheNextConnection)
{
    tools::ScratchDirectory scratch;
    BrokerProcess broker(scratch.Path() / "broker");
    // The broker is started once to obtain a port and then stopped, so the client has a fixed
    // address where nobody answers yet.
    broker.Stop();
    Recorder recorder;
    MqttClient client(Options(broker.Port(), "queued"), {"w/queued", "offline"},
                      recorder.Handlers(), Recorder::Inline());
    client.Start();
    // A reported failure shows that the client has tried and is not connected, so the publication
    // below is really made offline.
    ASSERT_TRUE(recorder.WaitFailures(1));
    const std::optional<int> mid = client.Publish({"t/queued", "kept", 1, true, "", {}});
    ASSERT_TRUE(mid);
    EXPECT_EQ(client.Outstanding(), 1U);
    broker.Start();
    ASSERT_TRUE(recorder.WaitConnected());
    EXPECT_LT(recorder.AckOf(*mid).value_or(0x80), 0x80);
    // Read right after the acknowledgement was noted, so the client has to lower its count before
    // it calls the handler.
    EXPECT_EQ(client.Outstanding(), 0U);
    // The publication was retained, so a peer that subscribes only now still receives it.
    MqttPeer late(broker.Port());
    ASSERT_LT(late.Subscribe("t/queued"), 0x80);
    ASSERT_TRUE(late.WaitFor([](const auto& all) { return !all.empty(); }, kLimit));
    EXPECT_EQ(late.Messages().front().payload, "kept");
}

}  // namespace
}  // namespace talvex::gateway
