/*
 * Holds the panel's cookies in memory and mirrors those that have an expiry to a JSON file.
 * Constructing with a file loads it once; a missing file means an empty jar, and any unreadable or
 * damaged file means an empty jar plus a log line. keep replaces the cookie in the same name,
 * domain and path slot, prunes expired ones and then rewrites the file. cookies filters out the
 * expired ones at the time asked.
 */
#include "TarvoCore/Panel/CookieJar.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "TarvoBase/AtomicFile.h"
#include "TarvoBase/FileCalls.h"
#include "TarvoBase/Json.h"
#include "TarvoBase/JsonReadError.h"
#include "TarvoBase/JsonReader.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RegularFile.h"

namespace tarvo {
namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

// Only reached for cookies with an expiry, since save filters the others out. The expiry is stored
// as whole seconds from the clock's epoch.
Json record(const Cookie& cookie) {
    return Json{{"name", cookie.name},
                {"value", cookie.value},
                {"domain", cookie.domain},
                {"hostOnly", cookie.hostOnly},
                {"path", cookie.path},
                {"expires", duration_cast<seconds>(cookie.expires->time_since_epoch()).count()},
                {"secure", cookie.secure},
                {"httpOnly", cookie.httpOnly}};
}

// A record the jar did not write is damage, and so is the whole file: a cookie read any other way
// could reach hosts and paths its answer never named.
Cookie fromRecord(const Json& json, const std::string& path) {
    const JsonReader reader(json, path);
    const std::int64_t expires = reader.int64("expires");
    // The bound keeps seconds(expires) from overflowing the clock's duration, so a huge
    // hand-edited number is refused as damage rather than wrapped.
    constexpr std::int64_t latest = duration_cast<seconds>(Cookie::Date::duration::max()).count();
    if (expires < -latest || expires > latest) throw JsonReadError("\"" + path + ".expires\" is beyond what the clock holds");
    // This is positional, so the order must follow Cookie's members: name, value, domain,
    // hostOnly, path, expires, secure, httpOnly.
    Cookie cookie{reader.string("name"),
                  reader.string("value"),
                  reader.string("domain"),
                  reader.boolean("hostOnly"),
                  reader.string("path"),
                  Cookie::Date(seconds(expires)),
                  reader.boolean("secure"),
                  reader.boolean("httpOnly")};
    if (!cookie.isWellFormed()) throw JsonReadError("\"" + path + "\" is not a cookie the panel keeps");
    return cookie;
}

// Only name, domain and path identify a slot, so a cookie differing in hostOnly or secure still
// replaces the one kept.
bool sameSlot(const Cookie& a, const Cookie& b) {
    return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

} // namespace

CookieJar::CookieJar(std::filesystem::path file) : file_(std::move(file)) { load(); }

void CookieJar::load() {
    std::string text;
    try {
        text = RegularFile::read(*file_, readLimit);
    } catch (const RegularFile::Refused& refused) {
        PlainLog::error("tarvo: the panel's cookies in " + file_->string() + " could not be read (" + refused.what() +
                        ") — the panel starts without them");
        return;
    } catch (const std::system_error& failure) {
        // A missing file is the ordinary first run and is not logged.
        if (failure.code().value() != ENOENT) {
            PlainLog::error("tarvo: the panel's cookies in " + file_->string() + " could not be read (" +
                            failure.code().message() + ") — the panel starts without them");
        }
        return;
    }
    try {
        const auto json = JsonReader::parse(text);
        if (!json) throw JsonReadError("the file is not JSON");
        const JsonReader reader(*json);
        const Json& list = reader.array("cookies");
        for (std::size_t index = 0; index < list.size(); ++index) {
            cookies_.push_back(fromRecord(list[index], JsonReader::elementPath("cookies", index)));
        }
    } catch (const JsonReadError& failure) {
        // One bad record throws out the records already read too, so the jar loads all of the file
        // or none of it.
        cookies_.clear();
        PlainLog::error("tarvo: the panel's cookies in " + file_->string() + " could not be read (" +
                        failure.what() + ") — the panel starts without them");
    }
}

void CookieJar::keep(Cookie cookie, Cookie::Date now) {
    // A new cookie that is already expired still empties its slot and is never added.
    std::erase_if(cookies_, [&](const Cookie& kept) { return sameSlot(kept, cookie) || kept.isExpired(now); });
    if (!cookie.isExpired(now)) cookies_.push_back(std::move(cookie));
    // Even a session cookie's change rewrites the file, though only expiring cookies are written
    // into it.
    save(now);
}

std::vector<Cookie> CookieJar::cookies(Cookie::Date now) const {
    std::vector<Cookie> live;
    std::copy_if(cookies_.begin(), cookies_.end(), std::back_inserter(live),
                 [now](const Cookie& cookie) { return !cookie.isExpired(now); });
    return live;
}

void CookieJar::save(Cookie::Date now) const {
    if (!file_) return;
    Json list = Json::array();
    for (const Cookie& cookie : cookies_) {
        // Session cookies never reach the file, and ones expired by `now` are dropped from it.
        if (cookie.expires && !cookie.isExpired(now)) list.push_back(record(cookie));
    }
    // The folders above the file that do not exist yet, made for its owner alone.
    FileCalls::makeFolders(file_->parent_path(), 0700);
    AtomicFile::write(*file_, Json{{"cookies", list}}.dump() + "\n");
}

} // namespace tarvo
