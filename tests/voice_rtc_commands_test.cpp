/*
 * Drives the voice call commands by name through a Dispatcher, the way a page would, on loopback
 * addresses with a test tone for capture. The suite configures the module once; work the module
 * posts waits in a shared harness until a test drains it, and emitted events collect there too.
 * After each test everything is closed and the queue drained, since peers and tracks are limited
 * in number and would count against the next test. Further tests check the settings parser, the
 * event payloads and the program's command table without that fixture.
 */
#include "commands/voice_rtc.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <optional>
#include <set>

#include "commands/command_table.h"
#include "dispatcher.h"

namespace app_lib::commands::voice_rtc {
namespace {

using nlohmann::json;

// Posted work and emitted events, kept until a test runs them.
struct Harness {
  // Guards posted, which the function given to configure() fills and run_posted() empties.
  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  std::vector<std::pair<std::string, json>> events;

  void run_posted() {
    // Loops until the queue is empty, so work posted by other work runs in the same call.
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex);
        if (posted.empty()) return;
        // The item is moved out under the lock but run after its release: it may post again, and
        // locking a std::mutex twice on one thread is undefined.
        work = std::move(posted.front());
        posted.pop_front();
      }
      work();
    }
  }
};

// One instance for the whole process, because the callbacks handed to the module outlive a single
// fixture. Events therefore pile up across tests until something clears them.
Harness& harness() {
  static Harness h;
  return h;
}

class VoiceRtcCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Settings settings = settings_from("https://127.0.0.1:18446/voice/calls", "stun:127.0.0.1:3478");
    settings.capture.kind = ::app_lib::voice_rtc::Capture::Kind::TestTone;
    settings.playback.kind = ::app_lib::voice_rtc::Playback::Kind::Discard;
    settings.local_addresses = {"127.0.0.1"};
    // Posted work is queued and not run here, which lets a test decide when it happens.
    configure(settings, [](std::function<void()> work) {
      std::lock_guard lock(harness().mutex);
      harness().posted.push_back(std::move(work));
    });
  }
  void TearDown() override {
    // Closing comes first because it can post work, and the drain then runs that work before the
    // next test starts.
    close_all();
    harness().run_posted();
  }

  // The command's answer, or its failure text.
  Result<CommandValue> call(const std::string& name, json args) {
    // Stays empty if the command does not reply before dispatch() returns; that is reported as the
    // failure "no answer".
    std::optional<Result<CommandValue>> answer;
    CommandContext context;
    // This is the one way into the harness's events. It captures nothing local, so the module can
    // keep it: close_all() takes no context, and the events it causes arrive through an emit from
    // an earlier command.
    context.emit = [](const std::string& event, json payload) {
      harness().events.emplace_back(event, std::move(payload));
    };
    const bool found = dispatcher_.dispatch(name, CallPayload{std::move(args)}, context,
                                            [&](Result<CommandValue> r) { answer = std::move(r); });
    EXPECT_TRUE(found) << name;
    if (!answer) return fail("no answer");
    return std::move(*answer);
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed
  // creation gives 0, after the error has been recorded.
  std::uint64_t peer() {
    auto r = call("rtc_peer_create", {{"iceServers", json::array()}});
    EXPECT_TRUE(r) << r.error();
    return r ? (*r)["peerId"].get<std::uint64_t>() : 0;
  }

  // Runs each task inline on the calling thread, so the reply callback can refer to a local
  // variable of call().
  Dispatcher dispatcher_{command_defs(), [](std::function<void()> task) { task(); }};
};

TEST_F(VoiceRtcCommands, RefusesBadArgumentsWithTheirTexts) {
  const std::uint64_t p = peer();
  // A proper SDP header followed by 65536 more characters, so the text passes 64 KiB by the length
  // of the header.
  const std::string big_sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n" +
                              std::string(64 * 1024, 'a');
  // Takes the peer as a parameter so that the same builder also serves the case with an unknown
  // peer.
  auto dtmf = [](std::uint64_t peer, const std::string& tones, int duration, int gap) {
    return json{{"peerId", peer}, {"tones", tones}, {"duration", duration}, {"interToneGap", gap}};
  };
  const std::string good_sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n";
  struct Case {
    const char* what;
    const char* command;
    json args;
    const char* error;
  };
  const json stun = {{"urls", "stun:stun.example.org:3478"}};
  // Id 999 stands for something that does not exist. The oversized message names channel 999 and
  // still expects the size error, so size has to be checked before the channel is looked up. The
  // tone cases use the real peer p, so their range errors cannot be mistaken for a missing peer.
  const std::vector<Case> cases{
      {"turn server",
       "rtc_peer_create",
       {{"iceServers", {{{"urls", "turn:example.org"}}}}},
       "TypeError: invalid ice server"},
      {"url with a path",
       "rtc_peer_create",
       {{"iceServers", {{{"urls", "stun:example.org/x"}}}}},
       "TypeError: invalid ice server"},
      {"port too big",
       "rtc_peer_create",
       {{"iceServers", {{{"urls", "stun:example.org:70000"}}}}},
       "TypeError: invalid ice server"},
      {"no urls", "rtc_peer_create", {{"iceServers", {json::object()}}}, "TypeError: invalid ice server"},
      {"empty url list",
       "rtc_peer_create",
       {{"iceServers", {{{"urls", json::array()}}}}},
       "TypeError: invalid ice server"},
      {"five servers",
       "rtc_peer_create",
       {{"iceServers", {stun, stun, stun, stun, stun}}},
       "TypeError: invalid ice server"},
      {"five urls in one",
       "rtc_peer_create",
       {{"iceServers", {{{"urls", {"stun:a", "stun:b", "stun:c", "stun:d", "stun:e"}}}}}},
       "TypeError: invalid ice server"},
      {"not a list", "rtc_peer_create", {{"iceServers", "stun:a"}}, "TypeError: invalid ice server"},
      {"empty label", "rtc_data_channel_create", {{"peerId", p}, {"label", ""}}, "TypeError: invalid label"},
      {"label of 65",
       "rtc_data_channel_create",
       {{"peerId", p}, {"label", std::string(65, 'a')}},
       "TypeError: invalid label"},
      {"channel on no peer",
       "rtc_data_channel_create",
       {{"peerId", 999}, {"label", "x"}},
       "InvalidStateError: no such peer"},
      {"sdp too big",
       "rtc_peer_set_remote_description",
       {{"peerId", p}, {"type", "answer"}, {"sdp", big_sdp}},
       "OperationError: invalid sdp"},
      {"sdp not parsing",
       "rtc_peer_set_remote_description",
       {{"peerId", p}, {"type", "answer"}, {"sdp", "hello"}},
       "OperationError: invalid sdp"},
      {"remote offer",
       "rtc_peer_set_remote_description",
       {{"peerId", p}, {"type", "offer"}, {"sdp", good_sdp}},
       "OperationError: invalid sdp"},
      {"local answer",
       "rtc_peer_set_local_description",
       {{"peerId", p}, {"type", "answer"}, {"sdp", good_sdp}},
       "OperationError: invalid sdp"},
      {"remote on no peer",
       "rtc_peer_set_remote_description",
       {{"peerId", 999}, {"type", "answer"}, {"sdp", good_sdp}},
       "InvalidStateError: no such peer"},
      {"offer of no peer", "rtc_peer_create_offer", {{"peerId", 999}}, "InvalidStateError: no such peer"},
      {"stats of no peer", "rtc_peer_get_stats", {{"peerId", 999}}, "InvalidStateError: no such peer"},
      {"no such track", "rtc_peer_add_track", {{"peerId", p}, {"trackId", 999}}, "InvalidStateError: no such track"},
      {"enable no track",
       "rtc_track_set_enabled",
       {{"trackId", 999}, {"enabled", true}},
       "InvalidStateError: no such track"},
      {"stop no track", "rtc_track_stop", {{"trackId", 999}}, "InvalidStateError: no such track"},
      {"send on no channel",
       "rtc_data_channel_send",
       {{"channelId", 999}, {"data", "x"}},
       "InvalidStateError: no such channel"},
      {"message too big",
       "rtc_data_channel_send",
       {{"channelId", 999}, {"data", std::string(64 * 1024 + 1, 'x')}},
       "TypeError: message too large (64 KiB)"},
      {"close no channel", "rtc_data_channel_close", {{"channelId", 999}}, "InvalidStateError: no such channel"},
      {"a tone not dialled", "rtc_peer_insert_dtmf", dtmf(p, "12x", 100, 70), "TypeError: invalid dtmf"},
      {"lower-case tones", "rtc_peer_insert_dtmf", dtmf(p, "a", 100, 70), "TypeError: invalid dtmf"},
      {"tones of 257", "rtc_peer_insert_dtmf", dtmf(p, std::string(257, '1'), 100, 70), "TypeError: invalid dtmf"},
      {"a tone of 39 ms", "rtc_peer_insert_dtmf", dtmf(p, "1", 39, 70), "TypeError: invalid dtmf"},
      {"a tone of 6001 ms", "rtc_peer_insert_dtmf", dtmf(p, "1", 6001, 70), "TypeError: invalid dtmf"},
      {"a gap of 29 ms", "rtc_peer_insert_dtmf", dtmf(p, "1", 100, 29), "TypeError: invalid dtmf"},
      {"tones before an answer", "rtc_peer_insert_dtmf", dtmf(p, "1", 100, 70),
       "InvalidStateError: the remote takes no telephone events"},
      {"tones on no peer", "rtc_peer_insert_dtmf", dtmf(999, "1", 100, 70), "InvalidStateError: no such peer"},
  };
  for (const auto& c : cases) {
    auto r = call(c.command, c.args);
    ASSERT_FALSE(r) << c.what;
    // Compares the whole text, including the error name in front of the colon, so a changed
    // wording fails here.
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
  // The limits' edges are allowed.
  EXPECT_TRUE(call("rtc_data_channel_create", {{"peerId", p}, {"label", std::string(64, 'a')}}));
  std::string wide;
  // Each "é" takes two bytes in UTF-8, so this label is 64 characters but 128 bytes.
  for (int i = 0; i < 64; ++i) wide += "é";
  EXPECT_TRUE(call("rtc_data_channel_create", {{"peerId", p}, {"label", wide}})) << "characters, not bytes";
  // Four servers pass where five were refused. With p still open this is the second and last
  // allowed peer, so it also shows that the refused creations above took no place.
  EXPECT_TRUE(call("rtc_peer_create", {{"iceServers", {stun, stun, stun, {{"urls", {"stun:127.0.0.1"}}}}}}));
  EXPECT_TRUE(call("rtc_peer_close", {{"peerId", p}}));
  EXPECT_TRUE(call("rtc_peer_close", {{"peerId", p}})) << "closing twice is no error";
}

TEST_F(VoiceRtcCommands, SettingsAreTheCompiledOnes) {
  auto r = call("rtc_settings", json::object());
  ASSERT_TRUE(r) << r.error();
  // Both values come from the settings_from() call in the suite's setup; the ICE servers are
  // returned as a plain list of strings.
  EXPECT_EQ(
      *r, (CommandValue{{"callUrl", "https://127.0.0.1:18446/voice/calls"}, {"iceServers", {"stun:127.0.0.1:3478"}}}));
}

TEST_F(VoiceRtcCommands, AtMostTwoPeersAndTwoMicrophoneTracks) {
  peer();
  const std::uint64_t second = peer();
  // Calls the command directly, because peer() would record the expected refusal as a test
  // failure.
  auto third = call("rtc_peer_create", {{"iceServers", json::array()}});
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error(), "OperationError: peer limit reached (2)");
  ASSERT_TRUE(call("rtc_peer_close", {{"peerId", second}}));
  EXPECT_TRUE(call("rtc_peer_create", {{"iceServers", json::array()}})) << "a closed peer frees its place";

  const json mic = {{"echoCancellation", false}, {"noiseSuppression", false}, {"autoGainControl", false}};
  auto a = call("rtc_microphone_open", mic);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(call("rtc_microphone_open", mic));
  auto over = call("rtc_microphone_open", mic);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "OperationError: track limit reached (2)");
  // Stops the first track by its id and leaves the second open, so exactly one place becomes free.
  ASSERT_TRUE(call("rtc_track_stop", {{"trackId", (*a)["trackId"]}}));
  EXPECT_TRUE(call("rtc_microphone_open", mic)) << "a stopped track frees its place";
}

TEST_F(VoiceRtcCommands, ANewPageLoadClosesEveryPeerAndFreesTheMicrophone) {
  const std::uint64_t p = peer();
  // The channel and the track are attached before the offer is made, so that the offer can
  // describe them.
  auto channel = call("rtc_data_channel_create", {{"peerId", p}, {"label", "oai-events"}});
  ASSERT_TRUE(channel);
  auto track =
      call("rtc_microphone_open", {{"echoCancellation", true}, {"noiseSuppression", true}, {"autoGainControl", true}});
  ASSERT_TRUE(track) << track.error();
  ASSERT_TRUE(call("rtc_peer_add_track", {{"peerId", p}, {"trackId", (*track)["trackId"]}}));
  auto offer = call("rtc_peer_create_offer", {{"peerId", p}});
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_EQ((*offer)["type"], "offer");
  ASSERT_TRUE(call("rtc_peer_set_local_description", {{"peerId", p}, {"type", "offer"}, {"sdp", (*offer)["sdp"]}}));
  // No remote answer has been set, so the channel exists but is not open. The error differs from
  // the "no such channel" given for an unknown id.
  auto closed_channel = call("rtc_data_channel_send", {{"channelId", (*channel)["channelId"]}, {"data", "x"}});
  ASSERT_FALSE(closed_channel);
  EXPECT_EQ(closed_channel.error(), "InvalidStateError: channel not open");

  // The harness is shared, so earlier events have to go before the ones caused by closing can be
  // told apart.
  harness().events.clear();
  close_all();
  // Closing may leave work in the queue; the checks below look at the state after that work has
  // run.
  harness().run_posted();
  EXPECT_FALSE(call("rtc_peer_get_stats", {{"peerId", p}}));
  EXPECT_FALSE(call("rtc_track_stop", {{"trackId", (*track)["trackId"]}})) << "the track is gone with the page";
  const auto& events = harness().events;
  ASSERT_FALSE(events.empty());
  // The peer's closed state has to be the very last event, after those of its channel.
  EXPECT_EQ(events.back().first, "rtc:connection-state");
  EXPECT_EQ(events.back().second, (json{{"peerId", p}, {"state", "closed"}}));
  // The channel's event is searched for over the whole list, since its exact place before the last
  // event is not fixed here.
  bool channel_closed = false;
  for (const auto& [name, payload] : events)
    channel_closed |= name == "rtc:channel-close" && payload == json{{"channelId", (*channel)["channelId"]}};
  EXPECT_TRUE(channel_closed);
}

TEST(VoiceRtcSettings, OnlyHttpsCallAddressesAndStunServers) {
  struct Case {
    const char* call_url;
    const char* ice;
    std::string want_url;
    std::vector<std::string> want_ice;
  };
  // An address that is not https becomes empty. The server list is split at commas, trimmed,
  // stripped of entries that are not stun, and cut to four: " stun:a , turn:b, stun:c:1 " gives
  // "stun:a" and "stun:c:1".
  const Case cases[] = {
      {"https://api.example.org/v1/realtime/calls",
       "stun:stun.example.org:19302",
       "https://api.example.org/v1/realtime/calls",
       {"stun:stun.example.org:19302"}},
      {"http://api.example.org/calls", "", "", {}},
      {"https://127.0.0.1:18446/voice/calls",
       " stun:a , turn:b, stun:c:1 ",
       "https://127.0.0.1:18446/voice/calls",
       {"stun:a", "stun:c:1"}},
      {"", "stun:a,stun:b,stun:c,stun:d,stun:e", "", {"stun:a", "stun:b", "stun:c", "stun:d"}},
  };
  for (const auto& c : cases) {
    const auto s = settings_from(c.call_url, c.ice);
    EXPECT_EQ(s.call_url, c.want_url) << c.call_url;
    EXPECT_EQ(s.ice_servers, c.want_ice) << c.ice;
  }
}

TEST(VoiceRtcEvents, PayloadsAsThePageReadsThem) {
  using ::app_lib::voice_rtc::ConnectionState;
  using ::app_lib::voice_rtc::Event;
  struct Case {
    Event event;
    const char* name;
    json payload;
  };
  // The two numbers in an event are the peer id and the channel id. Channel events pass on only
  // the second, so peer 3 does not appear in their payloads.
  const Case cases[] = {
      {{Event::Kind::ConnectionState, 3, 0, ConnectionState::Connecting, ""},
       "rtc:connection-state",
       {{"peerId", 3}, {"state", "connecting"}}},
      {{Event::Kind::ConnectionState, 3, 0, ConnectionState::Failed, ""},
       "rtc:connection-state",
       {{"peerId", 3}, {"state", "failed"}}},
      {{Event::Kind::Track, 3, 0, ConnectionState::New, ""}, "rtc:track", {{"peerId", 3}, {"kind", "audio"}}},
      {{Event::Kind::ChannelOpen, 3, 5, ConnectionState::New, ""}, "rtc:channel-open", {{"channelId", 5}}},
      {{Event::Kind::ChannelMessage, 3, 5, ConnectionState::New, "{\"type\":\"x\"}"},
       "rtc:channel-message",
       {{"channelId", 5}, {"data", "{\"type\":\"x\"}"}}},
      {{Event::Kind::ChannelClose, 3, 5, ConnectionState::New, ""}, "rtc:channel-close", {{"channelId", 5}}},
  };
  for (const auto& c : cases) {
    const auto [name, payload] = event_payload(c.event);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(payload, c.payload) << name;
  }
}

TEST(VoiceRtcCommandTable, EveryCommandIsInTheProgramsTable) {
  std::set<std::string> names;
  // The fixture dispatches through this module's own command_defs(); this test looks at the table
  // of the whole program instead. Other commands in that table are fine, as names are checked in
  // one direction.
  for (const auto& c : command_table()) names.insert(c.name);
  for (const char* name : {"rtc_settings", "rtc_peer_create", "rtc_data_channel_create", "rtc_microphone_open",
                           "rtc_peer_add_track", "rtc_track_set_enabled", "rtc_track_stop", "rtc_peer_create_offer",
                           "rtc_peer_set_local_description", "rtc_peer_set_remote_description", "rtc_data_channel_send",
                           "rtc_data_channel_close", "rtc_peer_get_stats", "rtc_peer_insert_dtmf", "rtc_peer_close"})
    EXPECT_TRUE(names.count(name)) << name;
}

}  // namespace
}  // namespace app_lib::commands::voice_rtc
