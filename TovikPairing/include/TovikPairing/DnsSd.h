#pragma once
// Service discovery on the local network (DNS-SD over multicast DNS): publish
// one service, browse a type and see every service resolved to its address,
// port and TXT entries. The app uses the Avahi backend (`AvahiDnsSd.h`);
// tests drive `FakeDnsSd`. Main thread only. Letting a publication or a
// browser go withdraws it, and nothing is called back after that.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TovikPairing {

// DNS-SD keeps each TXT entry ("key=value") within one 255-byte string.
inline constexpr std::size_t dnsSdTxtEntryLimit = 255;

using DnsSdTxt = std::map<std::string, std::string>;

struct DnsSdService {
  std::string name;
  std::string type;  // "_name._tcp"
  std::uint16_t port = 0;
  DnsSdTxt txt;
};

enum class DnsSdPublishState {
  waiting,      // the daemon is not reachable (yet); the entry follows it
  established,  // announced on the network, again after every daemon restart
  failed,       // refused or its name collided; the publication is dead
};

// One service seen while browsing, already resolved.
struct DnsSdFound {
  std::string name;
  std::string type;
  std::string domain;
  std::string address;  // numeric; link-local IPv6 carries "%interface"
  std::uint16_t port = 0;
  std::optional<DnsSdTxt> txt;  // absent when the service published none
  bool operator==(const DnsSdFound&) const = default;
};

enum class DnsSdBrowseState {
  waiting,  // the daemon is not reachable; browsing resumes when it is
  running,
  failed,   // the client or the browser failed; the browser is dead
};

class DnsSdPublication {
 public:
  virtual ~DnsSdPublication() = default;
};

class DnsSdBrowser {
 public:
  virtual ~DnsSdBrowser() = default;
};

class DnsSd {
 public:
  virtual ~DnsSd() = default;
  // State reports come from the event loop, never from inside the call.
  virtual std::unique_ptr<DnsSdPublication> publish(const DnsSdService& service,
                                                    std::function<void(DnsSdPublishState)> onState) = 0;
  // `onResults` receives the whole current list on every change, in the order
  // services were resolved; one service is listed once however many
  // interfaces and protocols it answers on.
  virtual std::unique_ptr<DnsSdBrowser> browse(const std::string& type,
                                               std::function<void(const std::vector<DnsSdFound>&)> onResults,
                                               std::function<void(DnsSdBrowseState)> onState) = 0;
};

}  // namespace TovikPairing
