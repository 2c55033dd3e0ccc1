// The host's WebRTC peers: audio-only peer connections with a microphone
// track, remote audio played by the host, and text data channels. Backends
// live in folders beside this header; nothing else includes a media header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "result.h"

namespace app_lib::voice_rtc {

using Id = std::uint64_t;

enum class ConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };
const char* state_name(ConnectionState state);

// Something that happened on a peer, handed to the owner through its `post`.
struct Event {
  enum class Kind { ConnectionState, Track, ChannelOpen, ChannelMessage, ChannelClose } kind;
  Id peer = 0;
  Id channel = 0;
  ConnectionState state = ConnectionState::New;
  std::string data;  // a channel message
};

// Where the microphone track's audio comes from and where remote audio goes.
struct Capture {
  // Loopback: the played remote audio, fed back.
  enum class Kind { Device, TestTone, WavFile, Loopback } kind = Kind::Device;
  std::string path;        // WavFile: 16-bit PCM, played in a loop
  double frequency = 440;  // TestTone
};
struct Playback {
  enum class Kind { Device, Discard, WavFile } kind = Kind::Device;
  std::string path;  // WavFile: written as it plays
};

struct Options {
  Capture capture;
  Playback playback;
  // The addresses ICE gathers on ("127.0.0.1" for a loopback-only test);
  // empty for every interface of the machine.
  std::vector<std::string> local_addresses;
  // Queues work onto the owner's loop in call order; callable from any thread,
  // and never waits for that loop.
  std::function<void(std::function<void()>)> post;
  // Called from posted work only.
  std::function<void(const Event&)> on_event;
};

struct AudioProcessing {
  bool echo_cancellation = false;
  bool noise_suppression = false;
  bool auto_gain_control = false;
};

struct Stats {
  double local_level = 0;  // linear 0..1, the peak of the last interval
  double remote_level = 0;
  std::uint64_t packets_sent = 0;
  std::uint64_t packets_received = 0;
  std::int64_t packets_lost = 0;
  double jitter = 0;           // seconds
  double round_trip_time = 0;  // seconds
};

enum class SdpType { Offer, Answer };

// Failures are "<name>: <text>" with a DOMException name. Every call may be
// made from any thread except the owner's loop while that loop is needed to
// answer (none is: events are only posted).
class Rtc {
 public:
  virtual ~Rtc() = default;
  // `stun` holds "stun:host[:port]" addresses, already checked.
  virtual Result<Id> create_peer(const std::vector<std::string>& stun) = 0;
  virtual Result<Id> create_data_channel(Id peer, const std::string& label) = 0;
  virtual Result<Id> open_microphone(const AudioProcessing& processing) = 0;
  virtual Status add_track(Id peer, Id track) = 0;
  virtual Status set_track_enabled(Id track, bool enabled) = 0;
  virtual Status stop_track(Id track) = 0;
  // Sets the new description as the local one and answers once ICE gathering
  // is complete (or after `gather_ms`), the SDP carrying the candidates.
  virtual Result<std::string> create_offer(Id peer, int gather_ms) = 0;
  virtual Result<std::string> create_answer(Id peer, int gather_ms) = 0;
  // The SDP already set by create_offer or create_answer: checked, kept.
  virtual Status set_local_description(Id peer, SdpType type, const std::string& sdp) = 0;
  virtual Status set_remote_description(Id peer, SdpType type, const std::string& sdp) = 0;
  // Queues telephone events (RFC 4733) on the peer's audio, in place of what
  // is queued and not yet begun: `tones` from "0123456789ABCD#*," (a comma
  // pauses 2 s), each lasting `duration_ms` with `gap_ms` after it. Only
  // once the remote's answer takes telephone-event at 48 kHz.
  virtual Status insert_dtmf(Id peer, const std::string& tones, int duration_ms, int gap_ms) = 0;
  virtual Status send(Id channel, const std::string& text) = 0;
  virtual Status close_channel(Id channel) = 0;
  virtual Result<Stats> stats(Id peer) = 0;
  // Closing twice, or a peer already gone, is no error.
  virtual Status close_peer(Id peer) = 0;
  // Every peer closed and every track stopped: the microphone is free.
  virtual void close_all() = 0;
  virtual std::size_t peer_count() const = 0;
  virtual std::size_t track_count() const = 0;
};

// 16-bit PCM samples of a WAV file, or why there are none.
struct Pcm {
  std::string samples;  // interleaved, little-endian
  int rate = 0;
  int channels = 0;
};
Result<Pcm> read_wav(const std::string& path);

// Whether `sdp` parses as a session description.
bool sdp_parses(const std::string& sdp);

std::unique_ptr<Rtc> create_rtc(Options options);

}  // namespace app_lib::voice_rtc
