/*
 * Exercises the voice_rtc backend through its public calls, mostly over loopback with a generated
 * tone, so no sound hardware is needed. The backend hands its work to a Loop, the test's thread
 * runs that work while it waits, and the events it reports pile up in a Recorder that the tests
 * then search. Calls return results at once, but connection, channel and message events show up
 * only while a test pumps the loop. The remaining tests check refusals by their exact error text,
 * and the parsing of SDP and WAV input.
 */
#include "voice_rtc/rtc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace app_lib::voice_rtc {
namespace {

using namespace std::chrono_literals;

// Drops the value and keeps the error, so that a call returning a Result fits the table of
// refusals, whose entries all return Status.
template <class T>
Status status_of(const Result<T>& r) {
  if (!r) return fail(r.error());
  return ok_status();
}

// Stands in for the main loop: posted work runs on the test's thread, in order.
class Loop {
 public:
  // Can be called from any thread, since the queue is touched only under the mutex. The inner
  // scope releases the mutex before the notify, so a woken waiter does not run straight into a
  // held lock.
  void post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    cv_.notify_all();
  }

  // Runs posted work until `done` holds; false on time-out. Generous: a loaded
  // machine sets up DTLS slowly.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is asked before each piece of work, so the loop stops right after the piece
    // that fulfils it. Whatever is queued behind stays there for the next call, and nothing runs
    // if the condition already holds.
    while (!done()) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        // The wait ends false only when the time is up and the queue is still empty. The condition
        // is then asked once more, as it may depend on something other than posted work.
        if (!cv_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return done();
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs with the mutex released, so that the work itself can post more without a deadlock.
      work();
    }
    return true;
  }

  // Polls something that is not an event (a statistic) between events.
  bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      // Checked after the condition, so even a limit of zero asks once.
      if (std::chrono::steady_clock::now() > deadline) return false;
      // A condition that never holds makes this a pause of about 50 ms that still runs posted
      // work. With the default 30 s that gives roughly 600 tries.
      run_until([] { return false; }, 50ms);
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

// Keeps the whole history and never removes an event, so a query that was once true stays true:
// connected() still holds after the peer has closed. There is no lock here; events must be
// delivered from work run by the loop, on the test's thread.
struct Recorder {
  std::vector<Event> events;
  // A channel of 0 matches any channel, which suits events such as Track where only the peer
  // matters.
  bool has(Event::Kind kind, Id peer, Id channel = 0) const {
    for (const auto& e : events)
      if (e.kind == kind && e.peer == peer && (!channel || e.channel == channel)) return true;
    return false;
  }
  bool connected(Id peer) const {
    for (const auto& e : events)
      if (e.kind == Event::Kind::ConnectionState && e.peer == peer && e.state == ConnectionState::Connected)
        return true;
    return false;
  }
  // Gives the first match, or null. The pointer goes into the vector, and a later event may move
  // its storage, so copy what you need before pumping the loop again.
  const Event* channel_open_other_than(Id peer, Id channel) const {
    for (const auto& e : events)
      if (e.kind == Event::Kind::ChannelOpen && e.peer == peer && e.channel != channel) return &e;
    return nullptr;
  }
  std::vector<std::string> messages(Id channel) const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.kind == Event::Kind::ChannelMessage && e.channel == channel) out.push_back(e.data);
    return out;
  }
};

// Both peers of a test live in one backend, and so share its loop, its recorder and its limit on
// tracks.
class VoiceRtcPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    Options options;
    options.capture.kind = Capture::Kind::TestTone;
    options.playback.kind = Playback::Kind::Discard;
    options.local_addresses = {"127.0.0.1"};
    // The callbacks hold their own shared pointers instead of the fixture's `this`, so the loop
    // and the recorder live as long as any copy of the callbacks does.
    options.post = [loop = loop_](std::function<void()> work) { loop->post(std::move(work)); };
    options.on_event = [recorder = recorder_](const Event& e) { recorder->events.push_back(e); };
    rtc_ = create_rtc(std::move(options));
  }

  std::shared_ptr<Loop> loop_ = std::make_shared<Loop>();
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  // Declared last so that it is destroyed first, while the loop and the recorder are still there.
  std::unique_ptr<Rtc> rtc_;
};

TEST_F(VoiceRtcPeers, TwoPeersConnectCarryAudioAndChannelMessagesThenClose) {
  auto offerer = rtc_->create_peer({});
  ASSERT_TRUE(offerer) << offerer.error();
  auto answerer = rtc_->create_peer({});
  ASSERT_TRUE(answerer) << answerer.error();

  // Has to come before the offer: further down, a channel asked for after create_offer is refused.
  auto channel = rtc_->create_data_channel(*offerer, "oai-events");
  ASSERT_TRUE(channel) << channel.error();
  auto mic_a = rtc_->open_microphone({});
  ASSERT_TRUE(mic_a) << mic_a.error();
  auto mic_b = rtc_->open_microphone({.noise_suppression = true});
  ASSERT_TRUE(mic_b) << mic_b.error();
  auto third = rtc_->open_microphone({});
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error(), "OperationError: track limit reached (2)");
  ASSERT_TRUE(rtc_->add_track(*offerer, *mic_a)) << "offerer's track";
  ASSERT_TRUE(rtc_->add_track(*answerer, *mic_b)) << "answerer's track";
  auto again = rtc_->add_track(*answerer, *mic_a);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "InvalidStateError: the track is already added");

  auto offer = rtc_->create_offer(*offerer, 3000);
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_NE(offer->find("a=candidate"), std::string::npos) << "candidates travel in the offer";
  EXPECT_NE(offer->find(" 127.0.0.1 "), std::string::npos) << "gathered on loopback only";
  EXPECT_NE(offer->find("m=audio"), std::string::npos);
  EXPECT_NE(offer->find("m=application"), std::string::npos);
  // made at once after the track: it must still carry the stream, or no audio is sent
  EXPECT_NE(offer->find("a=ssrc:"), std::string::npos) << *offer;
  EXPECT_NE(offer->find("a=fmtp:111 "), std::string::npos) << *offer;
  EXPECT_NE(offer->find("a=rtpmap:101 telephone-event/48000"), std::string::npos) << *offer;
  EXPECT_TRUE(rtc_->set_local_description(*offerer, SdpType::Offer, *offer));
  auto late = rtc_->create_data_channel(*offerer, "late");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "InvalidStateError: the offer is already made");

  ASSERT_TRUE(rtc_->set_remote_description(*answerer, SdpType::Offer, *offer));
  auto answer = rtc_->create_answer(*answerer, 3000);
  ASSERT_TRUE(answer) << answer.error();
  // The offerer has no remote description yet at this point, so the call must stay ahead of
  // set_remote_description below.
  auto early = rtc_->insert_dtmf(*offerer, "1", 100, 70);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "InvalidStateError: the remote takes no telephone events");
  // The answer takes telephone events, as a browser's does.
  std::string taking = *answer;
  const auto audio = taking.find("m=audio");
  ASSERT_NE(audio, std::string::npos);
  const auto line_end = taking.find("\r\n", audio);
  // Adds the payload type to the end of the media line: "m=audio 9 UDP/TLS/RTP/SAVPF 111" would
  // become "m=audio 9 UDP/TLS/RTP/SAVPF 111 101".
  taking.insert(line_end, " 101");
  // The line end is searched again because the insertion above moved it by four characters. Adding
  // 2 steps over the "\r\n", so the new attribute starts a line of its own.
  taking.insert(taking.find("\r\n", audio) + 2, "a=rtpmap:101 telephone-event/48000\r\n");
  ASSERT_TRUE(rtc_->set_remote_description(*offerer, SdpType::Answer, taking));

  auto& r = *recorder_;
  ASSERT_TRUE(loop_->run_until([&] { return r.connected(*offerer) && r.connected(*answerer); }));
  ASSERT_TRUE(loop_->run_until(
      [&] { return r.has(Event::Kind::ChannelOpen, *offerer, *channel) && r.channel_open_other_than(*answerer, 0); }));
  // The answerer never created a channel; it learns the id from its ChannelOpen event. Passing 0
  // excludes nothing, as long as real ids are not 0.
  const Id remote_channel = r.channel_open_other_than(*answerer, 0)->channel;
  ASSERT_TRUE(
      loop_->run_until([&] { return r.has(Event::Kind::Track, *offerer) && r.has(Event::Kind::Track, *answerer); }));

  // Messages arrive whole and in order, both ways.
  for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(rtc_->send(*channel, text));
  ASSERT_TRUE(loop_->run_until([&] { return r.messages(remote_channel).size() == 3; }));
  EXPECT_EQ(r.messages(remote_channel), (std::vector<std::string>{"one", "two", "three"}));
  // 65536 bytes go back over the channel the other side opened, and must arrive as a single
  // message.
  const std::string big(64 * 1024, 'x');
  ASSERT_TRUE(rtc_->send(remote_channel, big));
  ASSERT_TRUE(loop_->run_until([&] { return r.messages(*channel).size() == 1; }));
  EXPECT_EQ(r.messages(*channel).front().size(), big.size());

  // The tone is heard on the other side and counted in the statistics.
  ASSERT_TRUE(loop_->poll_until([&] {
    auto s = rtc_->stats(*answerer);
    return s && s->remote_level > 0.05 && s->packets_received > 10;
  }));
  ASSERT_TRUE(loop_->poll_until([&] {
    auto s = rtc_->stats(*offerer);
    return s && s->local_level > 0.05 && s->packets_sent > 10;
  }));

  // Telephone events take the audio's place while they last; the audio then goes on.
  auto sent_before = rtc_->stats(*offerer);
  ASSERT_TRUE(sent_before);
  ASSERT_TRUE(rtc_->insert_dtmf(*offerer, "12#", 100, 70));
  ASSERT_TRUE(loop_->poll_until([&] {
    auto s = rtc_->stats(*offerer);
    return s && s->packets_sent > sent_before->packets_sent + 30;
  }));
  ASSERT_TRUE(loop_->poll_until([&] {
    auto s = rtc_->stats(*answerer);
    return s && s->remote_level > 0.05;
  }));

  // A disabled track keeps sending, as silence.
  ASSERT_TRUE(rtc_->set_track_enabled(*mic_a, false));
  ASSERT_TRUE(loop_->poll_until([&] {
    auto s = rtc_->stats(*answerer);
    return s && s->remote_level < 0.01;
  }));
  // Taken only after the other side has gone quiet, so the packets counted from here on are sent
  // while the track is disabled.
  auto before = rtc_->stats(*offerer);
  ASSERT_TRUE(before);
  ASSERT_TRUE(loop_->poll_until([&] {
    auto s = rtc_->stats(*offerer);
    return s && s->packets_sent > before->packets_sent + 5;
  }));

  ASSERT_TRUE(rtc_->close_peer(*offerer));
  EXPECT_TRUE(rtc_->close_peer(*offerer)) << "closing twice is no error";
  // Scans the full history and keeps the latest state, because Recorder::connected() cannot tell
  // that a connection has ended. Empty if the peer has reported no state.
  auto last_state = [&] {
    std::optional<ConnectionState> last;
    for (const auto& e : r.events)
      if (e.peer == *offerer && e.kind == Event::Kind::ConnectionState) last = e.state;
    return last;
  };
  ASSERT_TRUE(loop_->run_until([&] { return last_state() == ConnectionState::Closed; }));
  EXPECT_TRUE(r.has(Event::Kind::ChannelClose, *offerer, *channel));
  // Keeps the loop running for another 200 ms, so a stray state change has time to arrive and fail
  // the next check.
  loop_->run_until([] { return false; }, 200ms);
  EXPECT_EQ(last_state(), ConnectionState::Closed) << "nothing after closed";
  auto send = rtc_->send(*channel, "after");
  ASSERT_FALSE(send);
  EXPECT_EQ(send.error(), "InvalidStateError: no such channel");
  EXPECT_EQ(rtc_->peer_count(), 1u);

  // No track was stopped by hand, so the count of 0 below shows that close_all releases tracks as
  // well as peers.
  rtc_->close_all();
  EXPECT_EQ(rtc_->peer_count(), 0u);
  EXPECT_EQ(rtc_->track_count(), 0u) << "the microphone is free";
}

TEST_F(VoiceRtcPeers, UnknownIdsAndBadDescriptionsAreRefused) {
  struct Case {
    const char* what;
    std::function<Status()> call;
    const char* error;
  };
  // The test makes this one peer and no track or channel; the ids 97 to 99 used below belong to
  // nothing.
  auto peer = rtc_->create_peer({"stun:127.0.0.1:3478"});
  ASSERT_TRUE(peer) << peer.error();
  const Id p = *peer;
  const std::vector<Case> cases{
      {"channel on no peer", [&] { return status_of(rtc_->create_data_channel(99, "x")); },
       "InvalidStateError: no such peer"},
      {"track on no peer", [&] { return rtc_->add_track(99, 1); }, "InvalidStateError: no such peer"},
      {"no such track", [&] { return rtc_->add_track(p, 98); }, "InvalidStateError: no such track"},
      {"enable no track", [&] { return rtc_->set_track_enabled(98, true); }, "InvalidStateError: no such track"},
      {"stop no track", [&] { return rtc_->stop_track(98); }, "InvalidStateError: no such track"},
      {"send no channel", [&] { return rtc_->send(97, "x"); }, "InvalidStateError: no such channel"},
      {"close no channel", [&] { return rtc_->close_channel(97); }, "InvalidStateError: no such channel"},
      {"remote not sdp", [&] { return rtc_->set_remote_description(p, SdpType::Answer, "hello"); },
       "OperationError: invalid sdp"},
      {"remote without media",
       [&] {
         // Has the session lines but no "m=" line, which is what makes it invalid.
         return rtc_->set_remote_description(p, SdpType::Answer, "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n");
       },
       "OperationError: invalid sdp"},
      {"local before any offer",
       [&] {
         // With its "m=" line this text does parse; it is refused because no create_offer or
         // create_answer came before it.
         return rtc_->set_local_description(
             p, SdpType::Offer,
             "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n");
       },
       "InvalidStateError: no description was made"},
  };
  // The cases run in order on the same peer, so a refused remote description must not change the
  // answer of the later ones.
  for (const auto& c : cases) {
    auto s = c.call();
    ASSERT_FALSE(s) << c.what;
    EXPECT_EQ(s.error(), c.error) << c.what;
  }
  auto stats = rtc_->stats(99);
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error(), "InvalidStateError: no such peer");
  auto offer = rtc_->create_offer(99, 10);
  ASSERT_FALSE(offer);
  EXPECT_EQ(offer.error(), "InvalidStateError: no such peer");
}

TEST(VoiceRtcDevices, NoCaptureDeviceIsNotFound) {
  // The test machines have no sound server; skip where one answers.
  Options options;
  // Runs work right on the calling thread. That is enough here, since the test waits for no event.
  options.post = [](std::function<void()> work) { work(); };
  options.on_event = [](const Event&) {};
  auto rtc = create_rtc(std::move(options));
  auto track = rtc->open_microphone({});
  // The skip returns from the test, so the lines below run only where opening failed.
  if (track) GTEST_SKIP() << "this machine has a microphone";
  EXPECT_EQ(track.error(), "NotFoundError: no microphone");
  EXPECT_EQ(rtc->track_count(), 0u);
}

TEST(VoiceRtcSdp, ParsesOnlyWholeDescriptions) {
  struct Case {
    const char* sdp;
    bool parses;
  };
  // The third entry lacks a media line and the last lacks the "o=" line; the fourth has both.
  const Case cases[] = {
      {"", false},
      {"hello", false},
      {"v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n", false},
      {"v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n", true},
      {"v=0\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sdp_parses(c.sdp), c.parses) << c.sdp;
}

}  // namespace
}  // namespace app_lib::voice_rtc

namespace app_lib::voice_rtc {
namespace {

std::string wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                std::string data) {
  // WAV numbers are little-endian: 44100 is 0xAC44 and becomes the bytes 44 AC.
  auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; };
  auto u32 = [&](std::uint32_t v) { return u16(v & 0xffff) + u16(v >> 16); };
  std::string fmt =
      u16(format) + u16(channels) + u32(rate) + u32(rate * channels * bits / 8) + u16(channels * bits / 8) + u16(bits);
  // The LIST chunk makes the reader skip a chunk it does not need by its size. It also puts the
  // samples at byte 54: 12 for the RIFF head, 24 for "fmt ", 10 for LIST and 8 for the data head.
  std::string body =
      "WAVE" + std::string("fmt ") + u32(fmt.size()) + fmt + "LIST" + u32(2) + "ab" + "data" + u32(data.size()) + data;
  return "RIFF" + u32(body.size()) + body;
}

TEST(VoiceRtcWav, ReadsSixteenBitPcmAndRefusesTheRest) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;  // nullptr: read
  };
  // Stereo frames take 4 bytes, so 11 bytes hold two frames and a tail of 3. The cut at 60 leaves
  // 6 of the 100 sample bytes that the header announces.
  const Case cases[] = {
      {"mono 48 kHz", wav(1, 1, 48000, 16, std::string(960, '\1')), nullptr},
      {"stereo, odd tail dropped", wav(1, 2, 44100, 16, std::string(11, '\1')), nullptr},
      {"not RIFF", "hello world, not a wave file", "not a WAV file"},
      {"8-bit", wav(1, 1, 8000, 8, std::string(100, '\1')), "not 16-bit PCM"},
      {"float", wav(3, 1, 48000, 16, std::string(100, '\1')), "not 16-bit PCM"},
      {"no samples", wav(1, 1, 48000, 16, ""), "no samples"},
      {"cut off", wav(1, 1, 48000, 16, std::string(100, '\1')).substr(0, 60), "a cut-off WAV file"},
  };
  // The process id keeps test runs in parallel from writing over each other's file.
  const auto path = std::filesystem::temp_directory_path() / ("vask-wav-" + std::to_string(::getpid()) + ".wav");
  for (const auto& c : cases) {
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before read_wav opens it. Each case replaces the one before.
    std::ofstream(path, std::ios::binary) << c.bytes;
    auto pcm = read_wav(path.string());
    if (c.error) {
      ASSERT_FALSE(pcm) << c.what;
      EXPECT_EQ(pcm.error(), c.error) << c.what;
    } else {
      ASSERT_TRUE(pcm) << c.what << ": " << pcm.error();
      EXPECT_EQ(pcm->samples.size() % (pcm->channels * 2), 0u) << c.what;
      EXPECT_FALSE(pcm->samples.empty()) << c.what;
    }
  }
  std::filesystem::remove(path);
  // Relies on the removal just above: the same path now serves as the missing file.
  EXPECT_EQ(read_wav(path.string()).error(), "the file does not open");
}

}  // namespace
}  // namespace app_lib::voice_rtc

namespace app_lib::voice_rtc {
namespace {

// One backend with its own loop and events.
struct Side {
  std::shared_ptr<Loop> loop = std::make_shared<Loop>();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::unique_ptr<Rtc> rtc;
  explicit Side(Capture capture) {
    Options options;
    // The capture kind is set per backend, so a looping side and a tone side need two backends
    // rather than two peers of one.
    options.capture = capture;
    options.playback.kind = Playback::Kind::Discard;
    options.local_addresses = {"127.0.0.1"};
    options.post = [loop = loop](std::function<void()> work) { loop->post(std::move(work)); };
    options.on_event = [recorder = recorder](const Event& e) { recorder->events.push_back(e); };
    rtc = create_rtc(std::move(options));
  }
};

TEST(VoiceRtcLoopback, APlayedToneComesBackAsTheMicrophone) {
  Side echo(Capture{Capture::Kind::Loopback});
  Side caller(Capture{Capture::Kind::TestTone});
  auto a = echo.rtc->create_peer({});
  auto b = caller.rtc->create_peer({});
  ASSERT_TRUE(a && b);
  auto mic_a = echo.rtc->open_microphone({});
  auto mic_b = caller.rtc->open_microphone({});
  ASSERT_TRUE(mic_a && mic_b);
  ASSERT_TRUE(echo.rtc->add_track(*a, *mic_a));
  ASSERT_TRUE(caller.rtc->add_track(*b, *mic_b));
  auto offer = echo.rtc->create_offer(*a, 3000);
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(caller.rtc->set_remote_description(*b, SdpType::Offer, *offer));
  auto answer = caller.rtc->create_answer(*b, 3000);
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(echo.rtc->set_remote_description(*a, SdpType::Answer, *answer));
  // The caller hears its own tone: played on the echo side, fed back as its microphone.
  ASSERT_TRUE(caller.loop->poll_until([&] {
    // poll_until pumps only the caller's loop. The echo side's posted work has to be run here, or
    // it would stay queued.
    echo.loop->run_until([] { return false; }, 10ms);
    auto s = caller.rtc->stats(*b);
    return s && s->remote_level > 0.05;
  }));
  auto s = echo.rtc->stats(*a);
  ASSERT_TRUE(s);
  // This side generates no tone, so a level here can only come from the audio it received.
  EXPECT_GT(s->local_level, 0.05) << "the looped audio is the echo side's microphone";
}

}  // namespace
}  // namespace app_lib::voice_rtc
