/*
 * Answers JSON-RPC messages and runs each admitted tool call on its own detached thread. handle()
 * passes a message, or each item of a batch, to dispatch(), which replies at once except for tool
 * calls; startCall() enters those in a table under their id, and Core::run() later removes the
 * entry and emits the reply. The threads share Core, which therefore outlives the server object
 * while a call runs. shutdown() stops admission, sets the cancellation flags and waits for the
 * table and the pending replies to drain.
 */
#include "CodexMCPServer.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "BoundedText.h"
#include "CodexBridgeError.h"

// request, runner and managedWorker are set in the constructor, before any call thread exists, and
// only read afterwards, so they need no lock. Several call threads may invoke request and runner
// at the same time.
struct CodexMCPServer::Core {
  Request request;
  WorkerRunner runner;
  bool managedWorker;

  // Lock order: `lock` may be held while a cancellation's own lock is taken,
  // never the reverse; no bridge request or output happens under it.
  std::mutex lock;
  std::condition_variable idle;
  // Holds the admitted calls that have not finished, keyed by the compact JSON of their id. Each
  // flag is shared with its call's thread, so it can be set from outside while the call runs.
  std::map<std::string, std::shared_ptr<CodexCancellation>> calls;
  size_t replying = 0;  // calls done whose replies are being written
  // Never reset: once shutdown() has set it, no further call is admitted.
  bool closed = false;

  // Call with the lock held. Both parts are needed, since a call leaves the table before its reply
  // is written.
  bool quiet() const { return calls.empty() && replying == 0; }

  void run(const CodexJSON& id, const std::string& key, const CodexJSON& params, CodexCancellation& cancellation,
           const Emit& emit);
  CodexJSON callTool(const CodexJSON& params, CodexCancellation& cancellation);
  CodexJSON delegate(const CodexJSON& arguments, CodexCancellation& cancellation);
  void finish(const std::string& key);
};

namespace {

using Object = CodexJSON::Object;

// These schema pieces tell the client what to send. callTool() hands the arguments on as they
// arrive, without applying these limits itself.
CodexJSON identifier() { return Object{{"type", "string"}, {"minLength", 1}, {"maxLength", 128}}; }
CodexJSON revision() { return Object{{"type", "integer"}, {"minimum", 1}}; }
CodexJSON role() { return Object{{"type", "string"}, {"minLength", 1}, {"maxLength", 40}}; }
CodexJSON longText() { return Object{{"type", "string"}, {"minLength", 1}, {"maxLength", 16384}}; }
CodexJSON flag() { return Object{{"type", "boolean"}}; }
CodexJSON identifierList() {
  return Object{{"type", "array"}, {"items", identifier()}, {"maxItems", 15}, {"uniqueItems", true}};
}

// Every tool takes the root's capability, always as its last required name.
CodexJSON tool(const char* name, const char* description, Object properties, std::vector<std::string> required) {
  properties["capability"] = identifier();
  CodexJSON::Array requiredNames;
  for (auto& r : required) requiredNames.emplace_back(std::move(r));
  requiredNames.emplace_back("capability");
  return Object{{"name", name},
                {"description", description},
                {"inputSchema", Object{{"type", "object"},
                                       {"properties", std::move(properties)},
                                       {"required", std::move(requiredNames)},
                                       {"additionalProperties", false}}}};
}

// The bridge operation behind each tool that only forwards its arguments.
const char* forwardedOperation(const std::string& tool) {
  if (tool == "tovik_team") return "team";
  if (tool == "tovik_reassess") return "reassess";
  if (tool == "tovik_cancel") return "cancel";
  if (tool == "tovik_steer") return "steer";
  return nullptr;
}

}  // namespace

// Each name here needs its counterpart in forwardedOperation() or in callTool(); a tool that is
// only listed would be answered as unknown.
CodexJSON CodexMCPServer::tools() {
  return CodexJSON::Array{
      tool("tovik_delegate",
           "Delegate a bounded assignment to a Tovik-owned Codex worker. Returns its final result and "
           "revision/worktree to this caller. Use readOnly for investigation. Editing worktrees begin at committed "
           "HEAD and exclude existing dirty changes. Review and verify results before combining. Maximum three "
           "running per root.",
           {{"root", identifier()},
            {"turn", identifier()},
            {"revision", revision()},
            {"role", role()},
            {"assignment", longText()},
            {"readOnly", flag()}},
           {"root", "turn", "revision", "role", "assignment", "readOnly"}),
      tool("tovik_team",
           "Inspect owned workers and current root intent. Call on follow-ups before reassessing. Does not return "
           "full prompts.",
           {{"root", identifier()}}, {"root"}),
      tool("tovik_reassess",
           "Account for every active worker after a follow-up. Keep useful assignments and cancel superseded ones "
           "to resume dispatch. Older assignment revisions remain attached to results.",
           {{"root", identifier()},
            {"turn", identifier()},
            {"revision", revision()},
            {"keep", identifierList()},
            {"cancel", identifierList()}},
           {"root", "turn", "revision", "keep", "cancel"}),
      tool("tovik_cancel", "Cancel an owned worker or all workers for this root. Preserves worktrees for review.",
           {{"root", identifier()}, {"worker", identifier()}}, {"root"}),
      tool("tovik_steer", "Send a bounded clarification to an active owned worker using Codex turn steering.",
           {{"root", identifier()}, {"worker", identifier()}, {"text", longText()}}, {"root", "worker", "text"}),
  };
}

// A string becomes the text as it is, without quotes; any other value is shown as compact JSON. A
// value that cannot be encoded gives an empty text and leaves isError as passed. Tool failures
// travel this way too, as a normal JSON-RPC result with isError true.
CodexJSON CodexMCPServer::toolResult(const CodexJSON& value, bool isError) {
  std::string text;
  if (const std::string* s = value.stringValue()) {
    text = *s;
  } else {
    try {
      text = value.encode(CodexJSON::compact);
    } catch (const std::exception&) {
      text.clear();
    }
  }
  return Object{{"content", CodexJSON::Array{Object{{"type", "text"}, {"text", std::move(text)}}}},
                {"isError", isError}};
}

// The encoding keeps types apart: the number 1 gives 1, the string "1" gives "1" with its quotes,
// so both may run at once. Ids that cannot be encoded share the empty key.
std::string CodexMCPServer::key(const CodexJSON& id) {
  try {
    return id.encode(CodexJSON::compact);
  } catch (const std::exception&) {
    return {};
  }
}

CodexJSON CodexMCPServer::errorMessage(const CodexJSON& id, ErrorCode error) {
  return Object{{"jsonrpc", "2.0"}, {"id", id}, {"error", Object{{"code", error.code}, {"message", error.message}}}};
}

CodexJSON CodexMCPServer::resultMessage(const CodexJSON& id, CodexJSON result) {
  return Object{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

CodexMCPServer::CodexMCPServer(Request request, bool managedWorker, WorkerRunner runner)
    : core_(std::make_shared<Core>()) {
  core_->request = std::move(request);
  core_->runner = std::move(runner);
  core_->managedWorker = managedWorker;
}

CodexMCPServer::~CodexMCPServer() {
  // Running calls keep the core alive; they only learn that they should stop.
  shutdown(0);
}

// Leaves out calls that have finished but whose reply is still being written.
size_t CodexMCPServer::runningCalls() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return core_->calls.size();
}

// Gathers the replies to one batch and writes them as one array once every
// request in it has been answered.
struct CodexMCPServer::BatchReplies {
  explicit BatchReplies(Emit e) : emit(std::move(e)) {}

  void add(const CodexJSON& reply) {
    std::unique_lock<std::mutex> guard(lock);
    replies.push_back(reply);
    sendWhenComplete(guard);
  }
  // Replies can arrive before or after the total is known, so add() and expect() both test for
  // completion and whichever comes last sends. For a ping, a slow tool call and a notification,
  // the ping's reply is stored during dispatch, expect(2) finds one reply, and the call's add()
  // sends both.
  void expect(size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    expected = count;
    sendWhenComplete(guard);
  }

 private:
  Emit emit;
  std::mutex lock;
  CodexJSON::Array replies;
  std::optional<size_t> expected;  // known once the whole batch is dispatched

  void sendWhenComplete(std::unique_lock<std::mutex>& guard) {
    // A count of zero means the batch held only notifications, which get no answer, not even an
    // empty array.
    if (!expected || *expected == 0 || replies.size() != *expected) return;
    // The array is taken and the count reset under the lock, so it can be sent only once; the
    // output itself happens after unlocking. Replies stand in the order they arrived, which may
    // differ from the order of the requests.
    CodexJSON all(std::move(replies));
    replies.clear();
    expected.reset();
    guard.unlock();
    emit(all);
  }
};

// 3 and 3.0 pass, 1.5 does not. Null passes because dispatch() treats it as the mark of a
// notification. The finite test is needed since infinity equals its own truncation.
bool CodexMCPServer::isValidId(const CodexJSON& id) {
  if (id.isNull() || id.isString()) return true;
  const std::optional<double> number = id.numberValue();
  return number && std::isfinite(*number) && std::trunc(*number) == *number;
}

void CodexMCPServer::handle(const CodexJSON& message, const Emit& emit) {
  if (const CodexJSON::Array* batch = message.arrayValue()) {
    handleBatch(*batch, emit);
  } else {
    dispatch(message, emit);
  }
}

void CodexMCPServer::handleBatch(const CodexJSON::Array& batch, const Emit& emit) {
  // An empty or oversized batch gets one error object with a null id, not an array, and none of
  // its messages is dispatched.
  if (batch.empty()) {
    emit(errorMessage(nullptr, invalidRequest));
    return;
  }
  if (batch.size() > maxBatchMessages) {
    emit(errorMessage(nullptr, batchTooLarge));
    return;
  }
  auto replies = std::make_shared<BatchReplies>(emit);
  // The copies of this function in the call threads keep the collector alive after handleBatch()
  // has returned, until the last of them is gone.
  const Emit collect = [replies](const CodexJSON& reply) { replies->add(reply); };
  size_t answered = 0;
  for (const CodexJSON& message : batch)
    if (dispatch(message, collect)) ++answered;
  replies->expect(answered);
}

// Returns true when the message gets a reply, now or later from a call thread. handleBatch()
// counts these, so every path that returns true must lead to exactly one emit; otherwise the batch
// would never reach its count.
bool CodexMCPServer::dispatch(const CodexJSON& message, const Emit& emit) {
  const CodexJSON& id = message["id"];
  if (!message.isObject() || !isValidId(id)) {
    emit(errorMessage(nullptr, invalidRequest));
    return true;
  }
  const std::string* methodText = message["method"].stringValue();
  const std::string method = methodText ? *methodText : std::string();

  // Handled before the test for a null id, so it gets no reply even if it carries an id.
  if (method == "notifications/cancelled") {
    // Built like the key in startCall(), so the type must match too: a requestId "7" does not
    // reach the call with id 7. Unknown or finished ids are ignored. Only the flag is set; the
    // call keeps its entry and still sends its reply when it ends.
    const std::string callKey = key(message["params"]["requestId"]);
    std::lock_guard<std::mutex> guard(core_->lock);
    auto found = core_->calls.find(callKey);
    if (found != core_->calls.end()) found->second->cancel();
    return false;
  }
  // Notifications: no id, or a null id.
  if (id.isNull()) return false;

  if (method == "initialize") {
    emit(resultMessage(id, Object{{"protocolVersion", protocolVersion},
                                  {"capabilities", Object{{"tools", Object{}}}},
                                  {"serverInfo", Object{{"name", serverName}, {"version", serverVersion}}},
                                  {"instructions", instructions}}));
  } else if (method == "ping") {
    emit(resultMessage(id, Object{}));
  } else if (method == "tools/list") {
    // A managed worker sees no tools, and startCall() refuses it as well in case it calls one
    // without listing.
    emit(resultMessage(id, Object{{"tools", core_->managedWorker ? CodexJSON::array() : tools()}}));
  } else if (method == "tools/call") {
    startCall(id, message["params"], emit);
  } else {
    emit(errorMessage(id, unknownMethod));
  }
  return true;
}

void CodexMCPServer::startCall(const CodexJSON& id, const CodexJSON& params, const Emit& emit) {
  if (core_->managedWorker) {
    emit(resultMessage(id, toolResult(managedWorkerText, true)));
    return;
  }
  const std::string callKey = key(id);
  auto cancellation = std::make_shared<CodexCancellation>();
  bool admitted = false;
  {
    std::lock_guard<std::mutex> guard(core_->lock);
    // Refuses a call after shutdown, above the limit, or with the id of a running call. Test and
    // insertion share one lock, so two calls cannot take the same last slot, and once closed is
    // set shutdown() sees every admitted call in the table.
    if (!core_->closed && core_->calls.size() < maxRunningCalls && !core_->calls.count(callKey)) {
      core_->calls.emplace(callKey, cancellation);
      admitted = true;
    }
  }
  if (!admitted) {
    emit(resultMessage(id, toolResult(refusedText, true)));
    return;
  }
  try {
    // Everything is captured by value because the caller's references may be gone before the
    // thread uses them. The captured pointer keeps the flag alive after the table entry is erased.
    std::thread([core = core_, id, callKey, params, cancellation, emit] {
      core->run(id, callKey, params, *cancellation, emit);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the call never ran.
    core_->finish(callKey);
    emit(resultMessage(id, toolResult(refusedText, true)));
  }
}

void CodexMCPServer::Core::run(const CodexJSON& id, const std::string& callKey, const CodexJSON& params,
                               CodexCancellation& cancellation, const Emit& emit) {
  CodexJSON result;
  // Any exception from the tool becomes an error result here; one that left the detached thread
  // would terminate the process.
  try {
    result = toolResult(callTool(params, cancellation), false);
  } catch (const CodexBridgeError& e) {
    result = toolResult(BoundedText::bounded(e.message(), maxErrorBytes), true);
  } catch (const std::exception& e) {
    result = toolResult(BoundedText::bounded(e.what(), maxErrorBytes), true);
  } catch (...) {
    result = toolResult("Tovik tool call failed", true);
  }
  // The call's id is free again before its reply goes out: a client may use
  // it anew as soon as it reads the reply. Shutting down waits for the reply.
  {
    std::lock_guard<std::mutex> guard(lock);
    calls.erase(callKey);
    // Counted in the same locked step as the erase. Between two separate steps quiet() could be
    // true, and shutdown() would return before this reply was written.
    ++replying;
  }
  // Runs without the lock, so replies of several calls may be emitted at the same time and emit
  // has to cope with that.
  emit(resultMessage(id, std::move(result)));
  std::lock_guard<std::mutex> guard(lock);
  --replying;
  if (quiet()) idle.notify_all();
}

CodexJSON CodexMCPServer::Core::callTool(const CodexJSON& params, CodexCancellation& cancellation) {
  const std::string* name = params["name"].stringValue();
  if (!params.isObject() || !name) throw CodexBridgeError::invalid(unknownToolText);
  const CodexJSON& arguments = params["arguments"];
  if (const char* operation = forwardedOperation(*name)) return request(operation, arguments);
  if (*name == "tovik_delegate") return delegate(arguments, cancellation);
  // run() turns this into a tool result with isError true, so an unknown tool is not reported as a
  // JSON-RPC error.
  throw CodexBridgeError::invalid(unknownToolText);
}

CodexJSON CodexMCPServer::Core::delegate(const CodexJSON& arguments, CodexCancellation& cancellation) {
  // Without a runtime a reservation would only sit in the queue until its
  // lease ran out: refuse before reserving anything.
  if (!runner) throw CodexBridgeError::invalid(noRuntimeText);
  CodexJSON reservation = request("reserve", arguments);
  // A cancellation may arrive while the reserve request is under way and is noticed only here. The
  // reserved worker is then given back, using the caller's own root and capability. From this
  // point on the runner has to watch the flag.
  if (cancellation.isCancelled()) {
    try {
      request("cancel", Object{{"root", arguments["root"]},
                               {"worker", reservation["worker"]},
                               {"capability", arguments["capability"]}});
    } catch (...) {
      // The worker was never started; the application's lease watchdog ends it.
    }
    throw CodexBridgeError::invalid(cancelledText);
  }
  // A missing or non-text assignment reaches the runner as an empty string.
  const std::string* assignment = arguments["assignment"].stringValue();
  return runner(reservation, assignment ? *assignment : std::string(), cancellation);
}

// For a call whose thread could not be started: frees its id and slot and wakes a waiting
// shutdown().
void CodexMCPServer::Core::finish(const std::string& callKey) {
  std::lock_guard<std::mutex> guard(lock);
  calls.erase(callKey);
  if (quiet()) idle.notify_all();
}

// Returns true when all calls and replies are done in time, false when some still run; those
// threads are not stopped. It may be called again, as the destructor does with no waiting time.
bool CodexMCPServer::shutdown(double timeoutSeconds) {
  std::vector<std::shared_ptr<CodexCancellation>> running;
  {
    std::lock_guard<std::mutex> guard(core_->lock);
    core_->closed = true;
    // Copies the pointers so that the flags can be set after unlocking, even if a call ends and
    // erases its entry in between.
    for (auto& [k, c] : core_->calls) running.push_back(c);
  }
  for (auto& c : running) c->cancel();
  std::unique_lock<std::mutex> guard(core_->lock);
  // A negative time-out counts as zero. The steady clock keeps the wait unaffected by changes to
  // the system time.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
  // The condition is tested before the first wait, so a server with nothing running returns at
  // once.
  return core_->idle.wait_until(guard, deadline, [this] { return core_->quiet(); });
}
