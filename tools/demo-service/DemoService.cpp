#include "demo-service/DemoService.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace demo {
namespace {

// Enough workers for a dozen held requests plus the idle keep-alive connections of a client.
constexpr size_t kWorkerThreads = 32;
// Connections made at once that wait to be accepted. The server library's own queue holds five:
// a burst beyond it on a busy machine waits for the client's connection retries, seconds apart.
constexpr int kAcceptQueue = 256;
// A stall "until released" still ends after this long, so that a forgotten stall cannot hang a
// test run.
constexpr double kLongestStall = 60.0;
// Paths under this prefix take no fault. handle strips it before routing, and a Redirect fault
// with no location points the client here, so the redirected call reaches the real handler.
constexpr const char* kMovedPrefix = "/moved";
constexpr const char* kJsonType = "application/json; charset=utf-8";

// A generated body: `length` bytes of a generated file from `offset` on.
struct GeneratedBody {
    // Passed to generatedByte, so the same seed and position always give the same byte.
    uint32_t seed = 0;
    // Position in the generated file of the body's first byte, so a ranged reply continues the
    // same byte stream as the whole file.
    int64_t offset = 0;
    int64_t length = 0;
};

// The reply a request builds before write sends it; when generated is set, body is ignored and the
// bytes are made while they are sent.
struct Reply {
    int status = 200;
    // Non-JSON replies (HTML faults, 416) overwrite this.
    std::string contentType = kJsonType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<GeneratedBody> generated;
};

// The body is the compact dump of value; headers stay empty.
Reply jsonReply(int status, const Json& value) {
    Reply reply;
    reply.status = status;
    reply.body = value.dump();
    return reply;
}

// The error shape used by failed calls, error faults and 404s: an object with Message and
// ExceptionType members.
Reply messageReply(int status, const std::string& message, const std::string& exceptionType) {
    return jsonReply(status, Json{{"Message", message}, {"ExceptionType", exceptionType}});
}

// The sizes are compared first so that std::equal never reads past b; casting to unsigned char
// keeps tolower defined for bytes above 127.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Only spaces and tabs are stripped, and an all-blank input gives an empty string. For "  ab "
// first is 2 and last is 3, so the kept length is 3 - 2 + 1 = 2.
std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

// The value of a cookie in a Cookie request header, or empty.
std::string cookieValue(const std::string& header, std::string_view name) {
    // Splits at ';', trims each pair and matches the name exactly and case-sensitively, first
    // match winning. For "a=1; sid=xyz" and name sid, the piece "a=1" fails, pos moves to 4, "
    // sid=xyz" trims to "sid=xyz", and "xyz" is returned.
    size_t pos = 0;
    while (pos <= header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string::npos)
            end = header.size();
        const std::string pair = trim(std::string_view(header).substr(pos, end - pos));
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.compare(0, eq, name) == 0)
            return pair.substr(eq + 1);
        // Steps past the ';'; after the last piece pos becomes size + 1, which ends the loop.
        pos = end + 1;
    }
    return {};
}

// Each random byte gives two lowercase hex digits, so 16 bytes make a 32-character id.
std::string randomHex(size_t bytes) {
    // One generator per thread, seeded once, so worker threads never share generator state.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        // Uses the low 8 bits of a 64-bit draw, high nibble first: 0xa7 gives "a7".
        const auto byte = static_cast<unsigned>(generator() & 0xff);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

// A single "bytes=a-" or "bytes=a-b" range; anything else is ignored (the whole file is sent).
struct ByteRange {
    // Offset of the first byte sent, inclusive.
    size_t first = 0;
    // Inclusive end; empty for "bytes=a-", which runs to the end of the file.
    std::optional<size_t> last;
};

// The unit must match "bytes=" exactly. A suffix range such as "bytes=-500" is refused because the
// dash is at 0, and several ranges are refused by the comma. "bytes=10-19" gives first 10, last
// 19; "bytes=20-10" is refused since last < first.
std::optional<ByteRange> parseRange(const std::string& header) {
    constexpr std::string_view kUnit = "bytes=";
    if (header.compare(0, kUnit.size(), kUnit) != 0)
        return std::nullopt;
    const std::string rangeSet = trim(std::string_view(header).substr(kUnit.size()));
    const size_t dash = rangeSet.find('-');
    if (dash == std::string::npos || dash == 0 || rangeSet.find(',') != std::string::npos) {
        return std::nullopt;
    }
    auto number = [](std::string_view digits) -> std::optional<size_t> {
        // At most 18 digits keeps n below 10^18, so n * 10 + digit cannot overflow a 64-bit
        // size_t.
        if (digits.empty() || digits.size() > 18)
            return std::nullopt;
        size_t n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            n = n * 10 + static_cast<size_t>(c - '0');
        }
        return n;
    };
    ByteRange range;
    const auto first = number(std::string_view(rangeSet).substr(0, dash));
    if (!first)
        return std::nullopt;
    range.first = *first;
    // When nothing follows the dash, last stays empty and the range runs to the end.
    if (dash + 1 < rangeSet.size()) {
        range.last = number(std::string_view(rangeSet).substr(dash + 1));
        if (!range.last || *range.last < range.first)
            return std::nullopt;
    }
    return range;
}

}  // namespace

// Header names compare ignoring case, as HTTP treats them.
bool RecordedRequest::hasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& field) { return equalsIgnoringCase(field.first, name); });
}

// Returns the first match, or empty when absent, so an empty header and a missing one look alike
// here; hasHeader tells them apart.
std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return {};
}

// Fields are read and written under mutex, except each session's contents, which its SessionSlot's
// own mutex guards while a handler runs.
struct DemoService::Impl {
    // Held by shared_ptr so a handler can keep using the slot after the map lock is dropped; the
    // slot's mutex makes calls on one session take turns.
    struct SessionSlot {
        std::mutex mutex;
        Session session;
    };
    // For a generated file, bytes stays empty, and generated holds the size first and the seed
    // second.
    struct File {
        std::string bytes;
        std::string contentType;
        // A generated file: its size and seed (bytes stays empty).
        std::optional<std::pair<int64_t, uint32_t>> generated;
    };

    // Mutable so that the const queries can lock it.
    mutable std::mutex mutex;
    // Notified when a stall begins or ends, on each release and on stop; stall, pause and
    // waitForStalled wait on it.
    mutable std::condition_variable stallChanged;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    int port = 0;
    bool running = false;
    bool stopping = false;
    std::string servicePath = "/service.svc";
    // Keyed by web method name; a POST to the bare service path looks up the empty name.
    std::map<std::string, RequestMethodHandler> methods;
    std::set<std::string> sessionOpeningMethods;
    // Kept in registration order; lookups scan every entry, so the last matching prefix wins.
    // routes behaves the same.
    std::vector<std::pair<std::string, FileProvider>> fileProviders;
    std::vector<std::pair<std::string, RouteHandler>> routes;
    std::map<std::string, File> files;
    std::map<std::string, Fault> faults;
    std::map<std::string, int64_t> faultCalls;  // calls of each faulted name so far
    // Each queued fault is taken by exactly one request, whatever its name, ahead of the named
    // faults.
    std::deque<Fault> nextFaults;
    // Bumped by releaseStalled() and stop(); a stall ends when the value differs from the one it
    // saw on entry.
    uint64_t releaseGeneration = 0;
    std::map<std::string, uint64_t> releasesOfName;  // releases of the stalls of one name
    // Generated bodies being sent now, and the most at once since start.
    size_t transfersInFlight = 0;
    size_t transfersHighWaterMark = 0;
    // Requests held in stall, in total and per name, read by stalledCount and waitForStalled.
    size_t stalled = 0;
    std::map<std::string, size_t> stalledOfName;
    // Oldest first, capped by count and by total body bytes in record.
    std::deque<RecordedRequest> recorded;
    size_t recordedBodyBytes = 0;
    // Keyed by session id, as sent in the session cookie.
    std::map<std::string, std::shared_ptr<SessionSlot>> sessions;
    SessionLoader loadSession;
    SessionSaver saveSession;

    void handle(const httplib::Request& req, httplib::Response& res);
    std::optional<std::string> webMethodName(const std::string& path) const;
    std::optional<RouteReply> routeReply(const std::string& path, const RecordedRequest& request);
    std::optional<Fault> takeFault(const std::string& name, bool exempt);
    // Holds the request of that name until released, the service stops or maxSeconds pass.
    void stall(double maxSeconds, const std::string& name = {});
    // Waits up to `seconds` unless the service stops; false when it stops.
    bool pause(double seconds);
    void record(RecordedRequest request);
    Reply callMethod(const std::string& name, const httplib::Request& req,
                     const RecordedRequest& request, const Fault* fault);
    Reply fileReply(const std::string& path, const httplib::Request& req, const Fault* fault);
    void write(Reply reply, const Fault* fault, httplib::Response& res);
    void writeGenerated(const GeneratedBody& body, const std::string& contentType,
                        const Fault* fault, httplib::Response& res);
};

// The steps run in a fixed order: copy the request, strip /moved, resolve the web method name,
// take a fault, record, run any stall fault, pick the reply, run a LateReply stall, then write.
void DemoService::Impl::handle(const httplib::Request& req, httplib::Response& res) {
    // The server library would cut every body to the asked Range on its own (and answer a wrong
    // 416); ranges are served here instead. The request object is not const inside the server.
    const_cast<httplib::Request&>(req).ranges.clear();

    RecordedRequest request;
    request.method = req.method;
    // The query comes from the raw target because req.path excludes it: "/a?x=1" gives query
    // "x=1".
    const size_t question = req.target.find('?');
    request.path = req.path;
    if (question != std::string::npos)
        request.query = req.target.substr(question + 1);
    for (const auto& field : req.headers)
        request.headers.emplace_back(field.first, field.second);
    request.body = req.body;

    // For "/moved/service.svc/Login" the path used for routing is "/service.svc/Login", while the
    // recorded path keeps the prefix.
    const bool exempt = req.path.rfind(std::string(kMovedPrefix) + "/", 0) == 0;
    const std::string path =
        exempt ? req.path.substr(std::string_view(kMovedPrefix).size()) : req.path;
    std::optional<std::string> method;
    // Only a POST is treated as a web-method call; other verbs on the service path go on to routes
    // and files.
    if (req.method == "POST")
        method = webMethodName(path);

    // Faults are keyed by method name, or by path for other requests; a POST to the bare service
    // path uses the empty name.
    const std::string name = method ? *method : path;
    std::optional<Fault> fault = takeFault(name, exempt);
    record(request);

    Reply reply;
    // The stall runs before any reply is built, so StallThenFail answers 500 once released or
    // timed out.
    if (fault && (fault->kind == FaultKind::Stall || fault->kind == FaultKind::StallThenFail))
        stall(fault->seconds, name);
    if (fault && fault->kind == FaultKind::Unauthorized) {
        reply = messageReply(401, "Authentication failed.", "System.UnauthorizedAccessException");
    } else if (fault &&
               (fault->kind == FaultKind::ServerError || fault->kind == FaultKind::StallThenFail)) {
        reply = messageReply(500, "There was an error processing the request.",
                             "System.InvalidOperationException");
    } else if (fault && fault->kind == FaultKind::NotJson) {
        reply.contentType = "text/html; charset=utf-8";
        reply.body = "<html><body><h1>Runtime Error</h1></body></html>";
    } else if (fault && fault->kind == FaultKind::HtmlStatus) {
        reply.status = fault->status;
        reply.contentType = "text/html; charset=utf-8";
        reply.body = "<html><body><h1>" + std::to_string(fault->status) + "</h1></body></html>";
    } else if (fault && fault->kind == FaultKind::Redirect) {
        reply.status = fault->status;
        reply.contentType = "text/html; charset=utf-8";
        reply.body = "<html><body>Moved</body></html>";
        // The default Location repeats the target under /moved, which takes no fault, so following
        // the redirect reaches the real reply.
        reply.headers.emplace_back("Location", fault->location.empty()
                                                   ? std::string(kMovedPrefix) + req.target
                                                   : fault->location);
    } else if (auto routed = routeReply(path, request)) {
        reply.status = routed->status;
        reply.contentType = routed->contentType;
        reply.body = std::move(routed->body);
        reply.headers = std::move(routed->headers);
    } else if (method) {
        reply = callMethod(*method, req, request, fault ? &*fault : nullptr);
        // A Status fault keeps the method's body and replaces only its status.
        if (fault && fault->kind == FaultKind::Status)
            reply.status = fault->status;
    } else if (req.method == "GET" || req.method == "HEAD") {
        reply = fileReply(path, req, fault ? &*fault : nullptr);
    } else {
        reply = messageReply(404, "Not found", "System.IO.FileNotFoundException");
    }
    // LateReply lets the handler run and then holds the finished reply before sending it.
    if (fault && fault->kind == FaultKind::LateReply)
        stall(fault->seconds, name);
    write(std::move(reply), fault ? &*fault : nullptr, res);
}

// The handler is copied under the lock and called after releasing it, so a route handler can call
// back into the service without blocking on the mutex.
std::optional<DemoService::RouteReply> DemoService::Impl::routeReply(
    const std::string& path, const RecordedRequest& request) {
    RouteHandler handler;
    {
        std::lock_guard lock(mutex);
        // Every entry is checked, so of overlapping prefixes the last added wins.
        for (const auto& [prefix, candidate] : routes) {
            if (path.rfind(prefix, 0) == 0)
                handler = candidate;
        }
    }
    return handler ? handler(request) : std::nullopt;
}

// Appended; a later route with an overlapping prefix takes precedence over an earlier one.
void DemoService::addRoute(std::string prefix, RouteHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes.emplace_back(std::move(prefix), std::move(handler));
}

// With the default path, "/service.svc" gives "", "/service.svc/Login" gives "Login", and both
// "/service.svc/a/b" and "/service.svcX" give nothing.
std::optional<std::string> DemoService::Impl::webMethodName(const std::string& path) const {
    std::lock_guard lock(mutex);
    if (path == servicePath)
        return std::string();
    if (path.size() > servicePath.size() && path.compare(0, servicePath.size(), servicePath) == 0 &&
        path[servicePath.size()] == '/') {
        std::string name = path.substr(servicePath.size() + 1);
        if (name.find('/') == std::string::npos)
            return name;
    }
    return std::nullopt;
}

std::optional<Fault> DemoService::Impl::takeFault(const std::string& name, bool exempt) {
    // Exempt requests neither take a fault nor use up a queued one.
    if (exempt)
        return std::nullopt;
    std::lock_guard lock(mutex);
    if (!nextFaults.empty()) {
        Fault fault = nextFaults.front();
        nextFaults.pop_front();
        return fault;
    }
    if (auto it = faults.find(name); it != faults.end()) {
        // The counter rises on every call of the name, whether or not the fault fires.
        const int64_t call = faultCalls[name]++;
        const Fault& fault = it->second;
        // With afterCalls 2 and calls 1, calls 0 and 1 pass, call 2 takes the fault and call 3 on
        // passes; calls 0 leaves no upper bound.
        if (call < fault.afterCalls || (fault.calls > 0 && call >= fault.afterCalls + fault.calls))
            return std::nullopt;
        return fault;
    }
    return std::nullopt;
}

void DemoService::Impl::stall(double maxSeconds, const std::string& name) {
    // A zero or negative time means until released, still capped at kLongestStall.
    const double limit = maxSeconds > 0 ? maxSeconds : kLongestStall;
    std::unique_lock lock(mutex);
    // Snapshots are taken on entry, so only releases made after the stall began end it.
    const uint64_t generation = releaseGeneration;
    const uint64_t ofName = releasesOfName[name];
    // Counted and announced before waiting, so waitForStalled sees the new stall at once.
    ++stalled;
    ++stalledOfName[name];
    stallChanged.notify_all();
    // Ends on stop, on any global release, on a release of this name, or when the time runs out.
    stallChanged.wait_for(lock, std::chrono::duration<double>(limit), [&] {
        return stopping || releaseGeneration != generation || releasesOfName[name] != ofName;
    });
    --stalled;
    --stalledOfName[name];
    stallChanged.notify_all();
}

// True when the full time passed, false as soon as stopping is set; wait_for with a predicate
// returns the predicate's final value.
bool DemoService::Impl::pause(double seconds) {
    std::unique_lock lock(mutex);
    return !stallChanged.wait_for(lock, std::chrono::duration<double>(seconds),
                                  [&] { return stopping; });
}

void DemoService::Impl::record(RecordedRequest request) {
    std::lock_guard lock(mutex);
    recordedBodyBytes += request.body.size();
    recorded.push_back(std::move(request));
    // The oldest requests are dropped first, but the newest is always kept even when its body
    // alone is over the byte cap.
    while (recorded.size() > kMaxRecordedRequests ||
           (recorded.size() > 1 && recordedBodyBytes > kMaxRecordedBodyBytes)) {
        recordedBodyBytes -= recorded.front().body.size();
        recorded.pop_front();
    }
}

// Parses the body, looks up the handler and session under the lock, loads a stored session if
// needed, opens one if the method asks, then calls the handler under the slot lock and wraps its
// result in the reply document.
Reply DemoService::Impl::callMethod(const std::string& name, const httplib::Request& req,
                                    const RecordedRequest& request, const Fault* fault) {
    Json body;
    if (!req.body.empty()) {
        // Values nested beyond the limit are dropped while parsing, and the call refused, so
        // that no handler walks an arbitrarily deep value.
        bool tooDeep = false;
        // allow_exceptions false makes malformed text come back as a discarded value instead of
        // throwing.
        body = Json::parse(
            req.body,
            [&tooDeep](int depth, Json::parse_event_t, Json&) {
                // Once tooDeep is set every later element is refused too, so nothing deeper is
                // built.
                if (depth > static_cast<int>(kMaxJsonDepth))
                    tooDeep = true;
                return !tooDeep;
            },
            /*allow_exceptions=*/false);
        // Checked before is_discarded, so a body that is too deep is answered 400 even when it is
        // also discarded.
        if (tooDeep) {
            return messageReply(400, "The JSON body is nested too deeply.",
                                "System.ArgumentException");
        }
        if (body.is_discarded()) {
            return messageReply(500, "Invalid JSON primitive.", "System.ArgumentException");
        }
    }

    RequestMethodHandler handler;
    std::shared_ptr<SessionSlot> slot;
    SessionLoader load;
    SessionSaver save;
    // An empty id means no session cookie, and it never looks up or loads a session.
    const std::string id = cookieValue(req.get_header_value("Cookie"), kSessionCookieName);
    {
        std::lock_guard lock(mutex);
        if (auto it = methods.find(name); it != methods.end())
            handler = it->second;
        if (auto it = sessions.find(id); !id.empty() && it != sessions.end())
            slot = it->second;
        load = loadSession;
        save = saveSession;
    }
    // A session kept from before a restart comes back under its id.
    if (!slot && !id.empty() && load) {
        // Only object data is taken; anything else leaves the request without a session.
        if (auto data = load(id); data && data->is_object()) {
            auto kept = std::make_shared<SessionSlot>();
            kept->session.id = id;
            kept->session.data = std::move(*data);
            std::lock_guard lock(mutex);
            // try_emplace keeps a slot another thread inserted meanwhile, so both requests share
            // one session.
            slot = sessions.try_emplace(id, std::move(kept)).first->second;
        }
    }

    Reply reply;
    Json result;
    bool opensSession = false;
    {
        std::lock_guard lock(mutex);
        opensSession = sessionOpeningMethods.count(name) > 0;
    }
    auto openSession = [&] {
        auto fresh = std::make_shared<SessionSlot>();
        // 16 random bytes give a 32-character hex id.
        fresh->session.id = randomHex(16);
        {
            std::lock_guard lock(mutex);
            sessions[fresh->session.id] = fresh;
        }
        if (save)
            save(fresh->session);
        // The cookie travels on reply's headers, which the document reply below keeps.
        reply.headers.emplace_back("Set-Cookie", std::string(kSessionCookieName) + "=" +
                                                     fresh->session.id + "; path=/; HttpOnly");
        return fresh;
    };
    // The built-in session call applies only when no handler is registered under that name.
    if (!handler && name == "RequestSessionID") {
        result = openSession()->session.id;
    } else if (!handler) {
        return messageReply(404, "Unknown web method " + name + ".", "System.ArgumentException");
    } else {
        // A session is opened only when the request brought none that could be used.
        if (!slot && opensSession)
            slot = openSession();
        try {
            if (slot) {
                // Taken before the saver below is built, so the saver's destructor runs first and
                // saves while this lock is still held.
                std::lock_guard lock(slot->mutex);
                // Saved also when the handler throws: it may have changed the session first.
                struct SaveOnExit {
                    const SessionSaver& save;
                    const Session& session;
                    ~SaveOnExit() {
                        if (save)
                            save(session);
                    }
                } saving{save, slot->session};
                result = handler(body, slot->session, request);
            } else {
                Session none;
                result = handler(body, none, request);
            }
        } catch (const HttpError& e) {
            return messageReply(
                e.status, e.what(),
                e.status == 401 ? "System.UnauthorizedAccessException" : "System.Exception");
        } catch (const std::exception& e) {
            return messageReply(500, e.what(), "System.Exception");
        }
    }

    Json document = Json::object();
    // These faults change only the reply document's shape; normally the result sits under "d".
    if (fault && fault->kind == FaultKind::NullResult) {
        document["d"] = nullptr;
    } else if (fault && fault->kind == FaultKind::EmptyObject) {
        // nothing
    } else if (fault && fault->kind == FaultKind::ResultMember) {
        document[name + "Result"] = std::move(result);
    } else {
        document["d"] = std::move(result);
    }
    reply.body = document.dump();
    return reply;
}

Reply DemoService::Impl::fileReply(const std::string& path, const httplib::Request& req,
                                   const Fault* fault) {
    File file;
    {
        // Files added with addFile or addGeneratedFile take precedence; a provider is asked only
        // when the exact path is not stored.
        std::unique_lock lock(mutex);
        auto it = files.find(path);
        if (it != files.end()) {
            file = it->second;
        } else {
            FileProvider provider;
            // Every entry is checked, so the last matching prefix wins.
            for (const auto& [prefix, candidate] : fileProviders) {
                if (path.rfind(prefix, 0) == 0)
                    provider = candidate;
            }
            if (!provider)
                return messageReply(404, "Not found", "System.IO.FileNotFoundException");
            // The provider runs outside the lock and is called again on each request, since its
            // result is not stored.
            lock.unlock();
            auto made = provider(path);
            if (!made)
                return messageReply(404, "Not found", "System.IO.FileNotFoundException");
            file.bytes = std::move(made->first);
            file.contentType = std::move(made->second);
        }
    }
    Reply reply;
    reply.contentType = file.contentType;
    // A generated file's size comes from its entry, because bytes stays empty.
    const auto size =
        file.generated ? static_cast<size_t>(file.generated->first) : file.bytes.size();
    if (file.generated) {
        // The ETag is built from size and seed, so it is the same whenever a file is added again
        // with both unchanged.
        reply.headers.emplace_back("ETag", "\"" + std::to_string(file.generated->first) + "-" +
                                               std::to_string(file.generated->second) + "\"");
    }
    // The body: bytes [first, first + length) of the file.
    auto body = [&](size_t first, size_t length) {
        if (file.generated) {
            reply.generated = GeneratedBody{file.generated->second, static_cast<int64_t>(first),
                                            static_cast<int64_t>(length)};
        } else {
            // A whole-file body moves the bytes; a part is copied with substr.
            reply.body = first == 0 && length == size ? std::move(file.bytes)
                                                      : file.bytes.substr(first, length);
        }
    };
    auto range = req.has_header("Range") ? parseRange(req.get_header_value("Range")) : std::nullopt;
    // IgnoreRange sends the whole file with 200 although a Range was asked.
    if (fault && fault->kind == FaultKind::IgnoreRange)
        range.reset();
    if (!range) {
        body(0, size);
        return reply;
    }
    if (range->first >= size) {
        reply.status = 416;
        reply.contentType = "text/plain";
        reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return reply;
    }
    // WrongRange sends from byte 0 with a Content-Range that matches, not the start that was
    // asked.
    if (fault && fault->kind == FaultKind::WrongRange)
        range->first = 0;
    // The end is clamped to the file: size 100 with "bytes=90-200" gives last 99, 10 bytes and
    // "bytes 90-99/100".
    const size_t last = std::min(range->last.value_or(size - 1), size - 1);
    reply.status = 206;
    body(range->first, last - range->first + 1);
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                    std::to_string(last) + "/" +
                                                    std::to_string(size));
    return reply;
}

void DemoService::Impl::write(Reply reply, const Fault* fault, httplib::Response& res) {
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers)
        res.set_header(name, value);
    const bool drip = fault && fault->kind == FaultKind::Drip;
    const bool drop = fault && fault->kind == FaultKind::Drop;
    // Generated bodies take their own path and ignore the Chunked, Drip and Drop faults here.
    if (reply.generated) {
        writeGenerated(*reply.generated, reply.contentType, fault, res);
        return;
    }
    if (fault && fault->kind == FaultKind::Chunked) {
        auto body = std::make_shared<const std::string>(std::move(reply.body));
        res.set_chunked_content_provider(
            reply.contentType, [body](size_t offset, httplib::DataSink& sink) {
                // 4096-byte pieces; an empty body writes nothing and ends at once.
                const size_t piece = std::min<size_t>(body->size() - offset, 4096);
                if (piece > 0)
                    sink.write(body->data() + offset, piece);
                if (offset + piece >= body->size())
                    sink.done();
                return true;
            });
        return;
    }
    if (!drip && !drop) {
        res.set_content(reply.body, reply.contentType);
        return;
    }
    auto body = std::make_shared<const std::string>(std::move(reply.body));
    if (drop) {
        // Announce the whole body (at least two bytes), send half of it and close.
        const size_t length = std::max<size_t>(body->size(), 2);
        // A 10-byte body announces 10 and sends 5; a body under 2 bytes announces 2 and sends
        // nothing. Returning false on the next call ends the connection short.
        res.set_content_provider(length, reply.contentType,
                                 [body](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0 && body->size() >= 2) {
                                         sink.write(body->data(), body->size() / 2);
                                         return true;
                                     }
                                     return false;
                                 });
        return;
    }
    // Drip sends one byte per call and waits interval seconds before each byte after the first;
    // stop() cuts the wait and ends the reply.
    const double interval = fault->seconds;
    res.set_content_provider(
        body->size(), reply.contentType,
        [this, body, interval](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0 && !pause(interval))
                return false;
            sink.write(body->data() + offset, 1);
            return true;
        });
}

void DemoService::Impl::writeGenerated(const GeneratedBody& body, const std::string& contentType,
                                       const Fault* fault, httplib::Response& res) {
    // With no fault, kind is one no branch below tests and limit is 0, so the body streams
    // unchanged.
    const FaultKind kind = fault ? fault->kind : FaultKind::ServerError;
    const int64_t limit = fault ? fault->bytes : 0;
    const double stallSeconds = fault ? fault->seconds : 0;
    // Counts the body while it is being sent.
    struct InFlight {
        Impl* impl;
        explicit InFlight(Impl* i) : impl(i) {
            std::lock_guard lock(impl->mutex);
            ++impl->transfersInFlight;
            impl->transfersHighWaterMark =
                std::max(impl->transfersHighWaterMark, impl->transfersInFlight);
        }
        ~InFlight() {
            std::lock_guard lock(impl->mutex);
            --impl->transfersInFlight;
        }
    };
    // Shared by the provider and the release callback, so whichever comes first resets it; a
    // second reset of an empty optional does nothing and the count drops only once.
    auto inFlight = std::make_shared<std::optional<InFlight>>();
    auto provider = [this, body, kind, limit, stallSeconds, inFlight](size_t offset, size_t length,
                                                                      httplib::DataSink& sink) {
        // Counted from the first piece, so a reply never sent is never counted.
        if (!*inFlight)
            inFlight->emplace(this);
        size_t piece = std::min<size_t>(length, 16384);
        // With limit 1000, pieces are cut so exactly 1000 bytes go out and the next call ends the
        // reply; StallAfter first holds it in a stall with the empty name.
        if (kind == FaultKind::TruncateAfter || kind == FaultKind::StallAfter) {
            if (static_cast<int64_t>(offset) >= limit) {
                if (kind == FaultKind::TruncateAfter)
                    return false;
                stall(stallSeconds);
                return false;
            }
            piece = std::min<size_t>(piece, static_cast<size_t>(limit) - offset);
        }
        // Throttle reads limit as bytes per second, sending pieces of limit / 20 after a pause of
        // piece / limit seconds: limit 100000 gives 5000-byte pieces every 0.05 s.
        if (kind == FaultKind::Throttle && limit > 0) {
            piece = std::min<size_t>(piece, static_cast<size_t>(std::max<int64_t>(limit / 20, 1)));
            if (!pause(static_cast<double>(piece) / static_cast<double>(limit)))
                return false;
        }
        // Each byte comes from its file position, body.offset plus offset, so a ranged reply
        // matches the same bytes of the whole file.
        std::string bytes(piece, '\0');
        for (size_t i = 0; i < piece; ++i)
            bytes[i] = static_cast<char>(
                generatedByte(body.offset + static_cast<int64_t>(offset + i), body.seed));
        sink.write(bytes.data(), bytes.size());
        // Uncounted once the last byte is written, without waiting for the connection to close.
        if (offset + piece >= static_cast<size_t>(body.length))
            inFlight->reset();
        return true;
    };
    // The release callback also uncounts a reply whose connection ended early.
    res.set_content_provider(static_cast<size_t>(body.length), contentType, provider,
                             [inFlight](bool) { inFlight->reset(); });
}

DemoService::DemoService() : impl_(std::make_unique<Impl>()) {}

// Stopping here joins the listener thread before Impl, which its handlers use, is destroyed.
DemoService::~DemoService() {
    stop();
}

// Returns false when already running or when binding fails; a bound port of 0 or less counts as
// failure.
bool DemoService::start(int port) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->running)
        return false;
    auto server = std::make_unique<httplib::Server>();
    // The server takes ownership of the queue it is handed.
    server->new_task_queue = [] {
        // The pool has kWorkerThreads threads, enough for held requests plus idle connections.
        return std::make_unique<httplib::ThreadPool>(kWorkerThreads).release();
    };
    // One request per connection: a kept-alive connection would hold a worker (and stop()) for
    // the whole keep-alive time-out.
    server->set_keep_alive_max_count(1);
    // Larger bodies are answered 413 before they are read.
    server->set_payload_max_length(kMaxBodyBytes);
    // The handlers reach Impl through a raw pointer, valid because stop() joins the listener
    // before impl_ goes away.
    Impl* impl = impl_.get();
    auto handler = [impl](const httplib::Request& req, httplib::Response& res) {
        impl->handle(req, res);
    };
    // Every path for these verbs goes to handle, which picks the reply itself.
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Delete(".*", handler);
    // Captures the listening socket as it is made, so it can be listened on again below with a
    // longer queue.
    auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
    server->set_socket_options([listening](socket_t sock) {
        httplib::default_socket_options(sock);
        *listening = sock;
    });
    int bound = -1;
    if (port == 0) {
        // Port 0 asks for any free port, on the loopback address only.
        bound = server->bind_to_any_port("127.0.0.1");
    } else if (server->bind_to_port("127.0.0.1", port)) {
        bound = port;
    }
    if (bound <= 0)
        return false;
    // Listening again on the bound socket lengthens its queue.
    if (*listening != INVALID_SOCKET)
        ::listen(*listening, kAcceptQueue);
    impl_->port = bound;
    impl_->server = std::move(server);
    // Cleared when the accept loop returns, so the wait below ends even if the loop fails to
    // start.
    auto accepting = std::make_shared<std::atomic<bool>>(true);
    impl_->listener = std::thread([s = impl_->server.get(), accepting] {
        s->listen_after_bind();
        *accepting = false;
    });
    // The server ignores stop() until its accept loop runs: wait for it, so that a stop right
    // after start cannot miss.
    while (!impl_->server->is_running() && *accepting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Set only after the accept loop runs, so isRunning() true means stop() will take effect.
    impl_->running = true;
    impl_->stopping = false;
    return true;
}

// Server and thread are moved out under the lock, then stopped and joined outside it, because
// handlers still finishing need the mutex.
void DemoService::stop() {
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->running)
            return;
        // Makes pause return false and, with the generation bump, ends every stall, so held
        // requests let the server stop.
        impl_->stopping = true;
        ++impl_->releaseGeneration;
        server = std::move(impl_->server);
        listener = std::move(impl_->listener);
    }
    impl_->stallChanged.notify_all();
    server->stop();
    if (listener.joinable())
        listener.join();
    server.reset();
    std::lock_guard lock(impl_->mutex);
    // Cleared last, so a start() racing this call returns false until the stop is complete.
    impl_->running = false;
    impl_->stopping = false;
}

bool DemoService::isRunning() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->running;
}

int DemoService::port() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->port;
}

// Reads the port last bound, even after stop.
std::string DemoService::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port());
}

std::string DemoService::serviceUrl() const {
    return baseUrl() + servicePath();
}

void DemoService::setServicePath(std::string path) {
    std::lock_guard lock(impl_->mutex);
    impl_->servicePath = std::move(path);
}

std::string DemoService::servicePath() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->servicePath;
}

// Adapts a handler that ignores the request to the request-taking form.
void DemoService::addMethod(std::string name, MethodHandler handler) {
    addMethodWithRequest(
        std::move(name),
        [handler = std::move(handler)](const Json& body, Session& session, const RecordedRequest&) {
            return handler(body, session);
        });
}

void DemoService::addMethodWithRequest(std::string name, RequestMethodHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->methods[std::move(name)] = std::move(handler);
}

// Returns an empty function when the name is unknown, so a caller can wrap an existing handler and
// register it again.
DemoService::RequestMethodHandler DemoService::methodHandler(const std::string& name) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->methods.find(name);
    return it == impl_->methods.end() ? RequestMethodHandler() : it->second;
}

void DemoService::addFileProvider(std::string prefix, FileProvider provider) {
    std::lock_guard lock(impl_->mutex);
    impl_->fileProviders.emplace_back(std::move(prefix), std::move(provider));
}

void DemoService::setOpensSession(std::string name) {
    std::lock_guard lock(impl_->mutex);
    impl_->sessionOpeningMethods.insert(std::move(name));
}

void DemoService::setSessionStore(SessionLoader load, SessionSaver save) {
    std::lock_guard lock(impl_->mutex);
    impl_->loadSession = std::move(load);
    impl_->saveSession = std::move(save);
}

// Replaces any file, stored or generated, at the same path.
void DemoService::addFile(std::string path, std::string bytes, std::string contentType) {
    std::lock_guard lock(impl_->mutex);
    impl_->files[std::move(path)] = {std::move(bytes), std::move(contentType), std::nullopt};
}

void DemoService::addGeneratedFile(std::string path, int64_t size, uint32_t seed,
                                   std::string contentType) {
    std::lock_guard lock(impl_->mutex);
    impl_->files[std::move(path)] = {{}, std::move(contentType), std::make_pair(size, seed)};
}

// A pure function of position and seed, so any range of a generated file reproduces the same
// bytes.
uint8_t DemoService::generatedByte(int64_t position, uint32_t seed) {
    const auto x = static_cast<uint64_t>(position) * 2654435761u + seed * 40503u;
    return static_cast<uint8_t>((x >> 13) ^ (x >> 5) ^ static_cast<uint64_t>(position));
}

size_t DemoService::transfersInFlight() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->transfersInFlight;
}

size_t DemoService::transfersHighWaterMark() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->transfersHighWaterMark;
}

// Replaces any fault of that name and restarts its call count, so afterCalls counts from now.
void DemoService::setFault(const std::string& name, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faultCalls[name] = 0;
    impl_->faults[name] = std::move(fault);
}

// Appends count copies behind any already queued; a count of 0 adds nothing.
void DemoService::setFaultForNext(size_t count, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->nextFaults.insert(impl_->nextFaults.end(), count, fault);
}

// Stalls already running are not released.
void DemoService::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
    impl_->faultCalls.clear();
    impl_->nextFaults.clear();
}

// Ends every stall running now; stalls that begin later are unaffected.
void DemoService::releaseStalled() {
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->releaseGeneration;
    }
    impl_->stallChanged.notify_all();
}

// The empty name releases stalls that have no name, such as StallAfter in a generated body.
void DemoService::releaseStalled(const std::string& name) {
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->releasesOfName[name];
    }
    impl_->stallChanged.notify_all();
}

size_t DemoService::stalledCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stalled;
}

size_t DemoService::stalledCount(const std::string& name) const {
    std::lock_guard lock(impl_->mutex);
    const auto found = impl_->stalledOfName.find(name);
    return found == impl_->stalledOfName.end() ? 0 : found->second;
}

// True once at least count requests stall at once, counting every name, false on timeout.
bool DemoService::waitForStalled(size_t count, double timeoutSeconds) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->stallChanged.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                        [&] { return impl_->stalled >= count; });
}

std::vector<RecordedRequest> DemoService::requests() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->recorded.begin(), impl_->recorded.end()};
}

// Matches POSTs to the service path with this name, bare or under /moved; an empty name matches
// the bare service path.
std::vector<RecordedRequest> DemoService::requestsForMethod(std::string_view name) const {
    const std::string path = name.empty() ? servicePath() : servicePath() + "/" + std::string(name);
    std::vector<RecordedRequest> out;
    std::lock_guard lock(impl_->mutex);
    for (const auto& r : impl_->recorded) {
        if (r.method == "POST" && (r.path == path || r.path == std::string(kMovedPrefix) + path)) {
            out.push_back(r);
        }
    }
    return out;
}

// Also resets the byte total so that record's cap counts from zero.
void DemoService::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->recorded.clear();
    impl_->recordedBodyBytes = 0;
}

// Counts sessions opened here and those loaded from the store.
size_t DemoService::sessionCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->sessions.size();
}

}  // namespace demo
