/*
 * Turns a message handle into a contact's full name through a ContactStore, caching every answer,
 * including misses, under one key per handle. name normalises the handle and answers from the
 * cache when it can. While contacts access is not authorised it counts the call as barred;
 * otherwise it asks the store and caches the result, with an empty string standing for no match.
 * requestAccessIfNeeded asks at most once and, if access is granted, drops the cached misses so
 * that they are looked up again. drainCoverage reports the three counters and zeroes them; lock_
 * guards them together with the cache and the asked flag.
 */
#include "TarvoCore/Messages/ContactDirectory.h"

#include <utility>
#include <vector>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/Text.h"

namespace tarvo {
namespace {

// Phone keys keep only the last ten digits, so "+1 555 123 4567" and "5551234567" share one cache
// entry.
constexpr std::size_t phoneKeyLength = 10;

} // namespace

ContactDirectory::ContactDirectory(std::shared_ptr<ContactStore> store) : store_(std::move(store)) {}

bool ContactDirectory::isAuthorised() const { return store_->authorisationStatus() == ContactStore::authorised; }

std::string ContactDirectory::normalise(std::string_view handle) {
    std::string trimmed = Text::lowercased(Text::trimmingWhitespace(handle));
    // A handle containing @ is treated as an email address and kept whole after trimming and
    // lowercasing.
    if (trimmed.find('@') != std::string::npos) return trimmed;
    const std::vector<std::string> numbers = Text::graphemes(Text::numericCharacters(trimmed));
    // Example: "+1 (555) 123-4567" gives eleven digits, so first is 1 and the key is "5551234567";
    // ten digits or fewer are all kept, and a handle with no digits gives an empty key.
    const std::size_t first = numbers.size() > phoneKeyLength ? numbers.size() - phoneKeyLength : 0;
    std::string key;
    for (std::size_t i = first; i < numbers.size(); ++i) key += numbers[i];
    return key;
}

std::optional<std::string> ContactDirectory::name(const std::string& handle) {
    const std::string key = normalise(handle);
    // An empty key answers nothing and is neither cached nor counted.
    if (key.empty()) return std::nullopt;
    {
        std::lock_guard guard(lock_);
        if (auto cached = cache_.find(key); cached != cache_.end()) {
            // An empty cached name marks a handle that was already looked up without a match.
            if (cached->second.empty()) {
                ++unmatched_;
                return std::nullopt;
            }
            ++resolved_;
            return cached->second;
        }
    }
    // The lock is released around the authorisation check and the store lookup, so a slow store
    // call holds up no other caller; two callers missing the same key may both look it up, and the
    // later write wins.
    if (!isAuthorised()) {
        std::lock_guard guard(lock_);
        ++barred_;
        return std::nullopt;
    }
    // The store is asked with the raw handle, not the key; the key only names the cache entry.
    auto found = lookup(handle);
    std::lock_guard guard(lock_);
    // A miss is stored as an empty string, which forgetMisses later erases.
    cache_[key] = found.value_or(std::string());
    if (found) ++resolved_;
    else ++unmatched_;
    return found;
}

std::optional<std::string> ContactDirectory::lookup(const std::string& handle) const {
    std::vector<ContactStore::FullName> names;
    try {
        // A failure from the store is read as no match, so it is cached as a miss like any real
        // miss.
        names = handle.find('@') != std::string::npos ? store_->fullNamesMatchingEmailAddress(handle)
                                                       : store_->fullNamesMatchingPhoneNumber(handle);
    } catch (const ContactStore::Failure&) {
        return std::nullopt;
    }
    // Only the first match counts: a null or blank first name reads as no match even when later
    // names are filled.
    if (names.empty() || !names.front()) return std::nullopt;
    if (Text::trimmingWhitespace(*names.front()).empty()) return std::nullopt;
    return names.front();
}

Task<void> ContactDirectory::requestAccessIfNeeded() {
    {
        std::lock_guard guard(lock_);
        // exchange sets asked_ and returns its old value, so only the first call goes on; later
        // calls end at once, even when that first request failed.
        if (std::exchange(asked_, true)) co_return;
    }
    const ContactStore::AuthorisationStatus status = store_->authorisationStatus();
    // whyNoAccess is consulted only when access is not authorised; any reason it gives ends the
    // request with that reason logged, whatever the status is.
    const std::optional<std::string> why = status == ContactStore::authorised ? std::nullopt : store_->whyNoAccess();
    if (why) {
        PlainLog::write("tarvo: " + *why + "; sender names will NOT be resolved");
        co_return;
    }
    // Only an undecided status goes on to requestAccess; any other status is logged and left as it
    // is.
    if (status != ContactStore::notDetermined) {
        PlainLog::write("tarvo: contacts access is " + describe(status) + "; " + "sender names " +
                        (status == ContactStore::authorised ? "will be resolved" : "will NOT be resolved"));
        co_return;
    }
    std::optional<std::string> requestFailure;
    bool granted = false;
    try {
        granted = co_await store_->requestAccess();
    } catch (const ContactStore::Failure& failure) {
        requestFailure = failure.what();
    }
    if (requestFailure) {
        PlainLog::error("tarvo: contacts access could not be requested: " + *requestFailure + ". " +
                        "If the prompt never appeared, the bundle is missing NSContactsUsageDescription");
        co_return;
    }
    PlainLog::write(std::string("tarvo: contacts access ") + (granted ? "granted" : "refused") + " — sender names " +
                    (granted ? "will be resolved from here on" : "stay as raw handles, which is allowed"));
    // Misses cached while access was missing are dropped, so those handles are looked up again now
    // that access is granted.
    if (granted) forgetMisses();
}

void ContactDirectory::forgetMisses() {
    std::size_t dropped = 0;
    {
        std::lock_guard guard(lock_);
        dropped = std::erase_if(cache_, [](const auto& entry) { return entry.second.empty(); });
    }
    if (dropped > 0) {
        PlainLog::debug("tarvo: contacts access arrived, re-resolving " + std::to_string(dropped) +
                        " handle(s) looked up without it");
    }
}

std::string ContactDirectory::drainCoverage() {
    std::int64_t resolved = 0;
    std::int64_t unmatched = 0;
    std::int64_t barred = 0;
    {
        std::lock_guard guard(lock_);
        // The counts are swapped to zero under the lock, so each lookup is reported in exactly one
        // drain.
        resolved = std::exchange(resolved_, 0);
        unmatched = std::exchange(unmatched_, 0);
        barred = std::exchange(barred_, 0);
    }
    const ContactStore::AuthorisationStatus status = store_->authorisationStatus();
    const std::optional<std::string> why = status == ContactStore::authorised ? std::nullopt : store_->whyNoAccess();
    const std::string access = why ? "contacts: " + *why : "contacts access: " + describe(status);
    // When there were no lookups since the last drain, the access text built above goes unused.
    if (resolved + unmatched + barred == 0) return "no sender to name";
    return "named " + std::to_string(resolved) + ", no contact for " + std::to_string(unmatched) + ", " +
           std::to_string(barred) + " not looked up (" + access + ")";
}

std::string ContactDirectory::describe(ContactStore::AuthorisationStatus status) {
    switch (status) {
    case ContactStore::notDetermined: return "not yet asked";
    case ContactStore::restricted: return "restricted by policy";
    case ContactStore::denied: return "denied";
    case ContactStore::authorised: return "authorised";
    // Any other value prints as its number, as in "unknown (N)".
    default: return "unknown (" + std::to_string(status) + ")";
    }
}

} // namespace tarvo
