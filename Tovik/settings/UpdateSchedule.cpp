// The consent question, the feed check every six hours and the snooze.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "UpdateChecker.h"
#include "UpdateInstaller.h"
#include "UpdateRequest.h"
#include "UserDefaults.h"

void UpdateChecker::tick() {
  if (!services_.config) return;
  const double now = services_.now();
  // With no stored first launch the elapsed time is 0, so the question is not asked yet.
  const double firstLaunch = date(firstLaunchKey).value_or(now);
  const bool asked = services_.defaults->value(askedKey).boolValue().value_or(false);
  const double sinceFirst = now - firstLaunch;
  // Asks once the snooze time has passed since the first launch, or when the clock was set back:
  // first launch at 1,000 and now 900 gives -100. askedThisLaunch_ stops repeats within this run,
  // while askedKey is written by setConsent, so a question left unanswered can return in a later
  // launch.
  if (!askedThisLaunch_ && !phase().isInstalling() && !consent().has_value() && !asked &&
      (sinceFirst >= snoozeSeconds || sinceFirst < 0)) {
    askedThisLaunch_ = true;
    phase.set(Phase::asking);
    present();
    // The question takes the whole tick; a check waits for the answer.
    return;
  }
  const std::optional<double> last = lastCheck();
  // Comparing with true leaves out both a refusal and a missing answer. A last check in the future
  // means the clock went back, and it counts as due instead of blocking checks until that time
  // comes.
  if (consent() == true && now - launchedAt_ >= firstTick &&
      (!last || now - *last >= checkInterval || now < *last))
    check(false);
}

void UpdateChecker::setConsent(bool answer) {
  consent.set(answer);
  // Stored in one step, so the answer and the mark that it was given cannot drift apart.
  services_.defaults->setTogether({{consentKey, answer}, {askedKey, true}});
  // Left before the check starts: decide keeps an asking phase as it is and would not show the
  // offer.
  if (phase().kind == Phase::asking) phase.set(Phase::idle);
  if (answer)
    check(false);
  else
    hintActive.set(false);
  if (!wantsAttention()) finish();
}

bool UpdateChecker::isSnoozed(const UpdateFeed& feed) const {
  const std::optional<int64_t> build = services_.defaults->value(snoozedBuildKey).asInt();
  const std::optional<double> at = date(snoozedAtKey);
  // A snooze holds for one build only: with 42 snoozed, a feed with build 43 is offered at once.
  if (!build || *build != feed.build || !at) return false;
  const double since = services_.now() - *at;
  // A negative time, after the clock was set back, ends the snooze instead of stretching it.
  return since >= 0 && since < snoozeSeconds;
}

bool UpdateChecker::canInstall() const {
  // The empty path of an unreadable bundle is settled here, before the installer is asked.
  return !services_.bundle.empty() && UpdateInstaller::canInstall(services_.bundle, services_.home);
}

// Works out the whole result of a check from its arguments alone; applyCheck stores it. The tests
// run in order: not newer, system too old, busy, then a real offer.
UpdateChecker::CheckOutcome UpdateChecker::decide(const Phase& current, bool hint, std::int64_t currentBuild,
                                                  UpdateFeed::SystemVersion system, bool canInstall, bool snoozed,
                                                  bool manual, const UpdateFeed& feed, double now) {
  // An earlier offer is dropped when the new feed no longer supports it, while other phases, such
  // as a running installation, are kept.
  const Phase base = current.kind == Phase::available || current.kind == Phase::manual ? Phase() : current;
  const QString version = QString::fromStdString(feed.version);
  // Equal builds count as up to date, and an older feed never leads to a downgrade: running 41
  // accepts 42 but neither 41 nor 40.
  if (currentBuild >= feed.build) {
    Status upToDate(Status::upToDate);
    upToDate.date = now;
    return {base, false, upToDate, false};
  }
  if (!feed.runs(system)) {
    Status needs(Status::needsNewerSystem);
    needs.version = version;
    needs.minimum = QString::fromStdString(feed.minimumSystemVersion);
    return {base, false, needs, false};
  }
  Status available(Status::available);
  available.version = version;
  // A running installation or an open question keeps its phase and hint; only the status tells of
  // the new version.
  if (current.isInstalling() || current.kind == Phase::asking) return {current, hint, available, false};
  // A manual check lights the hint and presents the offer even for a snoozed build. An automatic
  // one never presents, and lights the hint only when the build is not snoozed.
  return {Phase::with(canInstall ? Phase::available : Phase::manual, feed), manual || !snoozed, available, manual};
}

void UpdateChecker::check(bool manual) {
  // The checking status doubles as a lock: a second check returns here while the first is under
  // way.
  if (!services_.config || status().kind == Status::checking || phase().isInstalling() || services_.isRemoving())
    return;
  status.set(Status::checking);
  fetchFeed([this, manual](std::optional<UpdateFeed> feed) {
    // A failed fetch ends before applyCheck, so it does not count as a check made and lastCheckKey
    // keeps its old value.
    if (!feed) {
      status.set(Status::failed);
      return;
    }
    // Removal may have begun during the fetch; applyCheck would then write preferences again.
    if (services_.isRemoving()) return;
    applyCheck(*feed, manual);
  });
}

void UpdateChecker::applyCheck(const UpdateFeed& feed, bool manual) {
  const double now = services_.now();
  services_.defaults->set(lastCheckKey, now);
  const CheckOutcome outcome = decide(phase(), hintActive(), currentBuild(), services_.system, canInstall(),
                                      isSnoozed(feed), manual, feed, now);
  status.set(outcome.status);
  hintActive.set(outcome.hintActive);
  phase.set(outcome.phase);
  // Comes last, so what is presented already finds the new status, hint and phase.
  if (outcome.present) present();
}

QNetworkAccessManager& UpdateChecker::feedSession() {
  // Made at first use and then kept, so the feed and its signature share one session.
  if (!feedSession_) {
    feedSession_ = std::make_unique<QNetworkAccessManager>();
    feedSession_->setCache(nullptr);
    feedSession_->setCookieJar(nullptr);
    feedSession_->setTransferTimeout(static_cast<int>(transferTimeout * 1000));
  }
  return *feedSession_;
}

void UpdateChecker::fetchFeed(std::function<void(std::optional<UpdateFeed>)> done) {
  // The config must be present, which check has tested. The copy makes both requests and the
  // verification use the same address and key, whatever happens meanwhile.
  const UpdateConfig config = *services_.config;
  small(config.feedURL, [this, config, done = std::move(done)](std::optional<QByteArray> feedBytes) {
    if (!feedBytes) return done(std::nullopt);
    // The signature is requested only once the feed has arrived, and a failure at either step ends
    // in the same empty result.
    small(signatureURL(config.feedURL), [config, feedBytes, done](std::optional<QByteArray> signature) {
      if (!signature) return done(std::nullopt);
      const UpdateFeed::Result result = UpdateFeed::verify(std::string_view(feedBytes->constData(), feedBytes->size()),
                                                           std::string_view(signature->constData(), signature->size()),
                                                           config);
      // The particular Problem is dropped here; callers learn only that there is no usable feed.
      if (const auto* feed = std::get_if<UpdateFeed>(&result)) return done(*feed);
      done(std::nullopt);
    });
  });
}

// One small document: status 200 only, never more than 65,536 bytes held,
// no cache or cookies, 60 s in all.
void UpdateChecker::small(const QUrl& url, std::function<void(std::optional<QByteArray>)> done) {
  QNetworkReply* reply = UpdateRequest::get(feedSession(), url, services_.version);
  struct Read {
    QByteArray body;
    bool refused = false;
  };
  // Shared by the two handlers below, which outlive this function.
  auto read = std::make_shared<Read>();
  // Owned by the reply, so the timer goes with it and cannot fire on a deleted one.
  auto* deadline = new QTimer(reply);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, reply, [reply] { reply->abort(); });
  deadline->start(static_cast<int>(feedTimeout * 1000));
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, read] {
    if (read->refused) return;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
      read->refused = true;
      return reply->abort();
    }
    // Asks for one byte past the limit, which tells a body of exactly largestSmallBody, which
    // passes, from a longer one. Bytes left in the reply after that also mean it is too long.
    read->body += reply->read(largestSmallBody + 1 - read->body.size());
    if (read->body.size() > largestSmallBody || reply->bytesAvailable() > 0) {
      read->refused = true;
      reply->abort();
    }
  });
  // Bound to context_, so no result is delivered once that object is gone.
  QObject::connect(reply, &QNetworkReply::finished, &context_, [reply, read, done = std::move(done)] {
    reply->deleteLater();
    // The status is tested again because an answer without a body never emits readyRead.
    const bool ok = !read->refused && reply->error() == QNetworkReply::NoError &&
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    if (!ok) return done(std::nullopt);
    // Bytes may have come in without a readyRead of their own, so the limit is applied once more.
    read->body += reply->readAll();
    if (read->body.size() > largestSmallBody) return done(std::nullopt);
    done(read->body);
  });
}

void UpdateChecker::later() {
  const Phase current = phase();
  const bool offered = (current.kind == Phase::available || current.kind == Phase::manual) && current.feed;
  const bool failedWithFeed = current.kind == Phase::failed && current.feed;
  // Only a phase with a feed has a build to snooze, and both keys are written together because
  // isSnoozed needs the pair.
  if (offered || failedWithFeed) {
    // The time belongs to the build snoozed.
    services_.defaults->setTogether(
        {{snoozedBuildKey, static_cast<double>(current.feed->build)}, {snoozedAtKey, services_.now()}});
  }
  // A failure with a feed turns back into an offer, so the update stays within reach after the
  // hint is gone. canInstall is asked again, as the answer may have changed since.
  if (failedWithFeed)
    phase.set(Phase::with(canInstall() ? Phase::available : Phase::manual, *current.feed));
  else if (current.kind == Phase::failed)
    phase.set(Phase::idle);
  hintActive.set(false);
  finish();
}
