#pragma once
// The attention page: the store's notice as a card or banner (widgets laid
// over the island), clear of the mascot at the leading edge.

#include <QWidget>
#include <memory>

#include "IslandPage.h"
#include "Published.h"

class AppState;
class CodexAttentionContent;
struct CodexTeam;

class AttentionPage : public IslandPage {
 public:
  AttentionPage(AppState& state, const CodexTeam* team, double leadingPadding);
  ~AttentionPage() override;

  QWidget* widget() override { return root_.get(); }
  CodexAttentionContent& content() { return *content_; }

 protected:
  void layout() override;

 private:
  std::unique_ptr<QWidget> root_;
  CodexAttentionContent* content_;
  Subscription noticeSubscription_;
};
