/*
 * Runs NowPlaying against fake services, so no player, network or real clock is involved. Tests
 * feed announcements through update() and read back the track, position, artwork or emotes, while
 * the harness records the commands, fetches and position reads going out. Position replies arrive
 * at once, inside the call, whereas control and artwork callbacks are parked so that a test
 * decides when, and whether, they run. The clock is a plain number of seconds, which makes
 * interpolated positions exact.
 */
#include "NowPlaying.h"

#include <gtest/gtest.h>

#include <vector>

#include "QtTestSupport.h"

namespace {
using Info = NowPlaying::Info;
using Track = NowPlaying::Track;

// A null argument leaves that field as Info creates it, which stands for a player that did not
// announce it. Artist and album are filled in by default, so even a title-less announcement still
// carries them.
Info announced(const char* state, const char* name, const char* artist = "Band", const char* album = "Album") {
  Info info;
  if (state) info.state = QString::fromUtf8(state);
  if (name) info.name = QString::fromUtf8(name);
  if (artist) info.artist = QString::fromUtf8(artist);
  if (album) info.album = QString::fromUtf8(album);
  return info;
}

// The service callbacks capture this and write into the fields below, so a harness has to stay
// where it was built. The player is declared last and is therefore destroyed first, while those
// fields still exist.
struct Harness {
  Harness() {
    testApplication();
    NowPlaying::Services s;
    s.playerRunning = [this](const QString& p) { return p == NowPlaying::music ? musicRunning : spotifyRunning; };
    s.control = [this](const QString& p, const QString& c, std::function<void()> done) {
      commands.push_back(p + u':' + c);
      // Only the latest completion is kept, and it runs only if the test calls it. Until then the
      // command counts as still under way.
      pendingDone = std::move(done);
    };
    s.seek = [this](const QString& p, double seconds, std::function<void()>) {
      commands.push_back(p + QStringLiteral(":seek ") + QString::number(seconds));
    };
    s.readPosition = [this](const QString&, std::function<void(std::optional<double>)> reply) {
      ++positionReads;
      // Answers before the read returns, so a sample can be checked right after polling starts. An
      // empty positionAnswer plays a player that gives no position.
      reply(positionAnswer);
    };
    s.fetchArtwork = [this](const QUrl& url, std::function<void(std::optional<QImage>)> done) {
      fetches.push_back(url.toString());
      // There is one slot, so a test that wants to answer an earlier fetch must move its callback
      // out before the next fetch replaces it.
      pendingArtwork = std::move(done);
    };
    s.now = [this] { return clock; };
    s.emote = [this](BotEmote e) { emotes.push_back(e); };
    player = std::make_unique<NowPlaying>(std::move(s));
  }
  NowPlaying& np() { return *player; }

  bool musicRunning = true, spotifyRunning = true;
  double clock = 100;
  std::optional<double> positionAnswer;
  int positionReads = 0;
  std::vector<QString> commands, fetches;
  std::vector<BotEmote> emotes;
  std::function<void()> pendingDone;
  std::function<void(std::optional<QImage>)> pendingArtwork;
  std::unique_ptr<NowPlaying> player;
};
}  // namespace

TEST(NowPlayingUpdate, TakeoverTable) {
  struct Case {
    const char* what;
    const char* shownState;  // Spotify's track, playing or paused
    const char* musicState;
    bool musicTakesOver;
  } cases[] = {
      {"a playing player takes the island from a playing one", "Playing", "Playing", true},
      {"a paused player leaves a playing one alone", "Playing", "Paused", false},
      {"a state-less announcement counts as paused", "Playing", nullptr, false},
      {"anything takes the island from a paused player", "Paused", "Paused", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    // Spotify announces first so that it already holds the island when Music's announcement is
    // judged.
    h.np().update(announced(c.shownState, "Spotify song"), NowPlaying::spotify);
    h.np().update(announced(c.musicState, "Music song"), NowPlaying::music);
    ASSERT_TRUE(h.np().track());
    EXPECT_EQ(h.np().track()->player, c.musicTakesOver ? NowPlaying::music : NowPlaying::spotify);
  }
}

TEST(NowPlayingUpdate, StoppedClearsOnlyItsOwnPlayersTrack) {
  Harness h;
  h.np().update(announced("Playing", "Song"), NowPlaying::music);
  // Spotify is not the player shown, so its stop must leave Music's song in place.
  h.np().update(announced("Stopped", "Other"), NowPlaying::spotify);
  EXPECT_EQ(h.np().track()->title, "Song");
  h.np().update(announced("Stopped", nullptr), NowPlaying::music);
  EXPECT_FALSE(h.np().track());
  EXPECT_FALSE(h.np().isPlaying());
}

// A title is never borrowed from another player's track.
TEST(NowPlayingUpdate, MissingTitleComesOnlyFromTheSamePlayer) {
  Harness h;
  h.np().update(announced("Paused", "Spotify song"), NowPlaying::spotify);
  // A playing player would normally displace a paused one, but with no title of its own the
  // announcement is ignored as a whole.
  h.np().update(announced("Playing", nullptr), NowPlaying::music);
  EXPECT_EQ(h.np().track()->player, NowPlaying::spotify);
  // From the player already shown, the missing title is filled from the current track and the new
  // state still applies.
  h.np().update(announced("Playing", nullptr, "Band", "Album"), NowPlaying::spotify);
  EXPECT_EQ(h.np().track()->title, "Spotify song");
  EXPECT_TRUE(h.np().isPlaying());
}

TEST(NowPlayingUpdate, EmoteOnlyForANewTitleWhilePlayingAfterAnEarlierTrack) {
  Harness h;
  h.np().update(announced("Playing", "One"), NowPlaying::music);
  EXPECT_TRUE(h.emotes.empty());
  // The title changes, but the player is paused, so there is no emote. This still becomes the
  // earlier track for the next step.
  h.np().update(announced("Paused", "Two"), NowPlaying::music);
  EXPECT_TRUE(h.emotes.empty());
  h.np().update(announced("Playing", "Three"), NowPlaying::music);
  // The repeated title adds nothing, which is why the list holds exactly one emote.
  h.np().update(announced("Playing", "Three"), NowPlaying::music);
  EXPECT_EQ(h.emotes, std::vector<BotEmote>{BotEmote::surprised});
}

TEST(NowPlayingUpdate, SameTrackKeepsTheSampleAndUpdatesDuration) {
  Harness h;
  auto info = announced("Playing", "Song");
  // Announced in milliseconds and read back in seconds: 215000 becomes 215.0.
  info.durationMs = 215000;
  h.np().update(info, NowPlaying::music);
  EXPECT_EQ(h.np().duration(), 215.0);
  // Seeking stores a position sample without waiting for the player, which gives the next update
  // something to keep or drop.
  h.np().seek(30);
  info.state = QStringLiteral("Paused");
  info.durationMs = 180000;
  h.np().update(info, NowPlaying::music);
  EXPECT_TRUE(h.np().positionSample());
  EXPECT_EQ(h.np().duration(), 180.0);
  EXPECT_FALSE(h.np().isPlaying());
  // A different album makes this another track despite the equal title and artist, so the old
  // sample no longer applies.
  h.np().update(announced("Paused", "Song", "Band", "Other album"), NowPlaying::music);
  EXPECT_FALSE(h.np().positionSample());
}

TEST(NowPlayingPosition, InterpolatesWhilePlayingAndCapsAtTheDuration) {
  Harness h;
  auto info = announced("Playing", "Song");
  info.durationMs = 12000;
  h.np().update(info, NowPlaying::music);
  // Playing alone gives no position; there has to be a sample to count from.
  EXPECT_FALSE(h.np().position(100));
  h.np().seek(10);
  // The sample is 10 at clock 100, so five seconds later it would be 15, but the track is only 12
  // seconds long. One second later gives 11, below the cap.
  EXPECT_EQ(h.np().position(105), 12.0);
  EXPECT_EQ(h.np().position(101), 11.0);
  info.state = QStringLiteral("Paused");
  h.np().update(info, NowPlaying::music);
  // While paused, elapsed time is not added, so the sample's 10 stands at any later time.
  EXPECT_EQ(h.np().position(105), 10.0);
}

TEST(NowPlayingTransport, NeedsARunningPlayerAndFlipsPlayingAtOnce) {
  Harness h;
  // With no track there is no player to address, so nothing is sent.
  h.np().send(QStringLiteral("playpause"));
  EXPECT_TRUE(h.commands.empty());
  h.np().update(announced("Paused", "Song"), NowPlaying::music);
  h.np().send(QStringLiteral("playpause"));
  // The parked completion has not run yet, so the flip comes from send() itself and not from the
  // player's answer.
  EXPECT_TRUE(h.np().isPlaying());
  h.np().seek(61.9);
  EXPECT_EQ(h.commands, (std::vector<QString>{"Music:playpause", "Music:seek 61.9"}));
  h.musicRunning = false;
  h.np().send(QStringLiteral("next track"));
  h.np().seek(5);
  // Both calls after the player quit are dropped, leaving the two commands from before.
  EXPECT_EQ(h.commands.size(), 2u);
}

TEST(NowPlayingPosition, PollRunsWhileAnyProgressViewIsOnScreen) {
  Harness h;
  h.positionAnswer = 42;
  h.np().update(announced("Playing", "Song"), NowPlaying::music);
  EXPECT_EQ(h.positionReads, 0);  // nobody shows progress
  h.np().beginObservingProgress();
  h.np().beginObservingProgress();
  h.np().beginObservingProgress();
  // The first observer starts the poll and reads at once; the other two join it without a read of
  // their own.
  EXPECT_EQ(h.positionReads, 1);
  EXPECT_EQ(h.np().positionSample()->value, 42.0);
  h.np().endObservingProgress();
  h.np().endObservingProgress();
  EXPECT_TRUE(h.np().isPolling());
  h.np().endObservingProgress();
  EXPECT_FALSE(h.np().isPolling());
  h.np().endObservingProgress();  // never below zero
  // Had the extra end brought the count to -1, this begin would only reach 0 and polling would
  // stay off.
  h.np().beginObservingProgress();
  EXPECT_TRUE(h.np().isPolling());
}

TEST(NowPlayingArtwork, KeyedByPlayerTitleAndAlbumAndLateAnswersDropped) {
  // The artist "A" is left out of the key, so a changed artist alone does not make for new
  // artwork.
  EXPECT_EQ(NowPlaying::artworkKey(Track{"T", "A", "Music", "Al"}), "Music|T|Al");
  Harness h;
  auto info = announced("Playing", "One");
  info.artUrl = QUrl(QStringLiteral("https://example.org/one.png"));
  info.bpm = 220;
  h.np().update(info, NowPlaying::music);
  h.np().update(info, NowPlaying::music);
  // The second identical update starts no new fetch, even though the first is still unanswered.
  EXPECT_EQ(h.fetches.size(), 1u);
  EXPECT_EQ(h.np().bpm(), 220.0);
  auto lateAnswer = std::move(h.pendingArtwork);
  auto second = announced("Playing", "Two", "Other artist");
  second.bpm = 221;
  h.np().update(second, NowPlaying::music);
  // 220 was accepted above and 221 is not, so the tempo reads as absent and the earlier track's
  // value is not kept.
  EXPECT_FALSE(h.np().bpm());
  // This image answers the fetch for "One" while "Two" is shown, so it must not become the
  // artwork.
  lateAnswer(QImage(4, 4, QImage::Format_ARGB32));
  EXPECT_FALSE(h.np().artwork());
  // The address often arrives after the title.
  second.artUrl = QUrl(QStringLiteral("file:///tmp/two.png"));
  h.np().update(second, NowPlaying::music);
  ASSERT_EQ(h.fetches.size(), 2u);
  h.pendingArtwork(QImage(4, 4, QImage::Format_ARGB32));
  EXPECT_TRUE(h.np().artwork());
}

TEST(NowPlayingArtwork, TransportRetriesMissingArtwork) {
  Harness h;
  auto info = announced("Playing", "One");
  info.artUrl = QUrl(QStringLiteral("https://example.org/one.png"));
  h.np().update(info, NowPlaying::music);
  // An empty answer is a failed fetch. The track stays the same, so the second fetch below can
  // only come from the transport command's completion.
  h.pendingArtwork(std::nullopt);
  h.np().send(QStringLiteral("next track"));
  h.pendingDone();
  EXPECT_EQ(h.fetches.size(), 2u);
}

// Seconds are cut, not rounded, so 59.9 gives 0:59. Minutes run on past an hour, so 3600 gives
// 60:00, and negative, NaN or infinite input falls back to 0:00.
TEST(NowPlayingTime, MinutesAndSeconds) {
  const std::pair<double, const char*> cases[] = {{0, "0:00"},       {59.9, "0:59"},  {61, "1:01"},
                                                  {3600, "60:00"},   {-1, "0:00"},    {std::nan(""), "0:00"},
                                                  {INFINITY, "0:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(NowPlaying::time(seconds), text) << seconds;
}
