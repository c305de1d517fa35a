#pragma once
// The agents page: the agent team's Team view laid over the island, told
// whether the island is open on it and when it comes and goes.

#include <memory>

#include "IslandPage.h"

class AppState;
class CodexTeamView;
struct CodexTeam;

class TeamPage : public IslandPage {
 public:
  // Without a team (none installed) the page shows an empty team.
  TeamPage(AppState& state, const CodexTeam* team);
  ~TeamPage() override;

  QWidget* widget() override;
  void appeared(double now) override;
  void disappeared() override;
  void setActive(bool active) override;

  CodexTeamView& view() { return *view_; }

 protected:
  void layout() override;

 private:
  std::unique_ptr<CodexTeam> ownTeam_;
  std::unique_ptr<CodexTeamView> view_;
};
