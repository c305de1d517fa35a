/*
 * Keeps one server connection going and turns its events into reports of the default sink. A
 * context that becomes ready subscribes to changes and asks at once. Each event starts the same
 * two-step query, first for the default sink's name, then for that sink's details. A lost context
 * is dropped, reported as no sink and tried again by timer. `start` has to come first, since
 * connecting needs the loop it makes.
 */
#include "PulseAudioClient.h"

#include <algorithm>

#include <pulse/context.h>
#include <pulse/glib-mainloop.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

// One query's way back: the answer may come for a context dropped since, so
// it carries the context it was asked on.
struct PulseAudioClient::Query {
  PulseAudioClient* client;
  pa_context* context;
};

namespace {

// Either property is enough; one that is not set comes back null and counts as no match.
bool isBluetooth(const pa_proplist* properties) {
  const char* bus = pa_proplist_gets(properties, PA_PROP_DEVICE_BUS);
  const char* api = pa_proplist_gets(properties, PA_PROP_DEVICE_API);
  return (bus && QByteArray(bus) == "bluetooth") || (api && QByteArray(api) == "bluez5");
}

}  // namespace

PulseAudioClient::PulseAudioClient(QObject* parent) : QObject(parent) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &PulseAudioClient::connectToServer);
}

PulseAudioClient::~PulseAudioClient() {
  // The context works through the loop's API, so it has to go before the loop is freed.
  dropContext();
  if (loop_) pa_glib_mainloop_free(loop_);
}

PulseAudioClient& PulseAudioClient::shared() {
  static auto* client = new PulseAudioClient();
  return *client;
}

void PulseAudioClient::start() {
  // A second call would replace the loop under a context that still uses it.
  if (started_) return;
  started_ = true;
  loop_ = pa_glib_mainloop_new(nullptr);
  connectToServer();
}

void PulseAudioClient::connectToServer() {
  dropContext();
  context_ = pa_context_new(pa_glib_mainloop_get_api(loop_), "Tovik");
  if (!context_) {
    retryLater();
    return;
  }
  pa_context_set_state_callback(context_, &PulseAudioClient::stateChanged, this);
  // Without the flag libpulse might start a server itself. A negative result is a failure known at
  // once; later ones arrive through `stateChanged`.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    dropContext();
    retryLater();
  }
}

void PulseAudioClient::retryLater() {
  retry_.start(retryDelayMs_);
  // Doubled after use, so the waits run 1000, 2000, 4000, 8000, 16000 and then 30000 ms, as 32000
  // is over the limit.
  retryDelayMs_ = std::min(retryDelayMs_ * 2, longestRetryMs);
}

void PulseAudioClient::dropContext() {
  ready_ = false;
  if (!context_) return;
  // The callbacks go first: disconnecting changes the state, and `stateChanged` would then queue
  // another drop and retry.
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

void PulseAudioClient::stateChanged(pa_context* context, void* self) {
  auto* client = static_cast<PulseAudioClient*>(self);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      client->ready_ = true;
      client->retryDelayMs_ = firstRetryMs;  // a server lost from here on is back soon
      pa_context_set_subscribe_callback(context, &PulseAudioClient::subscribed, client);
      const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK);
      // Giving up the operation's handle does not cancel the request.
      if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr)) pa_operation_unref(op);
      client->queryDefaultSink();
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      // Dropped on the next turn: libpulse is still inside this context.
      QMetaObject::invokeMethod(client, [client] {
        client->dropContext();
        client->report(std::nullopt);
        client->retryLater();
      }, Qt::QueuedConnection);
      break;
    default:
      break;
  }
}

void PulseAudioClient::subscribed(pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
  static_cast<PulseAudioClient*>(self)->queryDefaultSink();
}

void PulseAudioClient::queryDefaultSink() {
  if (!context()) return;
  auto* query = new Query{this, context_};
  pa_operation* op = pa_context_get_server_info(context_, &PulseAudioClient::serverAnswered, query);
  if (op) pa_operation_unref(op);
  else delete query;
}

void PulseAudioClient::serverAnswered(pa_context* context, const pa_server_info* info, void* data) {
  auto* q = static_cast<Query*>(data);
  PulseAudioClient* client = q->client;
  if (client->context_ != context) {
    delete q;
    return;
  }
  if (!info || !info->default_sink_name) {
    client->report(std::nullopt);
    delete q;
    return;
  }
  // The same query carries on to the second question, so it is freed here only when that one could
  // not start.
  pa_operation* op = pa_context_get_sink_info_by_name(context, info->default_sink_name, &PulseAudioClient::sinkAnswered, q);
  if (op) pa_operation_unref(op);
  else delete q;
}

void PulseAudioClient::sinkAnswered(pa_context* context, const pa_sink_info* info, int eol, void* data) {
  auto* q = static_cast<Query*>(data);
  PulseAudioClient* client = q->client;
  // A sink that is found brings two calls, one with its details and a closing one with `eol` above
  // 0. The query is freed on the closing call, so the details call must leave it alone, even when
  // it returns early.
  if (eol != 0) {
    // eol < 0: no sink of that name (any more), so no default sink.
    if (eol < 0 && client->context_ == context) client->report(std::nullopt);
    delete q;
    return;
  }
  if (client->context_ != context) return;
  const char* description = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_DESCRIPTION);
  // Copied, since libpulse's data lasts only as long as this callback.
  std::vector<uint32_t> volumes(info->volume.values, info->volume.values + info->volume.channels);
  client->report(AudioSink{info->index, QString::fromUtf8(info->name), QString::fromUtf8(description),
                           isBluetooth(info->proplist), std::move(volumes), info->mute != 0});
}

void PulseAudioClient::report(std::optional<AudioSink> sink) {
  // Stored before the signal, so a listener that asks `defaultSink()` gets the new sink.
  defaultSink_ = sink;
  emit defaultSinkChanged(sink);
}
