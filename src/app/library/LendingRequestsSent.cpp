/*
 * Records, for each request sent, the member it was sent for and the mark `markRequestSent` gave
 * then, and hands that pair back once when the request is answered. Requests are held weakly, so a
 * request dropped without an answer is pruned at the next send.
 */
#include "app/library/LendingRequestsSent.h"

#include <algorithm>

#include "vnlib/dev/request/VnRequestContext.h"
#include "vnlib/domain/context/VnBookStoreUserContext.h"

void LendingRequestsSent::sent(const Ref<VnRequestContext>& request,
                               const Ref<VnBookStoreUserContext>& member) {
    // Pruning happens only here, so an expired entry stays counted by `size()` until the next
    // send.
    std::erase_if(entries_, [](const Entry& entry) { return entry.request.expired(); });
    if (request && member)
        entries_.push_back({request, {member, member->markRequestSent()}});
}

std::optional<LendingRequestsSent::Sent> LendingRequestsSent::answered(
    const Ref<VnRequestContext>& request) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return request && entry.request.lock() == request;
    });
    if (found == entries_.end())
        return std::nullopt;
    // The pair is moved out before the erase because the erase invalidates `found`.
    Sent sent = std::move(found->sent);
    entries_.erase(found);
    return sent;
}
