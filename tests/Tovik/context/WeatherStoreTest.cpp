/*
 * Drives a WeatherStore through its public calls while a local HTTP server supplies the answers,
 * then checks the request lines sent and the state the store shows. The harness wires the store to
 * that server, to preferences in memory and to a hand-moved clock, and counts requests still in
 * flight. A typical case sets a city, lets the search lead to a forecast, waits for a visible
 * result and compares weather, place, error or preferences. Ordering cases hold answers back on
 * the server and release them by index, then wait for the count of requests in flight before
 * checking that a stale answer left no mark.
 */
#include "WeatherStore.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include "FixtureHttpServer.h"
#include "ManualScheduler.h"
#include "QtTestSupport.h"
#include "UserDefaults.h"

namespace {

using Answer = FixtureHttpServer::Answer;
using Condition = WeatherStore::Condition;

// The request line expected for the stored Berlin coordinates 52.52437 and 13.41053, which the
// address carries rounded to four decimals: 52.5244 and 13.4105. The unit is the one for the
// harness's German default locale.
const QString berlinForecast =
    "/v1/forecast?latitude=52.5244&longitude=13.4105&current=temperature_2m,weather_code,is_day"
    "&hourly=temperature_2m,weather_code,is_day&daily=temperature_2m_max,temperature_2m_min&forecast_days=2"
    "&timezone=auto&temperature_unit=celsius";

// A store on a private HTTP server, a fake clock for its ticker and
// preferences in memory.
struct WeatherHarness {
  explicit WeatherHarness(CodexJSON::Object stored = {}, QLocale locale = QLocale(QLocale::German, QLocale::Germany))
      : defaults(std::move(stored)) {
    // The prefixes are tried from the specific to the general. A search for neither Berlin nor
    // Paris finds nothing, and a forecast for any latitude other than 48.8534 gets Berlin's. Tests
    // may replace this function after construction.
    server.answer = [](const QString& target) {
      if (target.startsWith("/v1/search?name=Berlin")) return Answer::fixture("search-berlin.json");
      if (target.startsWith("/v1/search?name=Paris")) return Answer::fixture("search-paris.json");
      if (target.startsWith("/v1/search")) return Answer::fixture("search-none.json");
      if (target.startsWith("/v1/forecast?latitude=48.8534")) return Answer::fixture("forecast-paris.json");
      return Answer::fixture("forecast-berlin.json");
    };
    WeatherStore::Services s;
    // This and the other callbacks capture the harness itself and read its members at each call,
    // so a test can change a flag or the time after the store is built. The harness must therefore
    // stay where it was constructed.
    s.weatherEnabled = [this] { return enabled; };
    s.defaults = &defaults;
    s.scheduler = &scheduler;
    s.get = [this](const QUrl& url, WeatherRequest::Done done) {
      ++inFlight;
      WeatherRequest::get(
          session, url,
          [this, done = std::move(done)](std::optional<QByteArray> body) {
            // The count drops and the answer is applied within one callback. Code that runs
            // between callbacks therefore sees zero only once done has returned, and a follow-up
            // request that done starts is counted again before anyone looks.
            --inFlight;
            done(std::move(body));
          },
          deadlineMilliseconds);
    };
    s.now = [this] { return now; };
    s.isRemoving = [this] { return removing; };
    s.locale = std::move(locale);
    s.forecastBase = QUrl(server.base());
    s.searchBase = QUrl(server.base());
    // Built last, since the services need the server's base address and pointers to members that
    // already exist.
    store = std::make_unique<WeatherStore>(std::move(s));
  }

  // Chooses Berlin and waits for its weather.
  void chooseBerlin() {
    store->setCity("Berlin");
    ASSERT_TRUE(waitUntil([&] { return store->weather().has_value(); }));
  }
  // Every answer has been applied.
  bool settled() const { return inFlight == 0; }

  // The application comes before any network object.
  struct Application {
    Application() { testApplication(); }
  } application;
  FixtureHttpServer server;
  MemoryUserDefaults defaults;
  ManualScheduler scheduler;
  // Declared after the application because members are constructed in this order, and a network
  // manager needs the application to exist.
  QNetworkAccessManager session;
  bool enabled = true;
  bool removing = false;
  int inFlight = 0;
  // Read when a request is made, so a test can shorten it after construction and before the
  // request it wants to time out.
  int deadlineMilliseconds = WeatherRequest::deadlineMilliseconds;
  // A fixed instant with a fixed offset of one hour, 11:00 UTC, so that results do not depend on
  // the machine's clock or time zone.
  QDateTime now{QDate(2026, 12, 16), QTime(12, 0), Qt::OffsetFromUTC, 3600};
  // Declared last and so destroyed first, while the preferences, scheduler and session it was
  // given are still alive.
  std::unique_ptr<WeatherStore> store;
};

// Lets a test count forecasts apart from searches, since both kinds arrive in the same list of
// requests.
size_t countOf(const std::vector<QString>& requests, const QString& prefix) {
  return static_cast<size_t>(
      std::count_if(requests.begin(), requests.end(), [&](const QString& r) { return r.startsWith(prefix); }));
}

}  // namespace

// The locale passed in decides the unit alone. German writes decimals with a comma, so formatting
// by locale would turn 52.5200 into 52,5200 and break the query.
TEST(WeatherStoreQuery, ForecastAddressFollowsTheLocaleUnitAndWritesCoordinatesWithAPoint) {
  testApplication();
  const WeatherStore::Place berlin{"Berlin", "Germany", 52.52, 13.41};
  const QString fixed = "current=temperature_2m,weather_code,is_day&hourly=temperature_2m,weather_code,is_day"
                        "&daily=temperature_2m_max,temperature_2m_min&forecast_days=2&timezone=auto";
  struct Case {
    QLocale locale;
    QString unit;
  };
  for (const Case& c : {Case{QLocale(QLocale::English, QLocale::UnitedStates), "fahrenheit"},
                        Case{QLocale(QLocale::German, QLocale::Germany), "celsius"},
                        Case{QLocale(QLocale::English, QLocale::UnitedKingdom), "celsius"}}) {
    // The program's own default locale must not change the coordinates.
    QLocale::setDefault(c.locale);
    const auto url = WeatherStore::forecastURL(berlin, QUrl("https://api.open-meteo.com"), c.locale);
    ASSERT_TRUE(url) << c.locale.name().toStdString();
    EXPECT_EQ(url->toString(QUrl::FullyEncoded),
              "https://api.open-meteo.com/v1/forecast?latitude=52.5200&longitude=13.4100&" + fixed +
                  "&temperature_unit=" + c.unit)
        << c.locale.name().toStdString();
  }
  // The default locale belongs to the whole process; without this, later tests would inherit the
  // last case's British one.
  QLocale::setDefault(QLocale::c());
  // A coordinate that is not a number gives no address at all, rather than one with "nan" in it.
  EXPECT_FALSE(WeatherStore::forecastURL({"Nowhere", "", std::nan(""), 0}, QUrl("https://x.test"), QLocale()));
}

TEST(WeatherStoreQuery, TheTypedCityIsOneParameterWhateverItHolds) {
  const QUrl base("https://geocoding-api.open-meteo.com");
  struct Case {
    QString city;
    QString name;
  };
  // Characters with a meaning in a query must arrive as data. "&" becomes %26, so it cannot start
  // a second parameter, and "ã" becomes its two UTF-8 bytes, %C3%A3. "%41" becomes %2541, because
  // left alone the server would decode it to "A".
  for (const Case& c : {Case{"A&B=C+D", "A%26B%3DC%2BD"}, Case{"x#y", "x%23y"}, Case{"São Paulo", "S%C3%A3o%20Paulo"},
                        Case{"a?b/c", "a%3Fb%2Fc"}, Case{"%41", "%2541"}}) {
    const auto url = WeatherStore::geocodingURL(c.city, base);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(QUrl::FullyEncoded),
              "https://geocoding-api.open-meteo.com/v1/search?name=" + c.name + "&count=1&language=en&format=json")
        << c.city.toStdString();
  }
}

TEST(WeatherStoreRequests, RealRequestLinesCarryTheExactQueries) {
  WeatherHarness us({}, QLocale(QLocale::English, QLocale::UnitedStates));
  // The surrounding blanks are trimmed before the search: the request line checked below has no
  // encoded space or line break.
  us.store->setCity("  A&B=C+D \n");
  us.store->setCity(" \n\t ");  // blank: no search
  ASSERT_TRUE(waitUntil([&] { return !us.store->searching(); }));
  // One request in total: the blank city sent none, and a search that found nothing leads to no
  // forecast.
  ASSERT_EQ(us.server.requests().size(), 1u);
  EXPECT_EQ(us.server.requests()[0], "/v1/search?name=A%26B%3DC%2BD&count=1&language=en&format=json");

  us.chooseBerlin();
  QString fahrenheit = berlinForecast;
  fahrenheit.replace("celsius", "fahrenheit");
  // Weather is present only after the forecast was answered, so the last request is the forecast
  // and not the search before it.
  EXPECT_EQ(us.server.requests().back(), fahrenheit);

  WeatherHarness de;
  de.chooseBerlin();
  EXPECT_EQ(de.server.requests().back(), berlinForecast);
}

TEST(WeatherStoreRequests, AFoundCityIsStoredAndItsWeatherRead) {
  WeatherHarness h;
  h.chooseBerlin();
  // The place keeps the full precision of the search answer; the rounding to four decimals happens
  // only in the address.
  EXPECT_EQ(h.store->place(), (WeatherStore::Place{"Berlin", "Germany", 52.52437, 13.41053}));
  EXPECT_EQ(h.defaults.value(WeatherStore::placeKey),
            (CodexJSON{{"name", "Berlin"}, {"country", "Germany"}, {"latitude", 52.52437}, {"longitude", 13.41053}}));
  const WeatherStore::Weather& w = *h.store->weather();
  EXPECT_EQ(w.temperature, 3.6);
  EXPECT_EQ(w.condition, Condition::cloudy);
  EXPECT_EQ(w.high, 4.6);
  EXPECT_EQ(w.low, -0.5);
  EXPECT_FALSE(h.store->error().has_value());
  EXPECT_FALSE(h.store->searching());

  // The next start reads the place back.
  WeatherStore::Services again;
  // Preferences are the one service given. The place is read during construction, before any start
  // or request, so the other services can stay unset here.
  again.defaults = &h.defaults;
  EXPECT_EQ(WeatherStore(std::move(again)).place(), h.store->place());
}

TEST(WeatherStoreRequests, AFailedRefreshKeepsTheLastWeatherAndSaysSo) {
  // 2 << 20 is 2,097,152 bytes. The body is served once with its length and once ended by closing
  // the connection, so a limit that trusted the announced length alone would miss the second.
  std::string big(2 << 20, ' ');
  struct Case {
    const char* name;
    Answer answer;
  };
  const std::vector<Case> cases{
      {"HTTP 500 with a page", Answer::json("<html><body>Internal error</body></html>", 500)},
      {"JSON without the daily values", Answer::json(R"({"current": {"temperature_2m": 1, "weather_code": 0}})")},
      {"not JSON", Answer::json("{\"current\": ")},
      {"a closed connection", Answer::close()},
      {"2 MiB with its length", Answer::json(QByteArray::fromStdString(big))},
      {"2 MiB to the end of the connection", Answer{Answer::Kind::reply, 200, QByteArray::fromStdString(big), false}},
      {"no answer within the deadline", Answer::stall()},
      {"a byte now and then, never the whole body within the deadline", Answer::drip()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WeatherHarness h;
    // Long enough for the local server's normal answers, short enough that the stalled and
    // dripping cases end soon.
    h.deadlineMilliseconds = 1500;
    h.chooseBerlin();
    const auto before = h.store->weather();
    h.server.answer = [&](const QString&) { return c.answer; };
    h.store->refresh();
    // The wait is for the error, because the weather from the first read is still there and would
    // end a wait for weather at once.
    ASSERT_TRUE(waitUntil([&] { return h.store->error().has_value(); }));
    EXPECT_EQ(*h.store->error(), "Weather unavailable right now.");
    EXPECT_EQ(h.store->weather(), before);
  }
}

TEST(WeatherStoreRequests, ASearchThatFindsNothingNamesTheCityAndKeepsThePlace) {
  // An empty result, an HTTP error and a dropped connection are treated alike: the same message,
  // and the earlier place stays both in the store and in the preferences.
  for (const Answer& miss : {Answer::fixture("search-none.json"), Answer::json("<html>", 502), Answer::close()}) {
    WeatherHarness h;
    h.chooseBerlin();
    const auto place = h.store->place();
    h.server.answer = [&](const QString&) { return miss; };
    h.store->setCity(" Nowhere ");
    // True as soon as setCity returns, before any event has run.
    EXPECT_TRUE(h.store->searching());
    ASSERT_TRUE(waitUntil([&] { return !h.store->searching(); }));
    // The message quotes the trimmed name, without the blanks typed around it.
    EXPECT_EQ(h.store->error(), QString("Couldn't find \u201CNowhere\u201D."));
    EXPECT_EQ(h.store->place(), place);
    EXPECT_EQ(h.defaults.value(WeatherStore::placeKey)["name"], CodexJSON("Berlin"));
  }
}

TEST(WeatherStoreOrder, ALateForecastForThePreviousCityChangesNothing) {
  WeatherHarness h;
  h.server.answer = [](const QString& target) {
    if (target.startsWith("/v1/search?name=Berlin")) return Answer::fixture("search-berlin.json");
    if (target.startsWith("/v1/search?name=Paris")) return Answer::fixture("search-paris.json");
    if (target.startsWith("/v1/forecast?latitude=52")) return Answer::hold();
    return Answer::fixture("forecast-paris.json");
  };
  h.store->setCity("Berlin");
  // Waiting for the held forecast makes sure that Berlin was already chosen and its weather asked
  // for. Switching earlier would test a late search instead.
  ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 1; }));
  h.store->setCity("Paris");
  ASSERT_TRUE(waitUntil([&] { return h.store->weather().has_value(); }));
  const auto paris = h.store->weather();
  EXPECT_EQ(paris->temperature, 9.4);

  h.server.release(0, Answer::fixture("forecast-berlin.json"));
  // The late answer must have been delivered before the checks; otherwise they would pass merely
  // because it had not arrived yet.
  ASSERT_TRUE(waitUntil([&] { return h.settled(); }));
  EXPECT_EQ(h.store->weather(), paris);
  EXPECT_EQ(h.store->place()->name, "Paris");
}

TEST(WeatherStoreOrder, AnAnswerAfterStopOrAfterANewerRequestChangesNothing) {
  WeatherHarness h;
  h.chooseBerlin();
  h.server.answer = [](const QString&) { return Answer::hold(); };
  h.store->refresh();
  ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 1; }));
  h.store->stop();
  // An unreadable body would set the error if it were applied, so the missing error below shows
  // that the answer was dropped.
  h.server.release(0, Answer::json("not json"));
  ASSERT_TRUE(waitUntil([&] { return h.settled(); }));
  EXPECT_FALSE(h.store->weather().has_value());
  EXPECT_FALSE(h.store->error().has_value());

  // Two refreshes: only the newer one's answer counts, whichever comes first.
  h.store->refresh();
  h.store->refresh();
  // Released answers stay in the count and keep their index: 0 was the refresh before the stop, 1
  // and 2 are the two new ones.
  ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 3; }));
  h.server.release(2, Answer::fixture("forecast-berlin.json"));
  ASSERT_TRUE(waitUntil([&] { return h.store->weather().has_value(); }));
  // The older answer is one that would fail, so applying it would show as an error beside the
  // newer weather.
  h.server.release(1, Answer::json("{}"));
  ASSERT_TRUE(waitUntil([&] { return h.settled(); }));
  EXPECT_FALSE(h.store->error().has_value());
  EXPECT_TRUE(h.store->weather().has_value());

  // Switched off: a refresh asks nothing.
  h.enabled = false;
  const size_t asked = h.server.requests().size();
  h.store->refresh();
  drainEvents();
  EXPECT_EQ(h.server.requests().size(), asked);
}

TEST(WeatherStoreOrder, OnlyTheLatestSearchChoosesThePlace) {
  WeatherHarness h;
  h.server.answer = [](const QString& target) {
    return target.startsWith("/v1/search") ? Answer::hold() : Answer::fixture("forecast-paris.json");
  };
  h.store->setCity("Berlin");
  h.store->setCity("Paris");
  ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 2; }));
  h.server.release(0, Answer::fixture("search-berlin.json"));
  // Two searches were in flight and one has been answered, leaving 1. The store still counts as
  // searching because the newer search is open.
  ASSERT_TRUE(waitUntil([&] { return h.inFlight == 1; }));
  EXPECT_TRUE(h.store->searching());
  EXPECT_FALSE(h.store->place().has_value());
  h.server.release(1, Answer::fixture("search-paris.json"));
  ASSERT_TRUE(waitUntil([&] { return h.store->weather().has_value(); }));
  EXPECT_EQ(h.store->place()->name, "Paris");
  EXPECT_FALSE(h.store->searching());
}

TEST(WeatherStoreOrder, ACityFoundWhileTheAppRemovesItselfIsDropped) {
  WeatherHarness h;
  h.removing = true;
  h.store->setCity("Berlin");
  // The search itself runs to its end; it is the result that is thrown away, so neither the store
  // nor the preferences get a place.
  ASSERT_TRUE(waitUntil([&] { return !h.store->searching(); }));
  EXPECT_FALSE(h.store->place().has_value());
  EXPECT_FALSE(h.defaults.contains(WeatherStore::placeKey));
}

TEST(WeatherStoreLifecycle, StartRefreshesNowAndEveryHalfHourWhileOn) {
  WeatherHarness h({{"weatherPlace", CodexJSON{{"name", "Berlin"}, {"country", "Germany"},
                                               {"latitude", 52.52437}, {"longitude", 13.41053}}}});
  h.enabled = false;
  h.store->start();
  EXPECT_FALSE(h.store->isRunning());

  h.enabled = true;
  h.store->start();
  h.store->start();  // already running: nothing more
  ASSERT_TRUE(waitUntil([&] { return h.store->weather().has_value(); }));
  // The two starts while enabled add up to one forecast, and the start while switched off added
  // none. The stored place makes a search unnecessary.
  EXPECT_EQ(countOf(h.server.requests(), "/v1/forecast"), 1u);
  h.scheduler.advance(WeatherStore::refreshInterval);
  ASSERT_TRUE(waitUntil([&] { return countOf(h.server.requests(), "/v1/forecast") == 2; }));
  // Stopping clears the weather but keeps the place. The two further intervals below then bring no
  // third forecast.
  h.store->stop();
  EXPECT_FALSE(h.store->weather().has_value());
  EXPECT_TRUE(h.store->place().has_value());
  h.scheduler.advance(WeatherStore::refreshInterval * 2);
  drainEvents();
  EXPECT_EQ(countOf(h.server.requests(), "/v1/forecast"), 2u);
}

TEST(WeatherStoreLifecycle, AStoredPlaceThatIsNoPlaceIsNoPlace) {
  struct Case {
    const char* name;
    CodexJSON stored;
    bool isPlace;
  };
  // An empty country is accepted, while a missing one is refused below. Coordinates must be
  // numbers: "52" as text does not count, nor does a valid place wrapped in a list.
  const CodexJSON good{{"name", "Berlin"}, {"country", ""}, {"latitude", 52.5}, {"longitude", 13.4}};
  const std::vector<Case> cases{
      {"a place", good, true},
      {"text", CodexJSON("Berlin"), false},
      {"no country", CodexJSON{{"name", "Berlin"}, {"latitude", 52.5}, {"longitude", 13.4}}, false},
      {"latitude as text", CodexJSON{{"name", "B"}, {"country", ""}, {"latitude", "52"}, {"longitude", 13.4}}, false},
      {"a list", CodexJSON::array({good}), false},
  };
  for (const Case& c : cases) {
    MemoryUserDefaults defaults({{"weatherPlace", c.stored}});
    WeatherStore::Services s;
    s.defaults = &defaults;
    EXPECT_EQ(WeatherStore(std::move(s)).place().has_value(), c.isPlace) << c.name;
  }
}
