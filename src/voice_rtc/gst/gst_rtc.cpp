// The GStreamer backend: one pipeline per peer around webrtcbin. Its threads
// post events to the owner's loop and never wait for it; they take the table
// lock only for a moment, and that lock is never held while calling into
// GStreamer, so neither side can end up waiting on the other.
#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "log.h"
#include "voice_rtc/rtc.h"

namespace app_lib::voice_rtc {

const char* state_name(ConnectionState state) {
  switch (state) {
    case ConnectionState::New:
      return "new";
    case ConnectionState::Connecting:
      return "connecting";
    case ConnectionState::Connected:
      return "connected";
    case ConnectionState::Disconnected:
      return "disconnected";
    case ConnectionState::Failed:
      return "failed";
    case ConnectionState::Closed:
      return "closed";
  }
  // Reached just for a value outside the listed enumerators, so the caller still gets a valid
  // string.
  return "new";
}

namespace {

auto logger() { return log::target("app_lib::voice_rtc"); }

// The interaudiosink in playback_sink and the interaudiosrc in capture_source find each other by
// this name within the process; with two different names the loop would carry silence.
constexpr const char* kLoopChannel = "vask-voice-loop";
// Goes into webrtcbin's latency property, in milliseconds. A larger value rides out more network
// jitter but delays remote audio by as much.
constexpr guint kJitterLatencyMs = 60;
// how long a description waits for the microphone's first buffer
constexpr auto kTrackCapsWait = std::chrono::seconds(2);
// Payload 111 also stands in build_capture's rtpopuspay and in the test of on_incoming_rtp; the
// three must change together.
constexpr const char* kRtpCaps = "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000";

// The checks run once per process. `failure` is written inside call_once and read after it, so
// every caller gets the same answer, and a failure stays for good: nothing tries again.
Status init_gstreamer() {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    GError* error = nullptr;
    // gst_init_check reports a failure, where gst_init would end the process.
    if (!gst_init_check(nullptr, nullptr, &error)) {
      failure = error ? error->message : "gstreamer did not start";
      g_clear_error(&error);
      return;
    }
    // Looking the elements up here turns a missing plugin into an error with its name, instead of
    // a null element deep inside a pipeline. The first one missing is the one reported.
    for (const char* name : {"webrtcbin", "opusenc", "opusdec", "rtpopuspay", "rtpopusdepay", "level", "volume",
                             "audiomixer", "webrtcechoprobe", "webrtcdsp"}) {
      GstElementFactory* factory = gst_element_factory_find(name);
      if (!factory) {
        failure = std::string("missing element ") + name;
        return;
      }
      gst_object_unref(factory);
    }
  });
  if (!failure.empty()) return fail("NotSupportedError: " + failure);
  return ok_status();
}

// The default branch takes the library's own "new" state and any value this switch does not know.
ConnectionState state_of(GstWebRTCPeerConnectionState s) {
  switch (s) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
      return ConnectionState::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
      return ConnectionState::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
      return ConnectionState::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
      return ConnectionState::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
      return ConnectionState::Closed;
    default:
      return ConnectionState::New;
  }
}

// The level element reports one peak per channel in decibels. Each becomes an amplitude as
// 10^(dB/20), so 0 dB gives 1.0, -20 dB gives 0.1 and silence at minus infinity gives 0; the
// loudest channel wins. A message without usable peaks counts as 0.
double linear_peak(const GstStructure* s) {
  const GValue* peaks = gst_structure_get_value(s, "peak");
  if (!peaks || !GST_VALUE_HOLDS_LIST(peaks)) {
    // GStreamer 1.22 hands the peaks as a GValueArray.
    if (!peaks || !G_VALUE_HOLDS(peaks, G_TYPE_VALUE_ARRAY)) return 0;
  }
  double best = 0;
  if (G_VALUE_HOLDS(peaks, G_TYPE_VALUE_ARRAY)) {
    // GLib marks the GValueArray calls as deprecated, but a peak in that type can be read no other
    // way, so the warnings are silenced just for these lines.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* array = static_cast<GValueArray*>(g_value_get_boxed(peaks));
    for (guint i = 0; array && i < array->n_values; ++i)
      best = std::max(best, std::pow(10.0, g_value_get_double(g_value_array_get_nth(array, i)) / 20.0));
    G_GNUC_END_IGNORE_DEPRECATIONS
  } else {
    for (guint i = 0; i < gst_value_list_get_size(peaks); ++i)
      best = std::max(best, std::pow(10.0, g_value_get_double(gst_value_list_get_value(peaks, i)) / 20.0));
  }
  // A peak above 0 dB would give more than 1, and the levels handed out in Stats are to stay
  // within 0 to 1.
  return std::clamp(best, 0.0, 1.0);
}

// What GStreamer's threads may reach of a peer.
// Telephone events (RFC 4733) sent in the place of the microphone's packets,
// one 20 ms packet each, so the stream keeps its source, sequence and clock:
// as a browser's DTMF sender does, the tone replaces the audio while it lasts.
struct Dtmf {
  // Must equal the frame-size given to opusenc in build_capture: one event packet takes the place
  // of one audio packet, so both have to cover the same time.
  static constexpr int kPacketMs = 20;
  static constexpr std::uint32_t kPacketTicks = 960;  // 20 ms at 48 kHz
  // The packet that ends a tone goes out three times, because a receiver that lost a single one
  // would not learn that the tone is over.
  static constexpr int kEndRepeats = 3;
  static constexpr int kPauseMs = 2000;  // a comma

  // Guards all the fields below. on_outgoing_rtp takes it on the streaming thread,
  // set_remote_description and insert_dtmf on their caller's.
  std::mutex mutex;
  int payload_type = 0;  // the remote's telephone-event/48000; 0: it takes none
  std::string queued;
  int duration_ms = 100;
  int gap_ms = 70;
  // the tone under way
  int event = -1;
  // The RTP timestamp of the first packet the tone replaced. All packets of one tone carry it,
  // which is how a receiver knows that they belong together.
  std::uint32_t start = 0;
  // Worked out when the tone starts, so a new duration from insert_dtmf applies from the next tone
  // on and does not stretch the current one.
  int packets = 0;
  int sent = 0;
  int ends = 0;
  int quiet = 0;  // audio packets to let pass before the next tone

  // Digits map to 0-9, '*' to 10, '#' to 11 and 'A'-'D' to 12-15, so 'B' gives 13. Anything else,
  // lower-case letters included, gives -1, which makes on_outgoing_rtp skip the character.
  static int event_of(char tone) {
    if (tone >= '0' && tone <= '9') return tone - '0';
    if (tone == '*') return 10;
    if (tone == '#') return 11;
    if (tone >= 'A' && tone <= 'D') return 12 + (tone - 'A');
    return -1;
  }
  // Rounds up to whole packets and never below one: 100 ms gives 5, 70 ms gives 4, and 0 ms still
  // gives 1.
  static int packets_for(int ms) { return std::max(1, (ms + kPacketMs - 1) / kPacketMs); }
};

// Each signal closure and each channel holds a shared reference, so this part can outlive its
// Peer. The bus handler is the exception: it has a bare pointer, which ~Peer takes away first.
struct PeerShared {
  Id id = 0;
  Dtmf dtmf;
  std::function<void(std::function<void()>)> post;
  std::function<void(const Event&)> on_event;
  // Linear peaks from 0 to 1, stored by on_bus_message on streaming threads and read by stats() on
  // the caller's; being atomic, they need no lock.
  std::atomic<double> local_level{0};
  std::atomic<double> remote_level{0};
  // Keeps the Track event to one per peer, even when webrtcbin adds several remote pads.
  std::atomic<bool> track_reported{false};
  // Set by close_peer before it tears the pipeline down, so that state changes caused by the
  // teardown are not reported.
  std::atomic<bool> closed{false};
  // Guards `gathered`, which goes from false to true and is not reset: a later describe() finds it
  // set and does not wait.
  std::mutex gather_mutex;
  std::condition_variable gathered_cv;
  bool gathered = false;

  // Stamps the event with the peer's id and hands it to the owner's loop. The posted job carries
  // its own copies of the handler and the event, so it can still run after this peer is gone.
  void emit(Event event) {
    event.peer = id;
    auto handler = on_event;
    post([handler, event = std::move(event)] { handler(event); });
  }
};

// What the data channel's signal handlers reach. It holds the peer's shared part, so a late close
// can still be posted.
struct ChannelShared {
  Id id = 0;
  std::shared_ptr<PeerShared> peer;
  std::atomic<bool> close_reported{false};

  void report_close() {
    // A close can come from the on-close signal, from close_channel and from close_peer. The first
    // to flip the flag reports it and the others return, so the owner gets one ChannelClose per
    // channel.
    if (close_reported.exchange(true)) return;
    Event event{Event::Kind::ChannelClose};
    event.channel = id;
    peer->emit(std::move(event));
  }
};

// Owns one reference to the library's channel. A caller that got its shared_ptr from the table can
// finish its call even if the channel is removed meanwhile.
struct Channel {
  std::shared_ptr<ChannelShared> shared;
  GstWebRTCDataChannel* channel = nullptr;
  ~Channel() {
    if (channel) gst_object_unref(channel);
  }
};

// A microphone as the owner sees it. It exists without elements from open_microphone on; add_track
// builds them, and closing the peer drops them again while the track stays in the table.
struct Track {
  Id id = 0;
  AudioProcessing processing;
  // Kept apart from the volume element, because it may change before there is one; build_capture
  // then applies it.
  bool enabled = true;
  // 0 means the track is on no peer; real ids start at 1.
  Id peer = 0;
  GstElement* bin = nullptr;     // in the peer's pipeline once added
  GstElement* volume = nullptr;  // inside `bin`
  ~Track() {
    if (volume) gst_object_unref(volume);
    if (bin) gst_object_unref(bin);
  }
};

// The owner's side of a connection. It holds its own references to the pipeline and to the two
// elements that later calls need.
struct Peer {
  std::shared_ptr<PeerShared> shared;
  GstElement* pipeline = nullptr;
  GstElement* webrtc = nullptr;
  GstElement* mixer = nullptr;
  // webrtcdsp looks up its webrtcechoprobe by name. build_playback and build_capture must use this
  // same string, and the peer's id in it keeps two peers from picking up each other's probe.
  std::string probe_name;
  // From here on create_data_channel and add_track refuse, since what they add would not be in the
  // description already handed out.
  bool described = false;  // an offer or answer was made
  bool has_track = false;
  ~Peer() {
    if (pipeline) {
      // Going to NULL stops the streaming threads and waits for them, so no pad probe is still
      // running while the references below are dropped.
      gst_element_set_state(pipeline, GST_STATE_NULL);
      GstBus* bus = gst_element_get_bus(pipeline);
      // The handler was installed with a bare PeerShared pointer. It has to go before `shared` is
      // destroyed, which happens after this body.
      gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
      gst_object_unref(bus);
    }
    if (mixer) gst_object_unref(mixer);
    if (webrtc) gst_object_unref(webrtc);
    if (pipeline) gst_object_unref(pipeline);
  }
};

// Given to GLib as the closure's destroy function: it frees the copy made by hold() once the
// signal handler is disconnected or its object is finalised.
template <class T>
void delete_shared(gpointer data, GClosure*) {
  delete static_cast<std::shared_ptr<T>*>(data);
}

// Puts a shared_ptr on the heap so that a C callback's data pointer can own a share of the object.
// Each call needs one matching delete, by delete_shared or by a probe's destroy function.
template <class T>
gpointer hold(const std::shared_ptr<T>& shared) {
  return new std::shared_ptr<T>(shared);
}

// Borrows the object behind a pointer made by hold(). T must be the very type given to hold(),
// since a gpointer carries no type to check.
template <class T>
T& held(gpointer data) {
  return **static_cast<std::shared_ptr<T>*>(data);
}

// Runs on whichever thread posts the message, often a streaming thread, so it just stores a number
// or writes a log line.
GstBusSyncReply on_bus_message(GstBus*, GstMessage* message, gpointer data) {
  auto& peer = *static_cast<PeerShared*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT: {
      const GstStructure* s = gst_message_get_structure(message);
      if (s && gst_structure_has_name(s, "level")) {
        const double peak = linear_peak(s);
        const char* source = GST_OBJECT_NAME(GST_MESSAGE_SRC(message));
        // build_playback names its level element "remote-level-" plus the peer's id. The
        // microphone's level element has no such name and falls into the other branch.
        if (g_str_has_prefix(source, "remote-level"))
          peer.remote_level.store(peak);
        else
          peer.local_level.store(peak);
      }
      break;
    }
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      // An element's error is logged and nothing more; the peer stays in the table until
      // close_peer.
      gst_message_parse_error(message, &error, nullptr);
      logger()->warn("[voice-rtc] peer {}: {}: {}", peer.id, GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
                     error ? error->message : "error");
      g_clear_error(&error);
      break;
    }
    default:
      break;
  }
  // Nothing pops messages from this bus, so each is dropped here; passed on, they would pile up in
  // its queue.
  return GST_BUS_DROP;
}

void on_connection_state(GstElement* webrtc, GParamSpec*, gpointer data) {
  auto& peer = held<PeerShared>(data);
  // After close_peer has begun, the Closed event it posts itself is the one the owner should see.
  if (peer.closed.load()) return;
  GstWebRTCPeerConnectionState state;
  g_object_get(webrtc, "connection-state", &state, nullptr);
  Event event{Event::Kind::ConnectionState};
  event.state = state_of(state);
  peer.emit(std::move(event));
}

void on_gathering_state(GstElement* webrtc, GParamSpec*, gpointer data) {
  auto& peer = held<PeerShared>(data);
  GstWebRTCICEGatheringState state;
  g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
  // The signal fires on each change of the gathering state, but describe() waits for the end
  // alone.
  if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
  {
    // Set under the mutex so that describe() cannot test the flag, miss the notification and then
    // sleep out its full time.
    std::lock_guard lock(peer.gather_mutex);
    peer.gathered = true;
  }
  peer.gathered_cv.notify_all();
}

void on_channel_open(GstWebRTCDataChannel*, gpointer data) {
  auto& channel = held<ChannelShared>(data);
  Event event{Event::Kind::ChannelOpen};
  event.channel = channel.id;
  channel.peer->emit(std::move(event));
}

void on_channel_close(GstWebRTCDataChannel*, gpointer data) { held<ChannelShared>(data).report_close(); }

void on_channel_message(GstWebRTCDataChannel*, const gchar* text, gpointer data) {
  auto& channel = held<ChannelShared>(data);
  // Once the close has been reported, messages that still arrive are dropped, so the owner need
  // not handle data for a channel it has been told is gone.
  if (channel.close_reported.load()) return;
  Event event{Event::Kind::ChannelMessage};
  event.channel = channel.id;
  event.data = text ? text : "";
  channel.peer->emit(std::move(event));
}

// Each signal gets its own hold(), because GLib destroys the three closures separately. Only text
// messages are watched; binary ones raise no event. The shared part must have its id before this
// call, as the handlers read it.
void watch_channel(GstWebRTCDataChannel* channel, const std::shared_ptr<ChannelShared>& shared) {
  g_signal_connect_data(channel, "on-open", G_CALLBACK(on_channel_open), hold(shared), delete_shared<ChannelShared>,
                        GConnectFlags(0));
  g_signal_connect_data(channel, "on-close", G_CALLBACK(on_channel_close), hold(shared), delete_shared<ChannelShared>,
                        GConnectFlags(0));
  g_signal_connect_data(channel, "on-message-string", G_CALLBACK(on_channel_message), hold(shared),
                        delete_shared<ChannelShared>, GConnectFlags(0));
}

GstPadProbeReturn on_first_remote_audio(GstPad*, GstPadProbeInfo*, gpointer data) {
  auto& peer = held<PeerShared>(data);
  // The probe sits behind the decoder, so Track means that decoded audio flows, not merely that a
  // pad appeared. Returning REMOVE then takes the probe off, and later buffers pass without this
  // check.
  if (!peer.track_reported.exchange(true)) peer.emit(Event{Event::Kind::Track});
  return GST_PAD_PROBE_REMOVE;
}

// The two elements are borrowed. The Peer holds references to both and stops the pipeline before
// it gives them up.
struct PadAddedContext {
  std::shared_ptr<PeerShared> peer;
  GstElement* pipeline;
  GstElement* mixer;
};

// The next outgoing packet as a telephone event, or the packet itself.
GstPadProbeReturn on_outgoing_rtp(GstPad*, GstPadProbeInfo* info, gpointer data) {
  // Runs for each packet the Opus payloader puts out: pass it while `quiet` counts down, otherwise
  // start or continue a tone in its place. With 100 ms and a 70 ms gap, one tone replaces 8
  // packets: 5 with durations 960 to 4800, then 3 end packets with 4800. After that 3 audio
  // packets pass before the next tone.
  auto& dtmf = held<PeerShared>(data).dtmf;
  GstBuffer* in = GST_PAD_PROBE_INFO_BUFFER(info);
  std::uint8_t head[12];
  // Twelve bytes are the fixed part of an RTP header. A buffer too short to hold them goes on
  // untouched.
  if (!in || gst_buffer_extract(in, 0, head, sizeof head) != sizeof head) return GST_PAD_PROBE_OK;
  std::uint8_t payload[4];
  bool marker = false;
  std::uint32_t timestamp = 0;
  int type = 0;
  {
    std::lock_guard lock(dtmf.mutex);
    // In a pause or gap the microphone's own packets go out; each one passed uses up 20 ms of it.
    if (dtmf.quiet > 0) {
      --dtmf.quiet;
      return GST_PAD_PROBE_OK;
    }
    // Loops just to step over characters that are no tones. It ends with a tone to send, or
    // returns at a comma, at an empty queue or when the remote takes no events.
    while (dtmf.event < 0) {
      if (dtmf.queued.empty() || dtmf.payload_type == 0) return GST_PAD_PROBE_OK;
      const char tone = dtmf.queued.front();
      dtmf.queued.erase(0, 1);
      if (tone == ',') {
        // The packet in hand passes as well and is the first of the pause: 2000 ms is 100 packets,
        // so 99 are left to count.
        dtmf.quiet = Dtmf::packets_for(Dtmf::kPauseMs) - 1;
        return GST_PAD_PROBE_OK;
      }
      dtmf.event = Dtmf::event_of(tone);
      // Bytes 4 to 7 of the header hold the timestamp, highest byte first. The tone begins at the
      // time of the first audio packet it replaces.
      dtmf.start = static_cast<std::uint32_t>(head[4]) << 24 | static_cast<std::uint32_t>(head[5]) << 16 |
                   static_cast<std::uint32_t>(head[6]) << 8 | head[7];
      dtmf.packets = Dtmf::packets_for(dtmf.duration_ms);
      dtmf.sent = 0;
      dtmf.ends = 0;
    }
    bool end = false;
    std::uint32_t ticks = 0;
    if (dtmf.sent < dtmf.packets) {
      // The marker bit goes on the first packet of a tone and tells the receiver that a new event
      // begins.
      marker = dtmf.sent == 0;
      ++dtmf.sent;
      // `sent` is already counted up, so the first packet reports 960 ticks and the fifth 4800:
      // the duration so far, including this packet.
      ticks = static_cast<std::uint32_t>(dtmf.sent) * Dtmf::kPacketTicks;
    } else {
      end = true;
      // The repeated end packets all give the same final duration, so it does not matter which of
      // them arrives.
      ticks = static_cast<std::uint32_t>(dtmf.packets) * Dtmf::kPacketTicks;
      ++dtmf.ends;
    }
    // The duration field has 16 bits. 68 packets make 65280 ticks and still fit; the 69th would
    // make 66240 and wrap to a small number, so the value stops at 65535.
    ticks = std::min<std::uint32_t>(ticks, 0xFFFF);
    payload[0] = static_cast<std::uint8_t>(dtmf.event);
    payload[1] = static_cast<std::uint8_t>((end ? 0x80 : 0) | 10);  // volume -10 dBm0
    payload[2] = static_cast<std::uint8_t>(ticks >> 8);
    payload[3] = static_cast<std::uint8_t>(ticks);
    // Copied out while the lock is held, so the packet can be built after its release.
    timestamp = dtmf.start;
    type = dtmf.payload_type;
    // After the third end packet the tone is over and the loop above may take the next one. The
    // gap rounds down, so 70 ms lets 3 audio packets through and less than 20 ms lets none.
    if (end && dtmf.ends == Dtmf::kEndRepeats) {
      dtmf.event = -1;
      dtmf.quiet = dtmf.gap_ms / Dtmf::kPacketMs;
    }
  }
  // The same source and sequence number; no contributing sources or extensions.
  std::uint8_t packet[16];
  std::memcpy(packet, head, 12);
  // Version 2 with the padding, extension and contributing-source bits clear. Just the 12 fixed
  // bytes were copied, so none of those parts may be announced.
  packet[0] = 0x80;
  packet[1] = static_cast<std::uint8_t>((marker ? 0x80 : 0) | (type & 0x7F));
  // The replaced packet's own time gives way to the tone's start. Its sequence number and source
  // id stay as copied, so the receiver sees no gap in the stream.
  packet[4] = static_cast<std::uint8_t>(timestamp >> 24);
  packet[5] = static_cast<std::uint8_t>(timestamp >> 16);
  packet[6] = static_cast<std::uint8_t>(timestamp >> 8);
  packet[7] = static_cast<std::uint8_t>(timestamp);
  std::memcpy(packet + 12, payload, sizeof payload);
  GstBuffer* out = gst_buffer_new_memdup(packet, sizeof packet);
  // Takes over the flags and the pipeline times, so the elements behind this pad schedule the new
  // packet like the old one. It must come before `in` is released.
  gst_buffer_copy_into(out, in, static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS), 0,
                       0);
  // The probe swaps the buffer, so it drops the reference the pad was carrying and hands over the
  // new one in its place.
  gst_buffer_unref(in);
  GST_PAD_PROBE_INFO_DATA(info) = out;
  return GST_PAD_PROBE_OK;
}

// Only Opus reaches the decoder; a remote's telephone events are not played.
GstPadProbeReturn on_incoming_rtp(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstBuffer* in = GST_PAD_PROBE_INFO_BUFFER(info);
  std::uint8_t head[2];
  // The low seven bits of the second byte are the payload type, the top bit is the marker; 111 is
  // the Opus type of kRtpCaps. A buffer too short to tell goes on to the decoder's own checks.
  if (in && gst_buffer_extract(in, 0, head, sizeof head) == sizeof head && (head[1] & 0x7F) != 111)
    return GST_PAD_PROBE_DROP;
  return GST_PAD_PROBE_OK;
}

// The payload type of telephone-event at 48 kHz in an audio section, or 0.
int telephone_event_type(const GstSDPMessage* sdp) {
  for (guint m = 0; m < gst_sdp_message_medias_len(sdp); ++m) {
    const GstSDPMedia* media = gst_sdp_message_get_media(sdp, m);
    if (g_strcmp0(gst_sdp_media_get_media(media), "audio") != 0) continue;
    for (guint i = 0;; ++i) {
      const gchar* map = gst_sdp_media_get_attribute_val_n(media, "rtpmap", i);
      if (!map) break;
      int type = 0;
      char name[32] = {};
      int rate = 0;
      // "101 telephone-event/48000" gives 101, the name and 48000. An entry at 8000 Hz is passed
      // over, because the events stand in a stream that runs on a 48 kHz clock. Type 0 is refused
      // since 0 means "none" here, and 31 characters are all that `name` can hold besides its
      // terminator.
      if (std::sscanf(map, "%d %31[^/]/%d", &type, name, &rate) == 3 &&
          g_ascii_strcasecmp(name, "telephone-event") == 0 && rate == 48000 && type > 0 && type < 128)
        return type;
    }
  }
  return 0;
}

// An offer's audio also takes telephone events, as a browser's does.
constexpr int kOfferedEventType = 101;
void offer_telephone_events(GstSDPMessage* sdp) {
  for (guint m = 0; m < gst_sdp_message_medias_len(sdp); ++m) {
    // The getter returns a const pointer into a message the caller owns and may change, so the
    // cast alters nothing shared.
    GstSDPMedia* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp, m));
    if (g_strcmp0(gst_sdp_media_get_media(media), "audio") != 0) continue;
    const std::string type = std::to_string(kOfferedEventType);
    // The type has to be in the media line's format list as well as in the two attributes. The
    // range 0-15 covers exactly the codes that event_of can return.
    gst_sdp_media_add_format(media, type.c_str());
    gst_sdp_media_add_attribute(media, "rtpmap", (type + " telephone-event/48000").c_str());
    gst_sdp_media_add_attribute(media, "fmtp", (type + " 0-15").c_str());
  }
}

// Remote audio: decoded and mixed into the playback chain.
void on_pad_added(GstElement*, GstPad* pad, gpointer data) {
  // Called on one of webrtcbin's threads for each new pad. It builds a decoder of its own for each
  // remote stream and feeds it into the peer's mixer.
  auto& context = held<PadAddedContext>(data);
  // webrtcbin also announces its sink pads, such as the one build_capture requests; those carry
  // our audio and need no decoder.
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  GError* error = nullptr;
  // With plc the decoder fills in for lost packets. TRUE exposes the two open ends of the chain as
  // the pads "sink" and "src", which are fetched by name below. The format matches the silent
  // input that build_playback gives the mixer.
  GstElement* bin = gst_parse_bin_from_description(
      "rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! queue",
      TRUE, &error);
  if (!bin) {
    logger()->warn("[voice-rtc] peer {}: remote audio: {}", context.peer->id, error ? error->message : "");
    g_clear_error(&error);
    return;
  }
  gst_bin_add(GST_BIN(context.pipeline), bin);
  GstPad* sink = gst_element_get_static_pad(bin, "sink");
  GstPad* src = gst_element_get_static_pad(bin, "src");
  // The mixer makes a new input for each request. The unref further down drops just our own
  // reference; the pad stays on the mixer.
  GstPad* mix = gst_element_request_pad_simple(context.mixer, "sink_%u");
  gst_pad_link(src, mix);
  // The bin is linked to the mixer and started before webrtcbin's pad is joined to it. Linked the
  // other way round, the first packets would meet elements that do not run yet.
  gst_element_sync_state_with_parent(bin);
  if (gst_pad_link(pad, sink) != GST_PAD_LINK_OK)
    logger()->warn("[voice-rtc] peer {}: remote audio did not link", context.peer->id);
  gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, on_first_remote_audio, hold(context.peer),
                    [](gpointer d) { delete static_cast<std::shared_ptr<PeerShared>*>(d); });
  // This filter is in front of the depayloader, which would otherwise take an event's four bytes
  // for Opus data.
  gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, on_incoming_rtp, nullptr, nullptr);
  gst_object_unref(mix);
  gst_object_unref(src);
  gst_object_unref(sink);
}

// Answers the promise's reply, or nullptr with `error` set.
const GstStructure* await(GstPromise* promise, std::string& error) {
  // Blocks the caller until webrtcbin answers from its own thread, so it must not be called on
  // that thread. Any outcome but a reply, such as an interrupted promise, becomes "no reply".
  if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
    error = "no reply";
    return nullptr;
  }
  const GstStructure* reply = gst_promise_get_reply(promise);
  if (reply && gst_structure_has_field(reply, "error")) {
    GError* e = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &e, nullptr);
    error = e ? e->message : "failed";
    g_clear_error(&e);
    return nullptr;
  }
  // The reply belongs to the promise, so it must be used before the promise is released. It may be
  // null on success, when there is nothing to return; callers for whom that matters test `error`,
  // not the pointer.
  return reply;
}

// `klass` is a device-class filter such as "Audio/Sink". The monitor is asked once for its list
// and is not started.
bool has_device(const char* klass) {
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, klass, nullptr);
  GList* devices = gst_device_monitor_get_devices(monitor);
  const bool any = devices != nullptr;
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
  return any;
}

// The system's default capture device, else the first; nullptr when none.
GstElement* default_capture_element() {
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
  GList* devices = gst_device_monitor_get_devices(monitor);
  GstDevice* chosen = nullptr;
  for (GList* l = devices; l; l = l->next) {
    auto* device = GST_DEVICE(l->data);
    GstStructure* props = gst_device_get_properties(device);
    gboolean is_default = FALSE;
    if (props) {
      gst_structure_get_boolean(props, "is-default", &is_default);
      gst_structure_free(props);
    }
    // The first device is taken for want of a better one, and a default replaces it. With A, B
    // (default) and C the choice goes from A to B, and C leaves it alone.
    if (!chosen || is_default) chosen = device;
  }
  // `chosen` is borrowed from the list, so the element is made before the list is freed. It comes
  // back with a floating reference for the caller to take.
  GstElement* element = chosen ? gst_device_create_element(chosen, nullptr) : nullptr;
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
  return element;
}

// A WAV file as a live source: 20 ms a buffer, paced by the pipeline's clock
// and started over at its end.
struct WavLoop {
  // Comes from read_wav, which yields whole frames and at least one of them; on_need_data relies
  // on both.
  Pcm pcm;
  // A byte position in the samples, always less than their size.
  std::size_t offset = 0;
  // The pipeline time of the next buffer; NONE until the first one is asked for.
  GstClockTime next = GST_CLOCK_TIME_NONE;
};

void on_need_data(GstAppSrc* src, guint, gpointer data) {
  // appsrc calls this when its queue runs low. Waiting for the clock in here is what holds the
  // file to real time.
  auto& loop = held<WavLoop>(data);
  constexpr GstClockTime frame = 20 * GST_MSECOND;
  GstClock* clock = gst_element_get_clock(GST_ELEMENT(src));
  if (clock) {
    const GstClockTime base = gst_element_get_base_time(GST_ELEMENT(src));
    const GstClockTime now = gst_clock_get_time(clock) - base;
    // Starts at the present time on the first call. A source more than 10 frames (200 ms) late
    // also jumps to the present, instead of sending a burst of old buffers to catch up.
    if (loop.next == GST_CLOCK_TIME_NONE || loop.next + 10 * frame < now) loop.next = now;
    // Ahead of time: wait on the pipeline's clock until the buffer is due. The clock counts
    // absolute time, hence the base time added back.
    if (loop.next > now) {
      GstClockID id = gst_clock_new_single_shot_id(clock, base + loop.next);
      gst_clock_id_wait(id, nullptr);
      gst_clock_id_unref(id);
    }
    gst_object_unref(clock);
  } else if (loop.next == GST_CLOCK_TIME_NONE) {
    loop.next = 0;
  }
  const std::size_t frame_bytes = static_cast<std::size_t>(loop.pcm.channels) * 2;
  // One fiftieth of a second: 48000 Hz mono gives 960 frames and 1920 bytes, 44100 Hz stereo gives
  // 882 frames and 3528 bytes.
  const std::size_t bytes = static_cast<std::size_t>(loop.pcm.rate / 50) * frame_bytes;
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  // A buffer may run over the end of the file. With 500 bytes left and 1920 wanted, it copies 500,
  // the offset returns to 0, and the next round copies 1420. A file shorter than 20 ms simply goes
  // round more often.
  for (std::size_t done = 0; done < bytes;) {
    const std::size_t n = std::min(bytes - done, loop.pcm.samples.size() - loop.offset);
    std::memcpy(map.data + done, loop.pcm.samples.data() + loop.offset, n);
    done += n;
    loop.offset = (loop.offset + n) % loop.pcm.samples.size();
  }
  gst_buffer_unmap(buffer, &map);
  GST_BUFFER_PTS(buffer) = loop.next;
  GST_BUFFER_DURATION(buffer) = frame;
  // Steps by the frame's length and not from the time now, so the timestamps join without gaps
  // even when a call comes a little late.
  loop.next += frame;
  // The push takes over the buffer's reference.
  gst_app_src_push_buffer(src, buffer);
}

GstElement* wav_source(const std::string& path) {
  auto pcm = read_wav(path);
  if (!pcm) return nullptr;
  auto loop = std::make_shared<WavLoop>();
  loop->pcm = std::move(*pcm);
  GstElement* src = gst_element_factory_make("appsrc", nullptr);
  if (!src) return nullptr;
  // S16LE interleaved is the one layout read_wav accepts; rate and channels are the file's own,
  // and build_capture's chain converts them to 48 kHz mono.
  GstCaps* caps =
      gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING, "interleaved",
                          "rate", G_TYPE_INT, loop->pcm.rate, "channels", G_TYPE_INT, loop->pcm.channels, nullptr);
  // Time format, because the buffers carry timestamps. Two buffers at most keep the queue near 40
  // ms, and with block off a push returns at once.
  g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE, "max-buffers", 2, "block", FALSE,
               nullptr);
  gst_caps_unref(caps);
  // The closure owns the samples, so they live as long as the appsrc does.
  g_signal_connect_data(src, "need-data", G_CALLBACK(on_need_data), hold(loop), delete_shared<WavLoop>,
                        GConnectFlags(0));
  return src;
}

// Declared ahead because the remote-channel callback needs a pointer to the class, while its body,
// defined after the class, calls a method of it.
class GstRtc;
struct RemoteChannels {
  GstRtc* rtc;
  std::shared_ptr<PeerShared> peer;
};
void on_remote_channel(GstElement*, GstWebRTCDataChannel* channel, gpointer data);

// Three tables of shared_ptrs stand behind one mutex. A method copies the pointer it needs under
// the lock, lets go and then works on the object. For each peer the order is: create it, add the
// track and channels, then make the description.
class GstRtc final : public Rtc {
 public:
  explicit GstRtc(Options options) : options_(std::move(options)) {}
  ~GstRtc() override { close_all(); }

  // The peer is built in a local pointer and enters the table as the last step. An early return
  // lets ~Peer release whatever exists by then, and no caller sees a half-built peer.
  Result<Id> create_peer(const std::vector<std::string>& stun) override {
    if (auto s = init_gstreamer(); !s) return fail(s.error());
    auto peer = std::make_shared<Peer>();
    peer->shared = std::make_shared<PeerShared>();
    peer->shared->id = next_id_++;
    peer->shared->post = options_.post;
    peer->shared->on_event = options_.on_event;
    const Id id = peer->shared->id;
    peer->probe_name = "vask-echo-probe-" + std::to_string(id);

    // A new pipeline has a floating reference; sinking it makes it the Peer's own, which ~Peer
    // later drops.
    peer->pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
    peer->webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!peer->webrtc) return fail("NotSupportedError: no webrtcbin");
    gst_object_ref_sink(peer->webrtc);
    // The jitter buffer's 200 ms default is far more than a browser holds on loopback or a good line.
    g_object_set(peer->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", kJitterLatencyMs,
                 nullptr);
    if (!stun.empty()) {
      // webrtcbin takes "stun://host:port".
      std::string url = "stun://" + stun.front().substr(5);
      g_object_set(peer->webrtc, "stun-server", url.c_str(), nullptr);
    }
    gst_bin_add(GST_BIN(peer->pipeline), GST_ELEMENT(gst_object_ref(peer->webrtc)));
    // Done before the pipeline runs, so that no candidates are gathered on other addresses.
    if (auto s = restrict_addresses(peer->webrtc); !s) return fail(s.error());

    // Has to come before the pad-added handler is connected, because that handler's context copies
    // peer->mixer.
    if (auto s = build_playback(*peer); !s) return fail(s.error());

    GstBus* bus = gst_element_get_bus(peer->pipeline);
    // Passes a bare pointer and no destroy function; ~Peer removes the handler before the shared
    // part can go.
    gst_bus_set_sync_handler(bus, on_bus_message, peer->shared.get(), nullptr);
    gst_object_unref(bus);

    // All handlers are connected before the pipeline starts, so none of its first state changes is
    // missed.
    g_signal_connect_data(peer->webrtc, "notify::connection-state", G_CALLBACK(on_connection_state), hold(peer->shared),
                          delete_shared<PeerShared>, GConnectFlags(0));
    g_signal_connect_data(peer->webrtc, "notify::ice-gathering-state", G_CALLBACK(on_gathering_state),
                          hold(peer->shared), delete_shared<PeerShared>, GConnectFlags(0));
    auto pad_context = std::make_shared<PadAddedContext>(PadAddedContext{peer->shared, peer->pipeline, peer->mixer});
    g_signal_connect_data(peer->webrtc, "pad-added", G_CALLBACK(on_pad_added), hold(pad_context),
                          delete_shared<PadAddedContext>, GConnectFlags(0));
    auto remote = std::make_shared<RemoteChannels>(RemoteChannels{this, peer->shared});
    g_signal_connect_data(peer->webrtc, "on-data-channel", G_CALLBACK(on_remote_channel), hold(remote),
                          delete_shared<RemoteChannels>, GConnectFlags(0));

    if (gst_element_set_state(peer->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      return fail("OperationError: the peer's pipeline did not start");
    {
      std::lock_guard lock(mutex_);
      peers_[id] = peer;
    }
    logger()->info("[voice-rtc] peer {} created", id);
    return id;
  }

  Result<Id> create_data_channel(Id peer_id, const std::string& label) override {
    auto peer = find_peer(peer_id);
    if (!peer) return fail("InvalidStateError: no such peer");
    // A first channel made after the offer would have no section in it, so channels have to come
    // before create_offer.
    if (peer->described) return fail("InvalidStateError: the offer is already made");
    GstStructure* opts = gst_structure_new("application/data-channel", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr);
    GstWebRTCDataChannel* ch = nullptr;
    g_signal_emit_by_name(peer->webrtc, "create-data-channel", label.c_str(), opts, &ch);
    gst_structure_free(opts);
    if (!ch) return fail("OperationError: the channel was not created");
    return add_channel(peer->shared, ch);
  }

  // Checks that the source can be used and records a track, but leaves nothing running. The
  // capture elements are built in add_track, which may come much later.
  Result<Id> open_microphone(const AudioProcessing& processing) override {
    if (auto s = init_gstreamer(); !s) return fail(s.error());
    {
      std::lock_guard lock(mutex_);
      if (tracks_.size() >= 2) return fail("OperationError: track limit reached (2)");
    }
    if (options_.capture.kind == Capture::Kind::WavFile) {
      // The file is read here just to report a bad one now; wav_source reads it again when the
      // track is added.
      if (auto pcm = read_wav(options_.capture.path); !pcm) return fail("NotReadableError: " + pcm.error());
    }
    if (options_.capture.kind == Capture::Kind::Device) {
      GstElement* probe = default_capture_element();
      if (!probe) return fail("NotFoundError: no microphone");
      // The device must start now, as a browser's would when asked.
      gst_object_ref_sink(probe);
      // READY opens the device without streaming from it. Going back to NULL closes it, so that
      // build_capture can open it again.
      const bool started = gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
      gst_element_set_state(probe, GST_STATE_NULL);
      gst_object_unref(probe);
      if (!started) return fail("NotReadableError: the microphone did not start");
    }
    auto track = std::make_shared<Track>();
    track->processing = processing;
    std::lock_guard lock(mutex_);
    // Checked a second time because the lock was free while the device or file was tried, and
    // another call may have taken the last place.
    if (tracks_.size() >= 2) return fail("OperationError: track limit reached (2)");
    track->id = next_id_++;
    tracks_[track->id] = track;
    return track->id;
  }

  Status add_track(Id peer_id, Id track_id) override {
    auto peer = find_peer(peer_id);
    if (!peer) return fail("InvalidStateError: no such peer");
    std::shared_ptr<Track> track;
    {
      std::lock_guard lock(mutex_);
      auto it = tracks_.find(track_id);
      if (it == tracks_.end()) return fail("InvalidStateError: no such track");
      track = it->second;
      if (track->peer) return fail("InvalidStateError: the track is already added");
      if (peer->has_track) return fail("InvalidStateError: the peer already sends a track");
      if (peer->described) return fail("InvalidStateError: the offer is already made");
      // Both sides are claimed under the lock before the slow build, so a second add_track for the
      // same track or peer fails at once.
      track->peer = peer_id;
      peer->has_track = true;
    }
    auto bin = build_capture(*peer, *track);
    // A failed build gives the claim back; otherwise has_track would let insert_dtmf queue tones
    // for a peer that sends nothing.
    if (!bin) {
      std::lock_guard lock(mutex_);
      track->peer = 0;
      peer->has_track = false;
      return fail(bin.error());
    }
    return ok_status();
  }

  Status set_track_enabled(Id track_id, bool enabled) override {
    GstElement* volume = nullptr;
    {
      std::lock_guard lock(mutex_);
      auto it = tracks_.find(track_id);
      if (it == tracks_.end()) return fail("InvalidStateError: no such track");
      it->second->enabled = enabled;
      // The extra reference keeps the element alive after the lock is released, even if close_peer
      // drops the track's own in the meantime. Without an element yet, the stored flag is enough:
      // build_capture reads it.
      if (it->second->volume) volume = GST_ELEMENT(gst_object_ref(it->second->volume));
    }
    // A muted volume keeps sending, as silence.
    if (volume) {
      g_object_set(volume, "mute", enabled ? FALSE : TRUE, nullptr);
      gst_object_unref(volume);
    }
    return ok_status();
  }

  // Leaving the table first makes later calls with this id fail while the capture is still going
  // down. The peer's has_track stays set, so that peer takes no other track.
  Status stop_track(Id track_id) override {
    std::shared_ptr<Track> track;
    {
      std::lock_guard lock(mutex_);
      auto it = tracks_.find(track_id);
      if (it == tracks_.end()) return fail("InvalidStateError: no such track");
      track = it->second;
      tracks_.erase(it);
    }
    release_track(*track);
    return ok_status();
  }

  // The two names are webrtcbin's: the signal to emit and the field of its reply that holds the
  // result.
  Result<std::string> create_offer(Id peer_id, int gather_ms) override {
    return describe(peer_id, "create-offer", "offer", gather_ms);
  }

  Result<std::string> create_answer(Id peer_id, int gather_ms) override {
    return describe(peer_id, "create-answer", "answer", gather_ms);
  }

  // describe() has already applied the description to webrtcbin, so nothing is applied here. The
  // call just checks that the text is valid and that a description was made; changes in the text
  // have no effect.
  Status set_local_description(Id peer_id, SdpType, const std::string& sdp) override {
    auto peer = find_peer(peer_id);
    if (!peer) return fail("InvalidStateError: no such peer");
    if (!sdp_parses(sdp)) return fail("OperationError: invalid sdp");
    if (!peer->described) return fail("InvalidStateError: no description was made");
    return ok_status();
  }

  Status set_remote_description(Id peer_id, SdpType type, const std::string& sdp) override {
    auto peer = find_peer(peer_id);
    if (!peer) return fail("InvalidStateError: no such peer");
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    // sdp_parses asks for more than the parser does, an origin and a media section; the second
    // parse is for the message itself. Until the session description below takes it over, the
    // message is ours to free.
    if (!sdp_parses(sdp) ||
        gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(sdp.data()), sdp.size(), message) != GST_SDP_OK) {
      gst_sdp_message_free(message);
      return fail("OperationError: invalid sdp");
    }
    const int events = telephone_event_type(message);
    GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(
        type == SdpType::Offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(peer->webrtc, "set-remote-description", desc, promise);
    std::string error;
    // The returned pointer is ignored, since a successful reply may be empty; `error` tells the
    // outcome.
    await(promise, error);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(desc);
    if (!error.empty()) return fail("OperationError: " + error);
    {
      // Stored after webrtcbin has accepted the description. A remote without a 48 kHz
      // telephone-event gives 0, and insert_dtmf then refuses.
      std::lock_guard lock(peer->shared->dtmf.mutex);
      peer->shared->dtmf.payload_type = events;
    }
    logger()->info("[voice-rtc] peer {}: remote description set ({} bytes)", peer_id, sdp.size());
    return ok_status();
  }

  Status insert_dtmf(Id peer_id, const std::string& tones, int duration_ms, int gap_ms) override {
    auto peer = find_peer(peer_id);
    if (!peer) return fail("InvalidStateError: no such peer");
    auto& dtmf = peer->shared->dtmf;
    // This lock is taken first and the table lock inside it. Any new code that needs both must
    // keep that order, or two threads could block each other.
    std::lock_guard lock(dtmf.mutex);
    if (dtmf.payload_type == 0) return fail("InvalidStateError: the remote takes no telephone events");
    {
      std::lock_guard tables(mutex_);
      if (!peer->has_track) return fail("InvalidStateError: no track sends");
    }
    // Replaces the tones that have not begun, so an empty string cancels them; a tone under way
    // still runs to its end.
    dtmf.queued = tones;
    dtmf.duration_ms = duration_ms;
    dtmf.gap_ms = gap_ms;
    logger()->info("[voice-rtc] peer {}: {} tones queued", peer_id, tones.size());
    return ok_status();
  }

  Status send(Id channel_id, const std::string& text) override {
    auto channel = find_channel(channel_id);
    if (!channel) return fail("InvalidStateError: no such channel");
    GstWebRTCDataChannelState state;
    g_object_get(channel->channel, "ready-state", &state, nullptr);
    // Both are tested because close_channel reports the close at once, while the library's state
    // may follow later.
    if (state != GST_WEBRTC_DATA_CHANNEL_STATE_OPEN || channel->shared->close_reported.load())
      return fail("InvalidStateError: channel not open");
    GError* error = nullptr;
    if (!gst_webrtc_data_channel_send_string_full(channel->channel, text.c_str(), &error)) {
      std::string why = error ? error->message : "not sent";
      g_clear_error(&error);
      return fail("OperationError: " + why);
    }
    return ok_status();
  }

  // The channel leaves the table first, so a send() that starts after this finds nothing. The
  // close is reported right away, and the on-close signal that may follow then does nothing.
  Status close_channel(Id channel_id) override {
    std::shared_ptr<Channel> channel;
    {
      std::lock_guard lock(mutex_);
      auto it = channels_.find(channel_id);
      if (it == channels_.end()) return fail("InvalidStateError: no such channel");
      channel = it->second;
      channels_.erase(it);
    }
    gst_webrtc_data_channel_close(channel->channel);
    channel->shared->report_close();
    return ok_status();
  }

  // The two levels come from our own atomics and the rest from webrtcbin's reply. If that gives no
  // answer, the call still succeeds and the other fields keep their initial values.
  Result<Stats> stats(Id peer_id) override {
    auto peer = find_peer(peer_id);
    if (!peer) return fail("InvalidStateError: no such peer");
    Stats stats;
    stats.local_level = peer->shared->local_level.load();
    stats.remote_level = peer->shared->remote_level.load();
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(peer->webrtc, "get-stats", nullptr, promise);
    std::string error;
    if (const GstStructure* reply = await(promise, error))
      gst_structure_foreach(
          reply,
          [](GQuark, const GValue* value, gpointer data) -> gboolean {
            // The reply is a structure of structures, one per stream or object. Returning TRUE
            // goes on to the next, so entries of another kind are skipped and do not end the walk.
            if (!GST_VALUE_HOLDS_STRUCTURE(value)) return TRUE;
            const GstStructure* s = gst_value_get_structure(value);
            auto& out = *static_cast<Stats*>(data);
            GstWebRTCStatsType type;
            if (!gst_structure_get(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr)) return TRUE;
            guint64 u = 0;
            gint64 i = 0;
            double d = 0;
            // Packet counts add up over all streams; for jitter and round-trip time the last entry
            // found stands.
            if (type == GST_WEBRTC_STATS_OUTBOUND_RTP && gst_structure_get_uint64(s, "packets-sent", &u))
              out.packets_sent += u;
            if (type == GST_WEBRTC_STATS_INBOUND_RTP) {
              if (gst_structure_get_uint64(s, "packets-received", &u)) out.packets_received += u;
              if (gst_structure_get_int64(s, "packets-lost", &i)) out.packets_lost += i;
              if (gst_structure_get_double(s, "jitter", &d)) out.jitter = d;
            }
            if (type == GST_WEBRTC_STATS_REMOTE_INBOUND_RTP && gst_structure_get_double(s, "round-trip-time", &d))
              out.round_trip_time = d;
            return TRUE;
          },
          &stats);
    // Released after the walk, because the reply it reads belongs to the promise.
    gst_promise_unref(promise);
    return stats;
  }

  Status close_peer(Id peer_id) override {
    std::shared_ptr<Peer> peer;
    std::vector<std::shared_ptr<Channel>> channels;
    std::vector<std::shared_ptr<Track>> tracks;
    {
      std::lock_guard lock(mutex_);
      auto it = peers_.find(peer_id);
      // An unknown or already closed peer is no error, so closing twice does no harm.
      if (it == peers_.end()) return ok_status();
      peer = it->second;
      peers_.erase(it);
      for (auto c = channels_.begin(); c != channels_.end();) {
        // Channels know their peer by its shared part and not by id, so that pointer is what is
        // compared.
        if (c->second->shared->peer == peer->shared) {
          channels.push_back(c->second);
          c = channels_.erase(c);
        } else {
          ++c;
        }
      }
      for (auto& [id, track] : tracks_)
        if (track->peer == peer_id) tracks.push_back(track);
    }
    // Set before anything is torn down, so on_connection_state stays quiet while the pipeline
    // stops.
    peer->shared->closed.store(true);
    for (auto& channel : channels) {
      gst_webrtc_data_channel_close(channel->channel);
      channel->shared->report_close();
    }
    // The track's elements go down with the pipeline; the track may be added again.
    for (auto& track : tracks) {
      std::lock_guard lock(mutex_);
      track->peer = 0;
      // exchange leaves null behind, so ~Track does not release the same reference again.
      if (track->volume) gst_object_unref(std::exchange(track->volume, nullptr));
      if (track->bin) gst_object_unref(std::exchange(track->bin, nullptr));
    }
    // Waits for the streaming threads, so Closed is posted once the media has stopped, and after
    // the ChannelClose events above.
    gst_element_set_state(peer->pipeline, GST_STATE_NULL);
    Event event{Event::Kind::ConnectionState};
    event.state = ConnectionState::Closed;
    peer->shared->emit(std::move(event));
    logger()->info("[voice-rtc] peer {} closed", peer_id);
    return ok_status();
  }

  // The ids are copied out first, because close_peer and stop_track take the same lock and change
  // the tables. Peers go first; their tracks then have no elements left, and stop_track just
  // removes the entries.
  void close_all() override {
    std::vector<Id> peers, tracks;
    {
      std::lock_guard lock(mutex_);
      for (auto& [id, _] : peers_) peers.push_back(id);
      for (auto& [id, _] : tracks_) tracks.push_back(id);
    }
    for (Id id : peers) (void)close_peer(id);
    for (Id id : tracks) (void)stop_track(id);
  }

  std::size_t peer_count() const override {
    std::lock_guard lock(mutex_);
    return peers_.size();
  }

  std::size_t track_count() const override {
    std::lock_guard lock(mutex_);
    return tracks_.size();
  }

 private:
  // The copied shared_ptr keeps the peer alive for the caller even if close_peer removes it from
  // the table right after.
  std::shared_ptr<Peer> find_peer(Id id) {
    std::lock_guard lock(mutex_);
    auto it = peers_.find(id);
    return it == peers_.end() ? nullptr : it->second;
  }

  std::shared_ptr<Channel> find_channel(Id id) {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(id);
    return it == channels_.end() ? nullptr : it->second;
  }

  Id add_channel(const std::shared_ptr<PeerShared>& peer, GstWebRTCDataChannel* ch) {
    auto channel = std::make_shared<Channel>();
    channel->channel = ch;  // takes the reference
    channel->shared = std::make_shared<ChannelShared>();
    channel->shared->peer = peer;
    std::lock_guard lock(mutex_);
    // The id must be set before the signals are connected, since an event could arrive at once and
    // would carry id 0.
    channel->shared->id = next_id_++;
    watch_channel(ch, channel->shared);
    channels_[channel->shared->id] = channel;
    return channel->shared->id;
  }

  // A channel the other side opened; it is already open when announced.
 public:
  void adopt_remote_channel(const std::shared_ptr<PeerShared>& peer, GstWebRTCDataChannel* ch) {
    // The signal merely lends the channel, so a reference is added for the Channel to own.
    // ChannelOpen is posted by hand, as the on-open signal may have fired before anyone listened.
    const Id id = add_channel(peer, GST_WEBRTC_DATA_CHANNEL(gst_object_ref(ch)));
    Event event{Event::Kind::ChannelOpen};
    event.channel = id;
    peer->emit(std::move(event));
  }

 private:
  // Limits ICE to the given local addresses by way of the libnice agent inside webrtcbin; an empty
  // list leaves the choice to libnice. It is all or nothing: one address that fails to parse or to
  // be added fails create_peer.
  Status restrict_addresses(GstElement* webrtc) {
    if (options_.local_addresses.empty()) return ok_status();
    GObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    NiceAgent* agent = nullptr;
    // Asked first, because an ICE object of another kind may have no "agent" property. The agent
    // then stays null and the call fails cleanly below.
    if (ice && g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
      g_object_get(ice, "agent", &agent, nullptr);
    bool added = agent != nullptr;
    for (const auto& text : options_.local_addresses) {
      NiceAddress address;
      nice_address_init(&address);
      // Once `added` is false the rest is skipped, which also keeps a null agent from being used.
      added = added && nice_address_set_from_string(&address, text.c_str()) &&
              nice_agent_add_local_address(agent, &address);
    }
    if (agent) g_object_unref(agent);
    if (ice) g_object_unref(ice);
    if (!added) return fail("NotSupportedError: the local addresses could not be set");
    return ok_status();
  }

  // Builds the fixed half of the pipeline: silence and, later, the remote streams go into the
  // mixer, then through the level meter and echo probe to the output. The probe comes right before
  // the output so that it hears what is played. The interval is in nanoseconds: 50 ms, or 20 level
  // messages a second.
  Status build_playback(Peer& peer) {
    peer.mixer = gst_element_factory_make("audiomixer", nullptr);
    GstElement* silence = gst_element_factory_make("audiotestsrc", nullptr);
    GError* error = nullptr;
    std::string chain =
        "audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1,format=S16LE ! "
        "level name=remote-level-" +
        std::to_string(peer.shared->id) +
        " interval=50000000 post-messages=true ! webrtcechoprobe name=" + peer.probe_name +
        " ! audioconvert ! audioresample";
    GstElement* head = gst_parse_bin_from_description(chain.c_str(), TRUE, &error);
    if (!peer.mixer || !silence || !head) {
      std::string why = error ? error->message : "missing element";
      g_clear_error(&error);
      return fail("NotSupportedError: " + why);
    }
    gst_object_ref_sink(peer.mixer);
    // A silent live input keeps the chain, and with it the echo probe, running
    // before remote audio arrives.
    g_object_set(silence, "wave", 4 /* silence */, "is-live", TRUE, nullptr);
    GstElement* sink = playback_sink(peer.shared->id);
    gst_bin_add_many(GST_BIN(peer.pipeline), silence, GST_ELEMENT(gst_object_ref(peer.mixer)), head, sink, nullptr);
    GstCaps* caps = gst_caps_from_string("audio/x-raw,rate=48000,channels=1");
    // Fixes the silent input at 48 kHz mono, the same format on_pad_added's decoders deliver.
    gst_element_link_filtered(silence, peer.mixer, caps);
    gst_caps_unref(caps);
    gst_element_link_many(peer.mixer, head, sink, nullptr);
    return ok_status();
  }

  GstElement* output_element() {
    switch (options_.playback.kind) {
      case Playback::Kind::Device:
        // Without any output device the code falls out of the switch to the fakesink below, so a
        // machine with no sound card can still hold a connection.
        if (has_device("Audio/Sink")) return gst_element_factory_make("autoaudiosink", nullptr);
        if (!warned_no_output_.exchange(true)) logger()->warn("[voice-rtc] no audio output: remote audio is dropped");
        break;
      case Playback::Kind::WavFile: {
        GstElement* bin = gst_bin_new(nullptr);
        GstElement* enc = gst_element_factory_make("wavenc", nullptr);
        GstElement* file = gst_element_factory_make("filesink", nullptr);
        g_object_set(file, "location", options_.playback.path.c_str(), nullptr);
        gst_bin_add_many(GST_BIN(bin), enc, file, nullptr);
        gst_element_link(enc, file);
        // The ghost pad shows the encoder's input as the bin's own "sink", so the caller can link
        // this bin like a single element.
        GstPad* pad = gst_element_get_static_pad(enc, "sink");
        gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
        gst_object_unref(pad);
        return bin;
      }
      case Playback::Kind::Discard:
        break;
    }
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // With sync on, the fakesink takes audio at the clock's pace, so the chain before it runs in
    // real time as it would with a real device.
    g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
  }

  // The output, and for a looped microphone the feed back into it.
  GstElement* playback_sink(Id) {
    GstElement* out = output_element();
    // Just the looped microphone needs a second branch; the other captures get the plain output.
    if (options_.capture.kind != Capture::Kind::Loopback) return out;
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* tee = gst_element_factory_make("tee", nullptr);
    // A queue after each tee output gives each branch a thread of its own. Without them, one sink
    // waiting for its first buffer or for the clock would hold up the other.
    GstElement* q1 = gst_element_factory_make("queue", nullptr);
    GstElement* q2 = gst_element_factory_make("queue", nullptr);
    GstElement* loop = gst_element_factory_make("interaudiosink", nullptr);
    g_object_set(loop, "channel", kLoopChannel, nullptr);
    gst_bin_add_many(GST_BIN(bin), tee, q1, out, q2, loop, nullptr);
    gst_element_link_many(tee, q1, out, nullptr);
    gst_element_link_many(tee, q2, loop, nullptr);
    GstPad* pad = gst_element_get_static_pad(tee, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
    gst_object_unref(pad);
    return bin;
  }

  // Returns a new element with a floating reference, or null when there is no device or the file
  // cannot be read; build_capture turns null into an error.
  GstElement* capture_source() {
    switch (options_.capture.kind) {
      case Capture::Kind::Device:
        return default_capture_element();
      case Capture::Kind::TestTone: {
        GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
        // Live, so the tone comes at the clock's pace. Volume 0.5 is half of full scale, about -6
        // dB, which linear_peak turns back into roughly 0.5.
        g_object_set(src, "is-live", TRUE, "freq", options_.capture.frequency, "volume", 0.5, nullptr);
        return src;
      }
      case Capture::Kind::Loopback: {
        GstElement* src = gst_element_factory_make("interaudiosrc", nullptr);
        // small periods, so the loop adds little delay of its own
        g_object_set(src, "channel", kLoopChannel, "period-time", GstClockTime(10 * GST_MSECOND), "latency-time",
                     GstClockTime(10 * GST_MSECOND), "buffer-time", GstClockTime(200 * GST_MSECOND), nullptr);
        return src;
      }
      case Capture::Kind::WavFile:
        return wav_source(options_.capture.path);
    }
    return nullptr;
  }

  // Builds source, processing and encoder as one bin, hooks the telephone events into its output
  // and links it to a new webrtcbin input. The result is the bin that release_track can later stop
  // by itself, without the rest of the pipeline.
  Result<GstElement*> build_capture(Peer& peer, Track& track) {
    GstElement* source = capture_source();
    if (!source) return fail("NotFoundError: no microphone");
    const auto& p = track.processing;
    std::string chain = "audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1,format=S16LE ! ";
    // The processing element is left out when all three options are off; otherwise it gets the
    // name of this peer's probe to compare the microphone with.
    if (p.echo_cancellation || p.noise_suppression || p.auto_gain_control)
      chain += std::string("webrtcdsp probe=") + peer.probe_name +
               " echo-cancel=" + (p.echo_cancellation ? "true" : "false") +
               " noise-suppression=" + (p.noise_suppression ? "true" : "false") +
               " gain-control=" + (p.auto_gain_control ? "true" : "false") + " ! ";
    // The volume comes before the level meter, so a muted track also reads as silent in stats().
    chain +=
        "volume name=mic-volume ! level interval=50000000 post-messages=true ! audioconvert ! "
        "opusenc frame-size=20 ! rtpopuspay pt=111 ! capsfilter caps=\"" +
        std::string(kRtpCaps) + "\"";
    GError* error = nullptr;
    GstElement* encode = gst_parse_bin_from_description(chain.c_str(), TRUE, &error);
    if (!encode) {
      std::string why = error ? error->message : "missing element";
      g_clear_error(&error);
      // No bin has taken the source yet. Sinking its floating reference and dropping it frees the
      // element.
      gst_object_unref(gst_object_ref_sink(source));
      return fail("NotSupportedError: " + why);
    }
    GstElement* bin = gst_bin_new(nullptr);
    gst_bin_add_many(GST_BIN(bin), source, encode, nullptr);
    gst_element_link(source, encode);
    GstPad* src = gst_element_get_static_pad(encode, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", src));
    // Attached before the bin starts, so even the first packet passes through it. The probe owns a
    // share of the peer's shared part until the pad goes.
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, on_outgoing_rtp, hold(peer.shared),
                      [](gpointer d) { delete static_cast<std::shared_ptr<PeerShared>*>(d); });
    gst_object_unref(src);

    // The lookup returns a reference of its own, which the track takes over.
    GstElement* volume = gst_bin_get_by_name(GST_BIN(encode), "mic-volume");
    bool enabled = true;
    {
      // The flag is read and the volume published under one lock. A set_track_enabled at the same
      // time has either changed the flag already or will find the element.
      std::lock_guard lock(mutex_);
      enabled = track.enabled;
      track.volume = volume;
      track.bin = GST_ELEMENT(gst_object_ref(bin));
    }
    // Applied before the bin starts, so a track disabled in advance begins in silence.
    g_object_set(volume, "mute", enabled ? FALSE : TRUE, nullptr);
    gst_bin_add(GST_BIN(peer.pipeline), bin);
    GstPad* out = gst_element_get_static_pad(bin, "src");
    // Requesting this pad is what makes webrtcbin plan an audio section, which the next offer then
    // contains.
    GstPad* in = gst_element_request_pad_simple(peer.webrtc, "sink_%u");
    const bool linked = in && gst_pad_link(out, in) == GST_PAD_LINK_OK;
    gst_object_unref(out);
    if (in) gst_object_unref(in);
    if (!linked) return fail("OperationError: the track did not link");
    // The state query has a zero timeout, so it does not wait; it picks up a start that has
    // already failed. A live source that gives no preroll is not a failure.
    if (gst_element_sync_state_with_parent(bin) == FALSE ||
        gst_element_get_state(bin, nullptr, nullptr, 0) == GST_STATE_CHANGE_FAILURE)
      return fail("NotReadableError: the microphone did not start");
    return bin;
  }

  // Stopped: its source goes down, which frees the device; the sender goes quiet.
  void release_track(Track& track) {
    GstElement* bin = nullptr;
    {
      std::lock_guard lock(mutex_);
      // Taken under the lock so that close_peer and stop_track cannot both release the same
      // reference; whoever finds null has nothing left to do.
      bin = std::exchange(track.bin, nullptr);
      track.peer = 0;
    }
    if (!bin) return;
    // The bin stays inside the peer's pipeline. Locking its state keeps a later change of the
    // pipeline from starting it, and the device, again.
    gst_element_set_locked_state(bin, TRUE);
    gst_element_set_state(bin, GST_STATE_NULL);
    gst_object_unref(bin);
  }

  // A description made before the microphone's caps reach the peer lacks the
  // stream's parameters, and the peer then never sends it.
  static void wait_for_track_caps(Peer& peer) {
    const auto deadline = std::chrono::steady_clock::now() + kTrackCapsWait;
    auto all_have_caps = [&] {
      bool ready = true;
      // Each track has one sink pad here. A peer without a track has none, so it counts as ready
      // and does not wait.
      GstIterator* pads = gst_element_iterate_sink_pads(peer.webrtc);
      GValue item = G_VALUE_INIT;
      while (ready && gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        ready = gst_pad_has_current_caps(GST_PAD(g_value_get_object(&item)));
        // The value holds a reference to the pad; resetting it each round releases that and makes
        // room for the next.
        g_value_reset(&item);
      }
      g_value_unset(&item);
      gst_iterator_free(pads);
      return ready;
    };
    // Polls every 5 ms for up to kTrackCapsWait, then goes on with whatever is there; a silent
    // device delays a description but does not block it for good.
    while (!all_have_caps() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // Makes an offer or answer, applies it, waits for candidates and returns the finished text. It
  // blocks its caller at each step, for up to two seconds on the caps and gather_ms on the
  // candidates.
  Result<std::string> describe(Id peer_id, const char* action, const char* field, int gather_ms) {
    auto peer = find_peer(peer_id);
    if (!peer) return fail("InvalidStateError: no such peer");
    wait_for_track_caps(*peer);
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(peer->webrtc, action, nullptr, promise);
    std::string error;
    GstWebRTCSessionDescription* desc = nullptr;
    // The structure hands out a copy of the description, so it outlives the promise released
    // below.
    if (const GstStructure* reply = await(promise, error))
      gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
    gst_promise_unref(promise);
    if (!desc) return fail("OperationError: " + (error.empty() ? std::string("no description") : error));
    // Done before set-local-description, so that webrtcbin's own copy, which is read back at the
    // end, has the lines too. An answer is left as webrtcbin made it.
    if (desc->type == GST_WEBRTC_SDP_TYPE_OFFER) offer_telephone_events(desc->sdp);
    promise = gst_promise_new();
    g_signal_emit_by_name(peer->webrtc, "set-local-description", desc, promise);
    await(promise, error);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(desc);
    if (!error.empty()) return fail("OperationError: " + error);
    {
      // Set after the description has been applied; a failed attempt still leaves room to add
      // tracks and channels.
      std::lock_guard lock(mutex_);
      peer->described = true;
    }
    {
      std::unique_lock lock(peer->shared->gather_mutex);
      // Ends when gathering completes or the time is up. The flag covers gathering that finished
      // before the wait began. After a timeout the text holds just the candidates found so far.
      peer->shared->gathered_cv.wait_for(lock, std::chrono::milliseconds(gather_ms),
                                         [&] { return peer->shared->gathered; });
    }
    GstWebRTCSessionDescription* local = nullptr;
    // Read back after the wait, since `desc` was made before any candidate was known; webrtcbin
    // adds them to its local description as they come.
    g_object_get(peer->webrtc, "local-description", &local, nullptr);
    if (!local) return fail("OperationError: no local description");
    gchar* text = gst_sdp_message_as_text(local->sdp);
    std::string sdp = text ? text : "";
    g_free(text);
    gst_webrtc_session_description_free(local);
    logger()->info("[voice-rtc] peer {}: {} made ({} bytes)", peer_id, field, sdp.size());
    return sdp;
  }

  Options options_;
  // Guards the three maps and, inside a track, its enabled flag, its peer and its element
  // pointers.
  mutable std::mutex mutex_;
  // One counter for peers, tracks and channels, so an id names one thing across all three tables.
  // It starts at 1, which leaves 0 free to mean none.
  std::atomic<Id> next_id_{1};
  std::map<Id, std::shared_ptr<Peer>> peers_;
  std::map<Id, std::shared_ptr<Track>> tracks_;
  std::map<Id, std::shared_ptr<Channel>> channels_;
  // Keeps the missing-output warning to one line per instance, however many peers are created.
  std::atomic<bool> warned_no_output_{false};
};

void on_remote_channel(GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
  auto& remote = held<RemoteChannels>(data);
  remote.rtc->adopt_remote_channel(remote.peer, channel);
}

}  // namespace

// A stricter check than parsing alone: the text must also have an origin with a session id and at
// least one media section.
bool sdp_parses(const std::string& sdp) {
  if (!sdp.starts_with("v=0")) return false;
  // Parsing needs GStreamer started but none of its plugins, so a missing element reported by
  // init_gstreamer does not make valid text fail.
  if (init_gstreamer().ok() == false && !gst_is_initialized()) return false;
  GstSDPMessage* message = nullptr;
  gst_sdp_message_new(&message);
  const bool parsed =
      gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(sdp.data()), sdp.size(), message) == GST_SDP_OK &&
      gst_sdp_message_get_origin(message) && gst_sdp_message_get_origin(message)->sess_id &&
      gst_sdp_message_medias_len(message) > 0;
  gst_sdp_message_free(message);
  return parsed;
}

Result<Pcm> read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("the file does not open");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Little-endian: the bytes 80 BB give 0xBB80, or 48000. The casts keep bytes above 7F from
  // turning negative. The caller must have checked that the bytes are there.
  auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                             << 8);
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  // The twelve bytes are "RIFF", a length that is not used, and "WAVE"; the chunks follow.
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return fail("not a WAV file");
  Pcm pcm;
  bool format = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t size = u32(at + 4);
    const std::size_t body = at + 8;
    // The loop guarantees that `body` is within the file, so the subtraction cannot wrap, as
    // adding a huge size to `body` might.
    if (size > bytes.size() - body) return fail("a cut-off WAV file");
    if (id == "fmt " && size >= 16) {
      // Format tag 1 is plain PCM, and the bits per sample stand 14 bytes into the chunk. Any
      // other tag is refused, even if its data is 16-bit.
      if (u16(body) != 1 || u16(body + 14) != 16) return fail("not 16-bit PCM");
      pcm.channels = static_cast<int>(u16(body + 2));
      pcm.rate = static_cast<int>(u32(body + 4));
      format = true;
    } else if (id == "data") {
      pcm.samples = bytes.substr(body, size - size % 2);
    }
    // Chunks are padded to an even length that the size leaves out: one of 5 bytes moves on by 6.
    // Unknown chunks are skipped the same way.
    at = body + size + size % 2;
  }
  // The lower limits keep on_need_data's buffer size above zero, and a file without a format chunk
  // is refused here too.
  if (!format || pcm.channels < 1 || pcm.channels > 8 || pcm.rate < 8000 || pcm.rate > 192000)
    return fail("no usable format");
  const std::size_t frame = static_cast<std::size_t>(pcm.channels) * 2;
  // Drops a partial frame at the end: 10 bytes of stereo become 8. Otherwise the channels would
  // swap places each time the file starts over.
  pcm.samples.resize(pcm.samples.size() - pcm.samples.size() % frame);
  // on_need_data divides by this size and loops until its buffer is full, so an empty result must
  // not get through.
  if (pcm.samples.empty()) return fail("no samples");
  return pcm;
}

// GStreamer is not touched here; the first create_peer, open_microphone or sdp_parses starts it
// and reports whether it works.
std::unique_ptr<Rtc> create_rtc(Options options) { return std::make_unique<GstRtc>(std::move(options)); }

}  // namespace app_lib::voice_rtc
