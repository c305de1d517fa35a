/*
 * Keeps a copy of the default sink and derives a single level and mute reading from it. Server
 * reports and the control's own successful writes both pass through `follow`, which calls
 * `onChange` only when the reading differs. One write may start two requests, for mute and for
 * volume, which share a result and end in a single `done`.
 */
#include "PulseVolumeControl.h"

#include <pulse/introspect.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The writes of one key press, finished when the last one answers.
struct Writes {
  PulseVolumeControl::Done done;
  int pending = 0;
  bool ok = true;
};

// Each request owns a heap copy of the shared pointer, so the result lives until the last answer.
// One failure makes the whole write fail.
void answered(pa_context*, int success, void* data) {
  auto* writes = static_cast<std::shared_ptr<Writes>*>(data);
  (*writes)->ok = (*writes)->ok && success != 0;
  if (--(*writes)->pending == 0 && (*writes)->done) (*writes)->done((*writes)->ok);
  delete writes;
}

}  // namespace

PulseVolumeControl::PulseVolumeControl(PulseAudioClient& client) : client_(client) {
  connect(&client_, &PulseAudioClient::defaultSinkChanged, this,
          [this](const std::optional<AudioSink>& sink) { follow(sink); });
  // A report made before the connection is not repeated, so the client's present sink is taken up
  // here.
  follow(client_.defaultSink());
}

VolumeControl::Reading PulseVolumeControl::readingOf(const AudioSink& sink) {
  // The loudest channel speaks for the sink. With PA_VOLUME_NORM at 65536, channels of 16384 and
  // 32768 read as 0.5; a channel of 98304 reads as 1.0 with the last field true.
  const uint32_t loudest = sink.channelVolumes.empty()
                               ? 0
                               : *std::max_element(sink.channelVolumes.begin(), sink.channelVolumes.end());
  const double level = static_cast<double>(loudest) / PA_VOLUME_NORM;
  return {std::min(1.0, level), sink.muted, loudest > PA_VOLUME_NORM};
}

void PulseVolumeControl::follow(const std::optional<AudioSink>& sink) {
  sink_ = sink;
  std::optional<Reading> now;
  if (sink && !sink->channelVolumes.empty()) now = readingOf(*sink);
  if (now == reading_) return;
  reading_ = now;
  if (onChange) onChange(reading_);
}

void PulseVolumeControl::write(std::optional<bool> muted, std::optional<double> level, Done done) {
  pa_context* context = client_.context();
  // More channels than PA_CHANNELS_MAX would overrun the fixed array in `pa_cvolume`.
  if (!context || !sink_ || sink_->channelVolumes.empty() || sink_->channelVolumes.size() > PA_CHANNELS_MAX ||
      (!muted && !level)) {
    if (done) done(false);
    return;
  }
  pa_cvolume volume;
  volume.channels = static_cast<uint8_t>(sink_->channelVolumes.size());
  std::copy(sink_->channelVolumes.begin(), sink_->channelVolumes.end(), volume.values);
  // Scaling sets the loudest channel to the level and keeps the balance: 32768 and 65536 at level
  // 0.5 become 16384 and 32768.
  if (level)
    pa_cvolume_scale(&volume, static_cast<pa_volume_t>(std::lround(std::clamp(*level, 0.0, 1.0) * PA_VOLUME_NORM)));
  // The sink as written, taken as read until the server's report: a second
  // press before it steps from here.
  AudioSink written = *sink_;
  if (muted) written.muted = *muted;
  written.channelVolumes.assign(volume.values, volume.values + volume.channels);
  auto writes = std::make_shared<Writes>();
  writes->done = [this, written, done = std::move(done)](bool ok) {
    // The default sink may have changed while the write was under way; its values must not land on
    // another sink.
    if (ok && sink_ && sink_->index == written.index) follow(written);
    if (done) done(ok);
  };
  const auto start = [&writes](pa_operation* op, std::shared_ptr<Writes>* data) {
    if (!op) {
      delete data;
      writes->ok = false;
      return;
    }
    // Answers come from the main loop after this method returns, so both requests are counted
    // before either is answered.
    ++writes->pending;
    pa_operation_unref(op);
  };
  if (muted) {
    auto* data = new std::shared_ptr<Writes>(writes);
    start(pa_context_set_sink_mute_by_index(context, sink_->index, *muted ? 1 : 0, answered, data), data);
  }
  if (level) {
    auto* data = new std::shared_ptr<Writes>(writes);
    start(pa_context_set_sink_volume_by_index(context, sink_->index, &volume, answered, data), data);
  }
  // Nothing under way: every write failed to start.
  if (writes->pending == 0) writes->done(false);
}
