#pragma once
// LendingRequestsSent: the member each lending request of a screen was sent for (the request's
// answer is hers, whoever is signed in when it comes), and where her library's journal stood
// then (VnBookStoreUserContext::markRequestSent), kept from the request's start to its answer. A
// request that goes without an answer is forgotten with it. Main thread only.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/Object.h"

class VnBookStoreUserContext;
class VnRequestContext;

class LendingRequestsSent {
  public:
    struct Sent {
        Ref<VnBookStoreUserContext> member;
        uint64_t mark = 0;
    };

    // The request is being sent for the member now.
    void sent(const Ref<VnRequestContext>& request, const Ref<VnBookStoreUserContext>& member);
    // Whom the request was sent for, and when; none for a request not sent through here.
    // Forgotten once asked.
    std::optional<Sent> answered(const Ref<VnRequestContext>& request);
    // Requests sent and not answered yet (a request let go unanswered stays until the next one
    // is sent).
    size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        WeakRef<VnRequestContext> request;
        Sent sent;
    };
    std::vector<Entry> entries_;
};
