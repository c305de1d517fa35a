// The page switch: every page value maps to its view with the arguments the
// store gives at that moment, and the placeholder names a page not built yet.

#include <gtest/gtest.h>

#include "CodexAttentionNotice.h"
#include "PageTestSupport.h"
#include "PlaceholderPage.h"

using IslandViewContent::Build;
using IslandViewContent::Content;
using IslandViewContent::UploadBar;

namespace {

// The page being built and the store's current page are separate, because a page that is fading
// out is still built after the store has named the next one.
struct Case {
  IslandView page;
  IslandMode mode;
  IslandView current;  // AppState::view
  bool notice;         // AppState::codexAttention holds one
  Build expected;
};


constexpr IslandMode open = IslandMode::expanded;
constexpr IslandMode resting = IslandMode::compact;

// Build takes the content, the active flag, the leading padding and the bar; what a row leaves out
// keeps its default. Overview, teleprompter and agents are active only when the island is expanded
// and the store names that same page. Now playing needs only the second condition. Agents under a
// current attention page is thus inactive even though the island is open.
const Case cases[] = {
    {IslandView::overview, open, IslandView::overview, false, Build(Content::overview, true)},
    // Its tiles' titles scroll only while the island is open on it.
    {IslandView::overview, resting, IslandView::overview, false, Build(Content::overview, false)},
    {IslandView::overview, open, IslandView::clipboard, false, Build(Content::overview, false)},
    {IslandView::empty, open, IslandView::empty, false, Build(Content::emptyState)},
    {IslandView::confused, open, IslandView::confused, false, Build(Content::confused)},
    {IslandView::upload, open, IslandView::upload, false, Build(Content::upload)},
    {IslandView::uploading, open, IslandView::uploading, false, Build(Content::uploading, false, 0, UploadBar{})},
    {IslandView::choose, open, IslandView::choose, false, Build(Content::choose)},
    {IslandView::mail, open, IslandView::mail, false, Build(Content::mail)},
    {IslandView::note, open, IslandView::note, false, Build(Content::note)},
    {IslandView::settings, open, IslandView::settings, false, Build(Content::settings)},
    {IslandView::greeting, open, IslandView::greeting, false, Build(Content::nothing)},
    {IslandView::nowPlaying, open, IslandView::nowPlaying, false, Build(Content::nowPlaying, true)},
    // Fading out while the store names the next page.
    {IslandView::nowPlaying, open, IslandView::upNext, false, Build(Content::nowPlaying, false)},
    // The island's mode is not consulted.
    {IslandView::nowPlaying, resting, IslandView::nowPlaying, false, Build(Content::nowPlaying, true)},
    {IslandView::upNext, open, IslandView::upNext, false, Build(Content::upNext)},
    {IslandView::clipboard, open, IslandView::clipboard, false, Build(Content::clipboard)},
    {IslandView::teleprompter, open, IslandView::teleprompter, false, Build(Content::teleprompter, true)},
    {IslandView::teleprompter, resting, IslandView::teleprompter, false, Build(Content::teleprompter, false)},
    {IslandView::teleprompter, open, IslandView::overview, false, Build(Content::teleprompter, false)},
    {IslandView::agents, open, IslandView::agents, false, Build(Content::agents, true)},
    {IslandView::agents, resting, IslandView::agents, false, Build(Content::agents, false)},
    {IslandView::agents, open, IslandView::attention, true, Build(Content::agents, false)},
    {IslandView::attention, open, IslandView::attention, true, Build(Content::attention, false, 78)},
    {IslandView::attention, open, IslandView::attention, false, Build(Content::nothing)},
    {IslandView::update, open, IslandView::update, false, Build(Content::update)},
};

// Spells out the four fields for the failure message, so a wrong row shows which of them differs.
std::string describe(const Build& b) {
  return "content " + std::to_string(int(b.content)) + " active " + std::to_string(b.active) + " padding " +
         std::to_string(b.leadingPadding) + (b.bar ? " bar" : "");
}

}  // namespace

TEST(IslandViewContent, MapsEveryPageWithTheFlagsOfTheStore) {
  PageHarness h;
  CodexAttentionNotice notice;
  notice.id = QStringLiteral("n1");
  notice.title = QStringLiteral("Approval needed");
  // One store serves all rows, so each row sets the mode, the page and the notice, and clears the
  // notice when it has none. Otherwise the notice of one attention row would still be there for
  // the next, which expects nothing to be drawn.
  for (const Case& c : cases) {
    h.state.mode.set(c.mode);
    h.state.view.set(c.current);
    if (c.notice) h.state.codexAttention.set(notice);
    else h.state.codexAttention.set(std::nullopt);
    const Build got = IslandViewContent::build(c.page, h.state);
    EXPECT_EQ(got, c.expected) << IslandViews::rawValue(c.page) << " on " << IslandViews::rawValue(c.current)
                               << ": got " << describe(got);
  }
  // Every page value is in the table.
  for (IslandView v : IslandViews::allCases)
    EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [v](const Case& c) { return c.page == v; }))
        << IslandViews::rawValue(v);
}

TEST(IslandViewContent, UploadingBarKeepsItsGeometryAtAnyIslandSize) {
  PageHarness h;
  h.state.mode.set(IslandMode::expanded);
  // The notch width is the only thing that changes between rounds, and the bar must come out with
  // the same three numbers for 184 as for 1000.
  for (double width : {184.0, 300.0, 1000.0}) {
    h.state.notchWidth.set(width);
    const Build b = IslandViewContent::build(IslandView::uploading, h.state);
    ASSERT_TRUE(b.bar);
    EXPECT_EQ(*b.bar, (UploadBar{26, 448, 65}));
  }
}

TEST(IslandViewContent, AgentsCallbacksWriteThePlainFieldsWithoutPublishing) {
  PageHarness h;
  int published = 0;
  // Counts changes of the current page while the callbacks run; the subscription is kept in s
  // until the test ends. The callbacks write straight into h.state, so the values can be read back
  // from it at once.
  auto s = h.state.view.subscribeToChanges([&](const IslandView&) { ++published; });
  const auto callbacks = IslandViewContent::agentsCallbacks(h.state);
  // The hover flag is checked both set and cleared, since a callback that only ever set it would
  // pass the first check.
  callbacks.detailsHover(true);
  callbacks.visibleCountChanged(5);
  EXPECT_TRUE(h.state.codexDetailsHovered);
  EXPECT_EQ(h.state.codexVisibleWorkerCount, 5);
  callbacks.detailsHover(false);
  EXPECT_FALSE(h.state.codexDetailsHovered);
  EXPECT_EQ(published, 0);
}

TEST(IslandViewContent, EveryPageHasItsOwnView) {
  PageHarness h;
  for (IslandView v : {IslandView::overview, IslandView::empty, IslandView::confused, IslandView::note,
                       IslandView::settings, IslandView::update, IslandView::clipboard, IslandView::agents,
                       IslandView::upNext, IslandView::choose, IslandView::mail})
    EXPECT_EQ(dynamic_cast<PlaceholderPage*>(h.make(v).get()), nullptr) << IslandViews::rawValue(v);
}

TEST(IslandViewContent, GreetingAndAttentionWithoutNoticeDrawNothing) {
  // A fresh harness is given no notice here, so the attention page takes the same empty path as
  // the greeting.
  PageHarness h;
  for (IslandView v : {IslandView::greeting, IslandView::attention}) {
    auto page = h.make(v);
    // Looks over the whole 500 by 108 page for bright pixels. The centre must also be exactly
    // black, which catches a fill too dim to count as bright.
    EXPECT_FALSE(anyBright(render(*page, h.now), QRect(0, 0, 500, 108)));
    const QImage image = render(*page, h.now);
    EXPECT_EQ(image.pixel(250, 54), qRgb(0, 0, 0)) << IslandViews::rawValue(v);
  }
}
