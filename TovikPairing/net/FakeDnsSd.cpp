/*
 * Keeps DNS-SD publications and browsers in memory. publish() and browse() only record their
 * callbacks, and nothing is reported until a caller injects a state or a list of results.
 * Destroying the returned handle marks its entry dead but leaves it in the list, so later reports
 * pass it over.
 */
#include "TovikPairing/FakeDnsSd.h"

namespace TovikPairing {

namespace {

template <typename Entry>
class Handle final : public DnsSdPublication, public DnsSdBrowser {
 public:
  // The entry is shared with the list, so the handle can outlive the FakeDnsSd that made it.
  explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  ~Handle() override { entry_->live = false; }

 private:
  std::shared_ptr<Entry> entry_;
};

// Copies the list first: a callback may withdraw entries or add new ones.
template <typename Entry, typename Call>
void tellLive(const std::vector<std::shared_ptr<Entry>>& entries, Call call) {
  const auto snapshot = entries;
  // live is tested just before each call, so an entry withdrawn by an earlier callback is skipped;
  // one added meanwhile waits for the next report.
  for (const auto& entry : snapshot)
    if (entry->live) call(*entry);
}

// The newest entry still in use, or null when there is none.
template <typename Entry>
std::shared_ptr<Entry> lastLive(const std::vector<std::shared_ptr<Entry>>& entries) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if ((*it)->live) return *it;
  return nullptr;
}

}  // namespace

std::unique_ptr<DnsSdPublication> FakeDnsSd::publish(const DnsSdService& service,
                                                     std::function<void(DnsSdPublishState)> onState) {
  auto entry = std::make_shared<Publication>(Publication{service, std::move(onState)});
  publications_.push_back(entry);
  return std::make_unique<Handle<Publication>>(entry);
}

std::unique_ptr<DnsSdBrowser> FakeDnsSd::browse(const std::string& type,
                                               std::function<void(const std::vector<DnsSdFound>&)> onResults,
                                               std::function<void(DnsSdBrowseState)> onState) {
  auto entry = std::make_shared<Browser>(Browser{type, std::move(onResults), std::move(onState)});
  browsers_.push_back(entry);
  return std::make_unique<Handle<Browser>>(entry);
}

std::shared_ptr<FakeDnsSd::Publication> FakeDnsSd::livePublication() const { return lastLive(publications_); }
std::shared_ptr<FakeDnsSd::Browser> FakeDnsSd::liveBrowser() const { return lastLive(browsers_); }

void FakeDnsSd::setPublishState(DnsSdPublishState state) {
  tellLive(publications_, [&](Publication& p) { auto call = p.onState; call(state); });
}

void FakeDnsSd::setBrowseState(DnsSdBrowseState state) {
  tellLive(browsers_, [&](Browser& b) { auto call = b.onState; call(state); });
}

// Every live browser gets the same list; the service type it asked for is not compared.
void FakeDnsSd::reportResults(const std::vector<DnsSdFound>& results) {
  tellLive(browsers_, [&](Browser& b) { auto call = b.onResults; call(results); });
}

}  // namespace TovikPairing
