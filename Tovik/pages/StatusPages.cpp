/*
 * Builds two ready-made text cards from one shared pair of lines, a semibold title over a smaller,
 * dimmer detail, so the pages differ only in wording, card wash and leading inset.
 */
#include "StatusPages.h"

#include "PageStyle.h"
#include "PageTexts.h"

namespace {
std::vector<TextCardPage::Line> titleAndDetail(const QString& title, const QString& detail) {
  return {{title, PageStyle::font(15, QFont::DemiBold), PageStyle::defaultText()},
          {detail, PageStyle::font(13), PageStyle::secondaryText()}};
}
}  // namespace

std::unique_ptr<TextCardPage> EmptyStateView() {
  // Without a wash; the text starts 118 from the leading edge.
  return std::make_unique<TextCardPage>(std::nullopt, TextCardPage::Layout{118, 18, 5},
                                        titleAndDetail(PageTexts::emptyTitle, PageTexts::emptyDetail));
}

std::unique_ptr<TextCardPage> ConfusedView() {
  return std::make_unique<TextCardPage>(CardBackground::Wash::pink, TextCardPage::Layout{128, 18, 5},
                                        titleAndDetail(PageTexts::confusedTitle, PageTexts::confusedDetail));
}
