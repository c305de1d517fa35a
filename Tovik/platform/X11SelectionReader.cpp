/*
 * Reads the clipboard through a worker thread, so callers only queue work. targets() and data()
 * wrap their callback in a job; run() takes the jobs in order and hands each the connection, where
 * a read becomes one or two selection conversions. A conversion asks the owner to write into a
 * property of a new window, waits for the notice, and fetches the bytes whole or piece by piece.
 * The mutex guards the job queue, while the atomic stop flag is also polled during waits. Without
 * xcb the same interface answers none.
 */
#include "X11SelectionReader.h"

#include <algorithm>
#include <unordered_map>

#include "XcbSupport.h"

#ifdef TOVIK_HAVE_XCB

#include <poll.h>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

// More targets than any owner offers; a longer list is not read.
constexpr size_t maxTargets = 256;
// Names kept before the cache starts afresh (an owner may offer new names
// with every copy).
constexpr size_t maxNames = 4096;
// How often a wait looks whether the reader is being stopped.
constexpr std::chrono::milliseconds stopCheck{50};

}  // namespace

// The constructor fills this in before the thread starts; from then on the jobs on that thread use
// it, so it needs no lock. `stopping` points at the reader's own flag, which outlives the thread
// because the destructor joins it.
struct X11SelectionReader::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t clipboard = 0, targets = 0, incr = 0, property = 0;
  std::unordered_map<xcb_atom_t, std::string> names;
  const std::atomic<bool>* stopping = nullptr;
  Deadlines deadlines;

  ~Connection() {
    if (c) xcb_disconnect(c);
  }

  xcb_atom_t atom(const std::string& name) { return internXcbAtom(c, name); }

  // Atom names are the server's for as long as it runs: asked for once.
  std::vector<std::string> atomNames(const std::vector<xcb_atom_t>& atoms) {
    if (names.size() > maxNames) names.clear();
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (xcb_atom_t a : atoms)
      if (!names.count(a)) cookies.push_back(xcb_get_atom_name(c, a));
    size_t next = 0;
    for (xcb_atom_t a : atoms) {
      if (names.count(a)) continue;
      Freed<xcb_get_atom_name_reply_t> reply{xcb_get_atom_name_reply(c, cookies[next++], nullptr)};
      names[a] = reply ? std::string(xcb_get_atom_name_name(reply.p), xcb_get_atom_name_name_length(reply.p)) : "";
    }
    std::vector<std::string> out;
    for (xcb_atom_t a : atoms)
      if (!names[a].empty()) out.push_back(names[a]);
    return out;
  }

  // The next event for `window` that `wanted` accepts, before the deadline;
  // events of earlier, abandoned reads are dropped on the way.
  template <typename Wanted>
  Freed<xcb_generic_event_t> waitFor(xcb_window_t window, Clock::time_point deadline, Wanted wanted) {
    for (;;) {
      // Events may already sit in xcb's queue, read from the socket along with an earlier reply.
      // Polling the socket first would miss them and sleep, so the queue is drained before each
      // wait. An accepted event passes to the caller, who frees it through Freed.
      while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if (wanted(event, window)) return {event};
        std::free(event);
      }
      if (xcb_connection_has_error(c) || *stopping) return {nullptr};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return {nullptr};
      // Sleeps at most stopCheck at a time: with 1000 ms left the poll lasts up to 50 ms, then the
      // loop looks at the stop flag and the deadline again.
      pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(std::min(left, stopCheck).count()));
    }
  }

  static bool isNotify(xcb_generic_event_t* event, xcb_window_t window) {
    return (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
           reinterpret_cast<xcb_selection_notify_event_t*>(event)->requestor == window;
  }

  // The property's type and size without reading it.
  std::pair<xcb_atom_t, size_t> peek(xcb_window_t window) {
    // Asking for zero units returns no data, so bytes_after is the full size of the property.
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr)};
    if (!reply) return {XCB_ATOM_NONE, 0};
    return {reply->type, reply->bytes_after};
  }

  // Reads and deletes the property (the owner of an incremental transfer
  // waits for the deletion before it sends the next piece).
  std::optional<std::string> take(xcb_window_t window, size_t bytes) {
    // The length counts 4-byte units, rounded up: 5 bytes ask for (5 + 3) / 4 = 2 units. The
    // server deletes the property only when the read reaches its end, so rounding down would leave
    // it in place and stall an incremental transfer.
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        c,
        xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         static_cast<uint32_t>((bytes + 3) / 4)),
        nullptr)};
    if (!reply) return std::nullopt;
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.p));
    const int length = xcb_get_property_value_length(reply.p);
    return std::string(value, static_cast<size_t>(std::max(length, 0)));
  }

  // One conversion of the selection to `target` into a fresh window's
  // property; the window is destroyed afterwards, which also tells an owner
  // still sending pieces that nobody listens any more.
  std::optional<std::pair<xcb_atom_t, std::string>> convert(xcb_atom_t target, size_t maxBytes) {
    const Clock::time_point whole = Clock::now() + deadlines.whole;
    // Each wait gets a fresh answer deadline, cut off at the whole one. With the defaults, a wait
    // that starts 3500 ms in has 500 ms left, not 1000.
    const auto next = [&] { return std::min(whole, Clock::now() + deadlines.answer); };
    // A new window for each conversion lets waitFor tell a late answer to an abandoned read from
    // the current one by its requestor.
    const xcb_window_t window = xcb_generate_id(c);
    // Selected before the conversion is asked for, since incremental() learns of each piece from
    // property events on this window.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &events);
    xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::optional<std::pair<xcb_atom_t, std::string>> result;
    // The owner refuses a conversion by answering with no property, and the result then stays
    // empty, as it does after a timeout.
    if (Freed<xcb_generic_event_t> notify = waitFor(window, next(), isNotify);
        notify && reinterpret_cast<xcb_selection_notify_event_t*>(notify.p)->property != XCB_ATOM_NONE) {
      const auto [type, size] = peek(window);
      if (type == incr) result = incremental(window, maxBytes, whole, next);
      else if (type != XCB_ATOM_NONE && size <= maxBytes) {
        if (auto bytes = take(window, size)) result.emplace(type, std::move(*bytes));
      }
    }
    xcb_destroy_window(c, window);
    xcb_flush(c);
    return result;
  }

  template <typename Next>
  std::optional<std::pair<xcb_atom_t, std::string>> incremental(xcb_window_t window, size_t maxBytes,
                                                                 Clock::time_point whole, Next next) {
    xcb_delete_property(c, window, property);  // asks for the first piece
    xcb_flush(c);
    // Our own deletions also raise property events, so the state must be checked. The event for
    // the INCR announcement itself came before the selection notice and was dropped while waiting
    // for that.
    const auto isNewPiece = [this](xcb_generic_event_t* event, xcb_window_t w) {
      if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
      const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
      return e->window == w && e->atom == property && e->state == XCB_PROPERTY_NEW_VALUE;
    };
    std::string bytes;
    xcb_atom_t pieceType = XCB_ATOM_NONE;
    for (;;) {
      if (Clock::now() >= whole || !waitFor(window, next(), isNewPiece)) return std::nullopt;
      const auto [type, size] = peek(window);
      if (size == 0) return std::make_pair(pieceType, std::move(bytes));  // the empty piece ends it
      // With a cap of 10 and 8 bytes held, a piece of 3 ends the read with none; the bytes
      // gathered so far are discarded.
      if (bytes.size() + size > maxBytes) return std::nullopt;  // the rest is never asked for
      auto piece = take(window, size);
      if (!piece) return std::nullopt;
      bytes += *piece;
      pieceType = type;
      xcb_flush(c);
    }
  }

  std::optional<std::vector<std::string>> targetNames() {
    // Atoms take 4 bytes each on the wire, so the cap is 1024 bytes; a list of 257 names needs
    // 1028 and yields none.
    const auto list = convert(targets, maxTargets * 4);
    if (!list || list->first != XCB_ATOM_ATOM) return std::nullopt;
    // Whole atoms are counted: 10 bytes make 2 atoms and the last 2 bytes are ignored. Copying the
    // bytes avoids reading atoms from text storage through a cast pointer.
    std::vector<xcb_atom_t> atoms(list->second.size() / 4);
    std::copy_n(list->second.data(), atoms.size() * 4, reinterpret_cast<char*>(atoms.data()));
    return atomNames(atoms);
  }
};

X11SelectionReader::X11SelectionReader(const std::string& display, Deadlines deadlines) : deadlines_(deadlines) {
  const auto screen = connectToXcbScreen(display.empty() ? nullptr : display.c_str());
  // Without a server no thread is started and isConnected() stays false.
  if (!screen) return;
  connection_ = std::make_unique<Connection>();
  Connection& x = *connection_;
  x.c = screen->connection;
  x.root = screen->root;
  x.stopping = &stopping_;
  x.deadlines = deadlines_;
  x.clipboard = x.atom("CLIPBOARD");
  x.targets = x.atom("TARGETS");
  x.incr = x.atom("INCR");
  x.property = x.atom("TOVIK_SELECTION");
  thread_ = std::thread([this] { run(); });
}

bool X11SelectionReader::isConnected() const { return connection_ != nullptr; }

void X11SelectionReader::targets(std::function<void(std::optional<std::vector<std::string>>)> done) {
  enqueue([done = std::move(done)](Connection& x) { done(x.targetNames()); });
}

void X11SelectionReader::data(std::vector<std::string> targets, size_t maxBytes,
                              std::function<void(std::optional<Data>)> done) {
  // Each path calls `done` once. The owner's list and the data are separate conversions, each with
  // its own whole deadline, so with the defaults the two can wait for about 8 seconds together.
  enqueue([targets = std::move(targets), maxBytes, done = std::move(done)](Connection& x) {
    const auto offered = x.targetNames();
    if (!offered) return done(std::nullopt);
    for (const std::string& target : targets) {
      // The caller's order decides, not the owner's. If the chosen target then fails to convert,
      // the answer is none and later targets are not tried.
      if (std::find(offered->begin(), offered->end(), target) == offered->end()) continue;
      auto read = x.convert(x.atom(target), maxBytes);
      if (!read) return done(std::nullopt);
      return done(Data{target, std::move(read->second)});
    }
    done(std::nullopt);
  });
}

#else  // no xcb: nothing is ever read

struct X11SelectionReader::Connection {};

X11SelectionReader::X11SelectionReader(const std::string&, Deadlines deadlines) : deadlines_(deadlines) {}
bool X11SelectionReader::isConnected() const { return false; }
// Here the answer comes at once on the caller's thread, before the call returns.
void X11SelectionReader::targets(std::function<void(std::optional<std::vector<std::string>>)> done) {
  done(std::nullopt);
}
void X11SelectionReader::data(std::vector<std::string>, size_t, std::function<void(std::optional<Data>)> done) {
  done(std::nullopt);
}

#endif

X11SelectionReader::X11SelectionReader(const std::string& display) : X11SelectionReader(display, Deadlines{}) {}

// Queued jobs are dropped without calling their callbacks, but a job already running still
// finishes and calls its own, usually with none, before join() returns. What a callback uses must
// therefore live until then, and a callback must not destroy the reader, as the thread would join
// itself.
X11SelectionReader::~X11SelectionReader() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex although it is atomic: otherwise the change could fall between run()'s
    // check and its sleep, and the wake-up would be lost.
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void X11SelectionReader::enqueue(std::function<void(Connection&)> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_all();
}

void X11SelectionReader::run() {
  for (;;) {
    std::function<void(Connection&)> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs with the mutex released, so enqueue() never waits for a slow clipboard owner.
    job(*connection_);
  }
}
