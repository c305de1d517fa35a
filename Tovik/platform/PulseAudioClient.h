#pragma once
// The app's one PulseAudio client (also served by PipeWire's pulse server).
// It runs on libpulse's GLib main loop, which is the loop Qt's event
// dispatcher runs, so its callbacks arrive on the main thread. It follows the
// server's and the sinks' changes and reports the default output sink after
// each; a server that is missing, stops or restarts is asked for again, at
// once a second first and less often while it stays away, so one started
// later is picked up.
//
// Other audio features (volume and mute of the default sink) add their
// queries here on `context()` rather than opening a second connection.

#include <pulse/def.h>

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <vector>

struct pa_context;
struct pa_server_info;
struct pa_sink_info;
struct pa_glib_mainloop;

struct AudioSink {
  uint32_t index = 0;   // the server's sink index; the first sink is 0
  QString name;         // the sink's name, as pactl knows it
  QString description;  // the name a person reads ("device.description")
  bool bluetooth = false;
  std::vector<uint32_t> channelVolumes;  // pa_volume_t per channel; PA_VOLUME_NORM is 100 %
  bool muted = false;

  bool operator==(const AudioSink&) const = default;
};

class PulseAudioClient : public QObject {
  Q_OBJECT
 public:
  explicit PulseAudioClient(QObject* parent = nullptr);
  ~PulseAudioClient() override;

  static PulseAudioClient& shared();

  void start();
  // The connected context, or null while there is no server.
  pa_context* context() const { return ready_ ? context_ : nullptr; }
  std::optional<AudioSink> defaultSink() const { return defaultSink_; }

 signals:
  // After every server or sink event, with the default sink as it is now
  // (none when there is no default sink or no server).
  void defaultSinkChanged(std::optional<AudioSink> sink);

 private:
  void connectToServer();
  void retryLater();
  void dropContext();
  void queryDefaultSink();
  void report(std::optional<AudioSink> sink);

  static void stateChanged(pa_context* context, void* self);
  static void subscribed(pa_context* context, pa_subscription_event_type_t event, uint32_t index, void* self);
  struct Query;
  static void serverAnswered(pa_context* context, const pa_server_info* info, void* query);
  static void sinkAnswered(pa_context* context, const pa_sink_info* info, int eol, void* query);

  pa_glib_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool ready_ = false;
  bool started_ = false;
  std::optional<AudioSink> defaultSink_;
  // A missing server is asked for again after a second, then after twice as
  // long each time, up to half a minute: one that never comes costs nothing.
  static constexpr int firstRetryMs = 1000;
  static constexpr int longestRetryMs = 30000;
  QTimer retry_;
  int retryDelayMs_ = firstRetryMs;
};
