#pragma once
// DNS-SD for tests: publications and browsers are listed for the test to
// inspect, and the test decides what each one hears. Reports are delivered
// at once when the test calls the `set…`/`report…` methods.

#include <memory>
#include <vector>

#include "TovikPairing/DnsSd.h"

namespace TovikPairing {

class FakeDnsSd final : public DnsSd {
 public:
  struct Publication {
    DnsSdService service;
    std::function<void(DnsSdPublishState)> onState;
    bool live = true;
  };
  struct Browser {
    std::string type;
    std::function<void(const std::vector<DnsSdFound>&)> onResults;
    std::function<void(DnsSdBrowseState)> onState;
    bool live = true;
  };

  std::unique_ptr<DnsSdPublication> publish(const DnsSdService& service,
                                            std::function<void(DnsSdPublishState)> onState) override;
  std::unique_ptr<DnsSdBrowser> browse(const std::string& type,
                                       std::function<void(const std::vector<DnsSdFound>&)> onResults,
                                       std::function<void(DnsSdBrowseState)> onState) override;

  // Every publication and browser ever made, withdrawn ones with live false.
  const std::vector<std::shared_ptr<Publication>>& publications() const { return publications_; }
  const std::vector<std::shared_ptr<Browser>>& browsers() const { return browsers_; }
  std::shared_ptr<Publication> livePublication() const;
  std::shared_ptr<Browser> liveBrowser() const;

  // Tells every live publication / browser.
  void setPublishState(DnsSdPublishState state);
  void setBrowseState(DnsSdBrowseState state);
  void reportResults(const std::vector<DnsSdFound>& results);

 private:
  std::vector<std::shared_ptr<Publication>> publications_;
  std::vector<std::shared_ptr<Browser>> browsers_;
};

}  // namespace TovikPairing
