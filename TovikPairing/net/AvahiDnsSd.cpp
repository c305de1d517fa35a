/*
 * Implements DnsSd on the Avahi client library, with one backend sharing a single client among its
 * publications and browsers. The client's state drives them: a running client attaches the entries
 * to the daemon, a lost daemon detaches them until a client runs again, and any other client
 * failure marks them dead. The backend lists entries by raw pointer and each entry points back
 * weakly, so either side may go first. Browse events start resolvers, whose answers are gathered
 * into one list. Reports to owners are posted to the main loop under an alive flag instead of
 * being made inside Avahi's callbacks.
 */
#include "TovikPairing/AvahiDnsSd.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <net/if.h>

#include <algorithm>
#include <tuple>

#include "AvahiQtPoll.h"
#include "MainLoop.h"

namespace TovikPairing {

namespace {

// Reports reach their owner from the event loop, and never after it went.
void later(const std::shared_ptr<bool>& alive, std::function<void()> report) {
  postToMainLoop(alive, std::move(report));
}

// The owner may let the entry go inside its callback, so a copy is called.
template <typename Callback, typename Value>
void tellLater(const std::shared_ptr<bool>& alive, const Callback& callback, Value value) {
  // The callback is captured by reference, so it must be a member of the object whose alive flag
  // is passed; that flag keeps a queued report from reaching a destroyed callback.
  later(alive, [&callback, value = std::move(value)] {
    auto call = callback;
    call(value);
  });
}

// A call that failed because the daemon went away is not the entry's
// failure: the client notices, waits and makes the entry again.
bool daemonGone(AvahiClient* client) {
  const int error = avahi_client_errno(client);
  // Any client state but running counts as gone, so a call refused while the host name is still
  // being registered leads to waiting and not to a dead entry.
  return avahi_client_get_state(client) != AVAHI_CLIENT_S_RUNNING || error == AVAHI_ERR_DISCONNECTED ||
         error == AVAHI_ERR_DBUS_ERROR || error == AVAHI_ERR_NO_DAEMON;
}

class Backend;

// One published service. The group is null while nothing is registered with the daemon, and attach
// and detach may alternate many times. Being dead is final, because attach returns early from then
// on.
class Publication final : public DnsSdPublication {
 public:
  Publication(std::weak_ptr<Backend> backend, DnsSdService service, std::function<void(DnsSdPublishState)> onState)
      : backend_(std::move(backend)), service_(std::move(service)), onState_(std::move(onState)) {}
  ~Publication() override;

  void attach(AvahiClient* client);
  void detach(bool report);
  void fail();

 private:
  static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
  bool addService();
  void report(DnsSdPublishState state) { tellLater(alive_, onState_, state); }

  std::weak_ptr<Backend> backend_;
  DnsSdService service_;
  std::function<void(DnsSdPublishState)> onState_;
  AvahiEntryGroup* group_ = nullptr;
  bool dead_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class Browser final : public DnsSdBrowser {
 public:
  Browser(std::weak_ptr<Backend> backend, std::string type,
          std::function<void(const std::vector<DnsSdFound>&)> onResults,
          std::function<void(DnsSdBrowseState)> onState)
      : backend_(std::move(backend)), type_(std::move(type)), onResults_(std::move(onResults)),
        onState_(std::move(onState)) {}
  ~Browser() override;

  void attach(AvahiClient* client);
  void detach(bool report);
  void fail();

 private:
  // One sighting of a service on one interface and protocol, so a service seen over both IPv4 and
  // IPv6 makes two items. A non-null resolver means the answer is pending; neither resolver nor
  // result means resolving failed.
  struct Item {
    std::tuple<AvahiIfIndex, AvahiProtocol, std::string, std::string, std::string> key;
    AvahiServiceResolver* resolver = nullptr;
    std::optional<DnsSdFound> found;
    std::uint64_t order = 0;
  };
  static void browsed(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent, const char* name,
                      const char* type, const char* domain, AvahiLookupResultFlags, void* self);
  static void resolved(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent, const char* name,
                       const char* type, const char* domain, const char* host, const AvahiAddress* address,
                       std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* self);
  void clearItems();
  void publishResults();
  void reportState(DnsSdBrowseState state) { tellLater(alive_, onState_, state); }

  std::weak_ptr<Backend> backend_;
  std::string type_;
  std::function<void(const std::vector<DnsSdFound>&)> onResults_;
  std::function<void(DnsSdBrowseState)> onState_;
  AvahiClient* client_ = nullptr;
  AvahiServiceBrowser* browser_ = nullptr;
  std::vector<Item> items_;
  // Not reset by detach, so the order numbers keep rising across daemon restarts.
  std::uint64_t resolvedCount_ = 0;
  // False from attach until the daemon says its first batch is complete; publishResults holds its
  // list back meanwhile.
  bool settled_ = false;
  bool dead_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  friend class Backend;
};

class Backend final : public DnsSd, public std::enable_shared_from_this<Backend> {
 public:
  // Entries may outlive the backend. They are detached before the client is freed, because
  // avahi_client_free also frees the client's groups, browsers and resolvers, and a later free
  // through an entry would be a second one.
  ~Backend() override {
    *alive_ = false;
    for (auto* p : publications_) p->detach(false);
    for (auto* b : browsers_) b->detach(false);
    if (client_) avahi_client_free(client_);
  }

  void connect() {
    int error = 0;
    // The callback runs inside avahi_client_new already; it learns the client
    // from its argument.
    AvahiClient* made = avahi_client_new(poll_.poll(), AVAHI_CLIENT_NO_FAIL, &Backend::changed, this, &error);
    // The state callback may have stored the client already; this assignment also covers a failed
    // creation, which leaves null.
    client_ = made;
    if (!made) failAll();
  }

  std::unique_ptr<DnsSdPublication> publish(const DnsSdService& service,
                                            std::function<void(DnsSdPublishState)> onState) override {
    auto p = std::make_unique<Publication>(weak_from_this(), service, std::move(onState));
    publications_.push_back(p.get());
    // Without a running client, detach has no group to free and just reports waiting; the entry is
    // already listed, so the next running state attaches it.
    if (running()) p->attach(client_);
    else if (failed_) p->fail();
    else p->detach(true);
    return p;
  }

  std::unique_ptr<DnsSdBrowser> browse(const std::string& type,
                                       std::function<void(const std::vector<DnsSdFound>&)> onResults,
                                       std::function<void(DnsSdBrowseState)> onState) override {
    auto b = std::make_unique<Browser>(weak_from_this(), type, std::move(onResults), std::move(onState));
    browsers_.push_back(b.get());
    // Waiting is reported directly here, since detach(true) would also send an empty result list.
    if (running()) b->attach(client_);
    else if (failed_) b->fail();
    else b->reportState(DnsSdBrowseState::waiting);
    return b;
  }

  void forget(Publication* p) { std::erase(publications_, p); }
  void forget(Browser* b) { std::erase(browsers_, b); }

 private:
  bool running() const { return client_ && avahi_client_get_state(client_) == AVAHI_CLIENT_S_RUNNING; }

  static void changed(AvahiClient* client, AvahiClientState state, void* self) {
    auto* backend = static_cast<Backend*>(self);
    backend->client_ = client;
    backend->follow(state);
  }

  void follow(AvahiClientState state) {
    switch (state) {
      case AVAHI_CLIENT_S_RUNNING:
        for (auto* p : std::vector(publications_)) p->attach(client_);
        // A browser that stayed attached while the host name was being settled returns early from
        // attach and keeps its items.
        for (auto* b : std::vector(browsers_)) b->attach(client_);
        break;
      // Publications are withdrawn because their records refer to the host name; browsers do not
      // depend on it and stay attached.
      case AVAHI_CLIENT_S_REGISTERING:
      case AVAHI_CLIENT_S_COLLISION:
        // The host name is being settled; services are announced again after.
        for (auto* p : publications_) p->detach(true);
        break;
      case AVAHI_CLIENT_CONNECTING:
        detachAll();
        break;
      case AVAHI_CLIENT_FAILURE:
        // Losing the connection is the one failure that is retried. Any other ends every entry for
        // good.
        if (avahi_client_errno(client_) == AVAHI_ERR_DISCONNECTED) reconnectLater();
        else failAll();
        break;
    }
  }

  void detachAll() {
    for (auto* p : publications_) p->detach(true);
    for (auto* b : browsers_) b->detach(true);
  }

  // The daemon went away: a new client waits for it to come back. The old
  // one is freed from the event loop, outside its own callback.
  void reconnectLater() {
    // Detaching comes first, while the groups, browsers and resolvers still belong to a living
    // client. Until the posted step runs, the old client is not running, so new entries are told
    // to wait.
    detachAll();
    later(alive_, [this] {
      if (client_) avahi_client_free(client_);
      client_ = nullptr;
      connect();
    });
  }

  void failAll() {
    // Stays set for the backend's lifetime: entries made later fail at once, with the report still
    // coming from the main loop.
    failed_ = true;
    for (auto* p : std::vector(publications_)) p->fail();
    for (auto* b : std::vector(browsers_)) b->fail();
  }

  // The client uses this poll, and the destructor's body frees the client before the members go,
  // so the poll outlives it.
  AvahiQtPoll poll_;
  AvahiClient* client_ = nullptr;
  bool failed_ = false;
  std::vector<Publication*> publications_;
  std::vector<Browser*> browsers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  friend class Publication;
};

// ---- Publication

// An entry let go by its owner leaves the daemon and the backend's lists,
// and its queued reports are dropped.
template <typename Entry>
void withdraw(Entry& entry, const std::weak_ptr<Backend>& backend, bool& alive) {
  alive = false;
  // When the backend is already gone, its destructor has detached the entry and there is no list
  // left to leave.
  if (auto b = backend.lock()) {
    entry.detach(false);
    b->forget(&entry);
  }
}

Publication::~Publication() { withdraw(*this, backend_, *alive_); }

void Publication::attach(AvahiClient* client) {
  if (dead_ || group_) return;
  group_ = avahi_entry_group_new(client, &Publication::groupChanged, this);
  // The group takes effect at the commit; success here is not yet an announcement, which
  // groupChanged reports when the group is established.
  if (group_ && addService() && avahi_entry_group_commit(group_) >= 0) return;
  if (daemonGone(client)) detach(true);
  else fail();
}

bool Publication::addService() {
  AvahiStringList* txt = nullptr;
  for (const auto& [key, value] : service_.txt) txt = avahi_string_list_add_pair(txt, key.c_str(), value.c_str());
  // The null domain and host leave both to the daemon's defaults. The text list remains the
  // caller's and is freed whether or not the call succeeds.
  const int result = avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                          AvahiPublishFlags(0), service_.name.c_str(),
                                                          service_.type.c_str(), nullptr, nullptr, service_.port, txt);
  avahi_string_list_free(txt);
  return result >= 0;
}

void Publication::detach(bool reportWaiting) {
  if (group_) avahi_entry_group_free(group_);
  group_ = nullptr;
  if (reportWaiting && !dead_) report(DnsSdPublishState::waiting);
}

// The group is not freed here, as this can run inside the group's own callback; a later detach
// frees it.
void Publication::fail() {
  if (dead_) return;
  dead_ = true;
  report(DnsSdPublishState::failed);
}

void Publication::groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* raw) {
  auto* self = static_cast<Publication*>(raw);
  // Avahi can call back before avahi_entry_group_new has returned, when group_ is still null, so
  // events are filtered by group only once it is set.
  if (self->group_ && group != self->group_) return;
  if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) self->report(DnsSdPublishState::established);
  else if (state == AVAHI_ENTRY_GROUP_COLLISION) self->fail();
  else if (state == AVAHI_ENTRY_GROUP_FAILURE && !daemonGone(avahi_entry_group_get_client(group)))
    self->fail();
}

// ---- Browser

Browser::~Browser() { withdraw(*this, backend_, *alive_); }

void Browser::attach(AvahiClient* client) {
  if (dead_ || browser_) return;
  client_ = client;
  browser_ = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.c_str(), nullptr,
                                       AvahiLookupFlags(0), &Browser::browsed, this);
  settled_ = false;
  if (browser_) reportState(DnsSdBrowseState::running);
  else if (daemonGone(client)) reportState(DnsSdBrowseState::waiting);
  else fail();
}

void Browser::clearItems() {
  for (auto& item : items_)
    if (item.resolver) avahi_service_resolver_free(item.resolver);
  items_.clear();
}

void Browser::detach(bool reportWaiting) {
  clearItems();
  if (browser_) avahi_service_browser_free(browser_);
  browser_ = nullptr;
  if (reportWaiting && !dead_) {
    // The empty list goes out before the waiting state, so the owner drops services whose presence
    // can no longer be followed.
    tellLater(alive_, onResults_, std::vector<DnsSdFound>{});
    reportState(DnsSdBrowseState::waiting);
  }
}

void Browser::fail() {
  if (dead_) return;
  dead_ = true;
  reportState(DnsSdBrowseState::failed);
}

void Browser::browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                      const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* raw) {
  auto* self = static_cast<Browser*>(raw);
  if (event == AVAHI_BROWSER_FAILURE) {
    // When the daemon is gone the browser is not marked dead; the client's own state change
    // detaches it and attaches it again later.
    if (!daemonGone(self->client_)) self->fail();
    return;
  }
  if (event == AVAHI_BROWSER_ALL_FOR_NOW) {
    self->settled_ = true;
    return self->publishResults();
  }
  if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
  auto key = std::make_tuple(interface, protocol, std::string(name), std::string(type), std::string(domain));
  auto it = std::find_if(self->items_.begin(), self->items_.end(), [&](const Item& i) { return i.key == key; });
  if (event == AVAHI_BROWSER_REMOVE) {
    if (it == self->items_.end()) return;
    // A pending resolver must go with its item, or it would keep running for a service that has
    // left.
    if (it->resolver) avahi_service_resolver_free(it->resolver);
    self->items_.erase(it);
    return self->publishResults();
  }
  if (it != self->items_.end()) return;
  Item item;
  item.key = key;
  item.resolver = avahi_service_resolver_new(self->client_, interface, protocol, name, type, domain,
                                             AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), &Browser::resolved, self);
  if (item.resolver) self->items_.push_back(std::move(item));
}

namespace {

std::optional<DnsSdTxt> readTxt(AvahiStringList* txt) {
  // No list at all is told apart from a list without usable entries, which gives an empty map.
  if (!txt) return std::nullopt;
  DnsSdTxt entries;
  for (AvahiStringList* l = txt; l; l = avahi_string_list_get_next(l)) {
    char* key = nullptr;
    char* value = nullptr;
    std::size_t size = 0;
    if (avahi_string_list_get_pair(l, &key, &value, &size) < 0 || !key || !*key) continue;
    // The first of several equal keys wins. A key without a value maps to an empty string, and the
    // explicit size keeps zero bytes inside a value.
    entries.try_emplace(key, value ? std::string(value, size) : std::string());
    avahi_free(key);
    avahi_free(value);
  }
  return entries;
}

std::string printAddress(const AvahiAddress* address, AvahiIfIndex interface) {
  char text[AVAHI_ADDRESS_STR_MAX] = {};
  avahi_address_snprint(text, sizeof text, address);
  std::string result(text);
  // Tests for fe80::/10 by the top ten bits: a second byte of 0xa0 masks to 0x80 and matches,
  // while 0xc0 stays 0xc0 and does not. Such an address is usable only with its interface, as in
  // fe80::1%eth0.
  const bool linkLocal = address->proto == AVAHI_PROTO_INET6 && address->data.ipv6.address[0] == 0xfe &&
                         (address->data.ipv6.address[1] & 0xc0) == 0x80;
  char name[IF_NAMESIZE] = {};
  if (linkLocal && interface >= 0 && if_indextoname(static_cast<unsigned>(interface), name))
    result += "%" + std::string(name);
  return result;
}

}  // namespace

void Browser::resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                       AvahiResolverEvent event, const char* name, const char* type, const char* domain, const char*,
                       const AvahiAddress* address, std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
                       void* raw) {
  auto* self = static_cast<Browser*>(raw);
  auto it = std::find_if(self->items_.begin(), self->items_.end(), [&](const Item& i) { return i.resolver == resolver; });
  // Each resolver serves for one answer, found or failed. The item keeps its place with a null
  // resolver, so a failure stops holding back the list and a later removal still finds the item.
  avahi_service_resolver_free(resolver);
  if (it == self->items_.end()) return;
  it->resolver = nullptr;
  if (event == AVAHI_RESOLVER_FOUND && address) {
    it->found = DnsSdFound{name, type, domain, printAddress(address, interface), port, readTxt(txt)};
    it->order = ++self->resolvedCount_;
  }
  self->publishResults();
}

// The first list waits for the daemon's first complete answer, every list
// for the services being resolved, so that offers already on the network
// arrive together rather than one by one.
void Browser::publishResults() {
  const bool resolving = std::any_of(items_.begin(), items_.end(), [](const Item& i) { return i.resolver; });
  if (!settled_ || resolving) return;
  std::vector<const Item*> done;
  for (const auto& item : items_)
    if (item.found) done.push_back(&item);
  std::sort(done.begin(), done.end(), [](const Item* a, const Item* b) { return a->order < b->order; });
  // One entry per service, whichever interface or protocol answered first.
  std::vector<DnsSdFound> results;
  for (const Item* item : done) {
    const auto same = [&](const DnsSdFound& f) {
      return f.name == item->found->name && f.type == item->found->type && f.domain == item->found->domain;
    };
    // If a service resolved first over IPv4 and second over IPv6, the IPv4 entry is listed. The
    // other item is kept, so when the IPv4 sighting is removed the next list carries the IPv6
    // address.
    if (std::none_of(results.begin(), results.end(), same)) results.push_back(*item->found);
  }
  tellLater(alive_, onResults_, std::move(results));
}

}  // namespace

std::shared_ptr<DnsSd> makeAvahiDnsSd() {
  // The caller holds the owning pointer. Publications and browsers do not keep the backend alive,
  // so it must be held as long as they are to work.
  auto backend = std::make_shared<Backend>();
  backend->connect();
  return backend;
}

}  // namespace TovikPairing
